// Owned by Velmora. The app's shared widgets; a page imports this one file.
import 'package:flutter/material.dart';
import 'package:go_router/go_router.dart';

import 'icons.dart';
import 'theme.dart' show logoAsset;

export '../app/router.g.dart' show appTitle;
export 'api_client.dart' show errorMessage;
export 'icons.dart';
export 'lists.dart';

enum NavLayout { sidebar, tabs, topbar, grid }

class MenuEntry {
  const MenuEntry(this.title, this.route, this.icon, {this.roles = const [], this.subtitle = ''});

  final String title;
  final String route;
  final IconData icon;
  final List<String> roles;
  final String subtitle;
}

class AppLogo extends StatelessWidget {
  const AppLogo({super.key, this.size = 40});

  final double size;

  @override
  Widget build(BuildContext context) {
    final asset = logoAsset;
    if (asset != null) return Image.asset(asset, width: size, height: size);
    return Icon(AppIcons.apps, size: size);
  }
}

class ThemeModeSetting extends StatelessWidget {
  const ThemeModeSetting({super.key});

  @override
  Widget build(BuildContext context) => Icon(AppIcons.brightnessAuto);
}

class AppSurface extends StatelessWidget {
  const AppSurface({super.key, required this.child, this.onTap, this.padding = const EdgeInsets.all(16.0), this.margin, this.color});

  final Widget child;
  final VoidCallback? onTap;
  final EdgeInsetsGeometry padding;
  final EdgeInsetsGeometry? margin;
  final Color? color;

  @override
  Widget build(BuildContext context) => Card(
        margin: margin,
        color: color,
        child: InkWell(onTap: onTap, child: Padding(padding: padding, child: child)),
      );
}

class AppShell extends StatelessWidget {
  const AppShell({super.key, required this.path, required this.child});

  final String path;
  final Widget child;

  @override
  Widget build(BuildContext context) => child;
}

class AppScaffold extends StatelessWidget {
  const AppScaffold({super.key, required this.title, required this.body, this.actions, this.floatingActionButton});

  final String title;
  final Widget body;
  final List<Widget>? actions;
  final Widget? floatingActionButton;

  @override
  Widget build(BuildContext context) => Scaffold(
        appBar: AppBar(title: Text(title), actions: [
          ...?actions,
          IconButton(icon: Icon(AppIcons.account), onPressed: () => context.push('/account')),
        ]),
        body: body,
        floatingActionButton: floatingActionButton,
      );
}

class AppLauncherPage extends StatelessWidget {
  const AppLauncherPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context) => const AppScaffold(title: 'Home', body: AppLogo(size: 72));
}

class LoadingView extends StatelessWidget {
  const LoadingView({super.key});

  @override
  Widget build(BuildContext context) => const Center(child: CircularProgressIndicator());
}

class ErrorView extends StatelessWidget {
  const ErrorView({super.key, required this.message, this.onRetry});

  final String message;
  final VoidCallback? onRetry;

  @override
  Widget build(BuildContext context) => Column(children: [
        Icon(AppIcons.error),
        Text(message),
        if (onRetry != null) TextButton(onPressed: onRetry, child: const Text('Try again')),
      ]);
}

class EmptyView extends StatelessWidget {
  const EmptyView({super.key, required this.message, this.icon = AppIcons.inbox});

  final String message;
  final IconData icon;

  @override
  Widget build(BuildContext context) => Column(children: [Icon(icon), Text(message)]);
}

Future<bool> showConfirmDialog(BuildContext context, {required String title, required String message}) async {
  final confirmed = await showDialog<bool>(
    context: context,
    builder: (context) => AlertDialog(
      title: Text(title),
      content: Text(message),
      actions: [
        TextButton(onPressed: () => Navigator.of(context).pop(false), child: const Text('Cancel')),
        FilledButton(onPressed: () => Navigator.of(context).pop(true), child: const Text('Confirm')),
      ],
    ),
  );
  return confirmed ?? false;
}

void showSnack(BuildContext context, String message, {bool error = false}) {
  final messenger = ScaffoldMessenger.of(context)..hideCurrentSnackBar();
  messenger.showSnackBar(SnackBar(content: Text(message)));
}
