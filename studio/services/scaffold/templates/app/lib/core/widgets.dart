// Owned by Velmora. The app's shared widgets: the navigation around every page (rail, tabs, top
// links or drawer, by layout and window width), the page scaffold with its account menu, the
// grid home, surfaces in the app's style, loading/error/empty states, the confirmation dialog
// and short notices. A page needs only this one import: it also brings errorMessage, appTitle,
// the icons and the list widgets. Velmora rewrites this file with the app shell.
import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';
import 'package:go_router/go_router.dart';
import 'package:toastification/toastification.dart' show ToastificationStyle, ToastificationType, toastification;

import '../app/router.g.dart' show appLayout, appMenu, appTitle;
import 'auth/auth_controller.dart';
import 'icons.dart';
import 'theme.dart';
import 'theme_mode.dart';

export '../app/router.g.dart' show appTitle;
export 'api_client.dart' show errorMessage;
export 'icons.dart';
export 'lists.dart';

/// How people move between the pages: a side menu, bottom tabs, links across the top, or a grid
/// of cards on the home screen.
enum NavLayout { sidebar, tabs, topbar, grid }

/// One page of the menu. [roles] empty means everyone; [subtitle] is shown on the page's card in
/// the grid layout.
class MenuEntry {
  const MenuEntry(this.title, this.route, this.icon, {this.roles = const <String>[], this.subtitle = ''});

  final String title;
  final String route;
  final IconData icon;
  final List<String> roles;
  final String subtitle;
}

/// The text of [key] in the signed-in user's record, trimmed; empty when it has none.
String _userText(Object? user, String key) {
  if (user is! Map) return '';
  final value = user[key];
  return value == null ? '' : value.toString().trim();
}

/// What the account menu calls the user: the name, else the email.
String _userLabel(Object? user) {
  final name = _userText(user, 'name');
  return name.isNotEmpty ? name : _userText(user, 'email');
}

/// The app's logo, or a monogram of the title in the brand colour when it has none.
class AppLogo extends StatelessWidget {
  const AppLogo({super.key, this.size = 40});

  final double size;

  @override
  Widget build(BuildContext context) {
    final asset = logoAsset;
    if (asset == null) return _Monogram(size: size);
    return Image.asset(
      asset,
      width: size,
      height: size,
      fit: BoxFit.contain,
      errorBuilder: (context, error, stackTrace) => _Monogram(size: size),
    );
  }
}

class _Monogram extends StatelessWidget {
  const _Monogram({required this.size});

  final double size;

  @override
  Widget build(BuildContext context) {
    final scheme = Theme.of(context).colorScheme;
    final title = appTitle.trim();
    final initial = title.isEmpty ? 'A' : title.characters.first.toUpperCase();
    return Container(
      width: size,
      height: size,
      alignment: Alignment.center,
      decoration: BoxDecoration(
        color: scheme.primary,
        borderRadius: BorderRadius.circular(size * 0.24),
      ),
      child: Text(
        initial,
        style: TextStyle(color: scheme.onPrimary, fontSize: size * 0.5, fontWeight: FontWeight.w700, height: 1),
      ),
    );
  }
}

/// Light, dark or the device's mode, remembered on the device.
class ThemeModeSetting extends ConsumerWidget {
  const ThemeModeSetting({super.key});

  @override
  Widget build(BuildContext context, WidgetRef ref) {
    final mode = ref.watch(themeChoiceProvider);
    return SegmentedButton<ThemeMode>(
      showSelectedIcon: false,
      segments: const [
        ButtonSegment<ThemeMode>(value: ThemeMode.light, icon: Icon(AppIcons.lightMode), label: Text('Light')),
        ButtonSegment<ThemeMode>(value: ThemeMode.dark, icon: Icon(AppIcons.darkMode), label: Text('Dark')),
        ButtonSegment<ThemeMode>(value: ThemeMode.system, icon: Icon(AppIcons.brightnessAuto), label: Text('Device')),
      ],
      selected: <ThemeMode>{mode},
      onSelectionChanged: (choice) {
        if (choice.isNotEmpty) ref.read(themeChoiceProvider.notifier).set(choice.first);
      },
    );
  }
}

/// A card in the app's style. Pages use it instead of Card, so that switching the style in
/// Velmora changes every page.
class AppSurface extends StatelessWidget {
  const AppSurface({
    super.key,
    required this.child,
    this.onTap,
    this.padding = const EdgeInsets.all(16),
    this.margin,
    this.color,
  });

  final Widget child;
  final VoidCallback? onTap;
  final EdgeInsetsGeometry padding;
  final EdgeInsetsGeometry? margin;
  final Color? color;

  @override
  Widget build(BuildContext context) {
    final theme = Theme.of(context);
    final scheme = theme.colorScheme;
    final dark = theme.brightness == Brightness.dark;
    final ink = dark ? Colors.white : Colors.black;
    final fill = color ?? theme.cardTheme.color ?? scheme.surfaceContainerLow;
    final radius = BorderRadius.circular(cardRadius);

    BoxBorder? border;
    List<BoxShadow>? shadows;
    Gradient? sheen;
    switch (appStyle) {
      case AppStyle.materialYou:
      case AppStyle.monochrome:
      case AppStyle.fluent:
        border = Border.all(color: scheme.outlineVariant);
        break;
      case AppStyle.material:
        shadows = kElevationToShadow[2];
        break;
      case AppStyle.flat:
        break;
      case AppStyle.cupertino:
        if (!dark) shadows = [BoxShadow(color: Colors.black.withAlpha(12), blurRadius: 8, offset: const Offset(0, 2))];
        break;
      case AppStyle.brutalism:
        // Ink borders and a hard shadow, offset and not blurred.
        border = Border.all(color: ink, width: 2.5);
        shadows = [BoxShadow(color: ink, offset: const Offset(5, 5))];
        break;
      case AppStyle.softUi:
        // Raised out of the page by a dark shadow below right and a light one above left.
        shadows = [
          BoxShadow(
            color: dark ? Colors.black.withAlpha(150) : Color.alphaBlend(Colors.black.withAlpha(38), fill),
            offset: const Offset(6, 6),
            blurRadius: 14,
          ),
          BoxShadow(
            color: dark ? Colors.white.withAlpha(14) : Colors.white.withAlpha(230),
            offset: const Offset(-6, -6),
            blurRadius: 14,
          ),
        ];
        break;
      case AppStyle.glossy:
        // A brand-tinted glow, and a sheen across the top half.
        shadows = [BoxShadow(color: scheme.primary.withAlpha(dark ? 70 : 55), offset: const Offset(0, 6), blurRadius: 16)];
        sheen = LinearGradient(
          begin: Alignment.topCenter,
          end: Alignment.bottomCenter,
          colors: [Colors.white.withAlpha(dark ? 28 : 110), Colors.white.withAlpha(0)],
          stops: const [0, 0.55],
        );
        break;
    }

    Widget content = Padding(padding: padding, child: child);
    if (onTap != null) content = InkWell(onTap: onTap, borderRadius: radius, child: content);
    return Container(
      margin: margin,
      decoration: BoxDecoration(color: fill, borderRadius: radius, border: border, boxShadow: shadows),
      foregroundDecoration: sheen == null ? null : BoxDecoration(borderRadius: radius, gradient: sheen),
      child: ClipRRect(
        borderRadius: radius,
        child: Material(type: MaterialType.transparency, child: content),
      ),
    );
  }
}

/// The navigation the shell draws around the pages.
enum _Chrome { none, rail, topLinks, tabs, drawer }

/// The chrome for the app's layout, the number of menu entries and the window's width.
_Chrome _chromeFor(int entries, double width) {
  if (appLayout == NavLayout.grid || entries == 0) return _Chrome.none;
  if (width >= 900 && entries >= 2) return appLayout == NavLayout.topbar ? _Chrome.topLinks : _Chrome.rail;
  if (appLayout == NavLayout.tabs && entries >= 2) return _Chrome.tabs;
  return _Chrome.drawer;
}

/// What AppShell tells the pages inside it: the chrome it draws, the menu the user may see, the
/// marked entry and the current path.
class _ShellScope extends InheritedWidget {
  const _ShellScope({
    required this.chrome,
    required this.menu,
    required this.selected,
    required this.path,
    required super.child,
  });

  final _Chrome chrome;
  final List<MenuEntry> menu;
  final int? selected;
  final String path;

  static _ShellScope? maybeOf(BuildContext context) => context.dependOnInheritedWidgetOfExactType<_ShellScope>();

  @override
  bool updateShouldNotify(_ShellScope oldWidget) =>
      chrome != oldWidget.chrome ||
      selected != oldWidget.selected ||
      path != oldWidget.path ||
      !_sameEntries(menu, oldWidget.menu);
}

bool _sameEntries(List<MenuEntry> a, List<MenuEntry> b) {
  if (a.length != b.length) return false;
  for (var i = 0; i < a.length; i++) {
    if (!identical(a[i], b[i])) return false;
  }
  return true;
}

/// The frame around the signed-in pages. By layout and width it draws a navigation rail (labels
/// from 1200 pixels), links across the top, or bottom tabs, and stays put while the pages
/// change; narrow side-menu apps get a drawer in each page's AppScaffold instead. The entry of
/// the last menu page shown stays marked while other pages are pushed over it.
class AppShell extends ConsumerStatefulWidget {
  const AppShell({super.key, required this.path, required this.child});

  final String path;
  final Widget child;

  @override
  ConsumerState<AppShell> createState() => _AppShellState();
}

class _AppShellState extends ConsumerState<AppShell> {
  /// The route of the last menu page shown.
  String? _marked;

  void _mark(List<MenuEntry> menu) {
    final path = widget.path;
    for (final entry in menu) {
      if (entry.route == path) {
        _marked = entry.route;
        return;
      }
    }
    if (_marked != null && menu.any((entry) => entry.route == _marked)) return;
    // Opened straight at a page below a menu page (/orders/42): mark that menu page.
    MenuEntry? parent;
    for (final entry in menu) {
      if (entry.route != '/' &&
          path.startsWith('${entry.route}/') &&
          (parent == null || entry.route.length > parent.route.length)) {
        parent = entry;
      }
    }
    _marked = parent?.route;
  }

  @override
  Widget build(BuildContext context) {
    final auth = ref.watch(authProvider);
    final menu = <MenuEntry>[
      for (final entry in appMenu)
        if (auth.hasRole(entry.roles)) entry,
    ];
    _mark(menu);
    final index = menu.indexWhere((entry) => entry.route == _marked);
    final selected = index < 0 ? null : index;
    final width = MediaQuery.sizeOf(context).width;
    final chrome = _chromeFor(menu.length, width);
    final page = _ShellScope(chrome: chrome, menu: menu, selected: selected, path: widget.path, child: widget.child);

    switch (chrome) {
      case _Chrome.rail:
        return Scaffold(
          body: Row(
            children: [
              SafeArea(right: false, child: _Rail(menu: menu, selected: selected, extended: width >= 1200)),
              const VerticalDivider(width: 1, thickness: 1),
              Expanded(child: page),
            ],
          ),
        );
      case _Chrome.topLinks:
        return Scaffold(
          appBar: AppBar(
            automaticallyImplyLeading: false,
            centerTitle: false,
            titleSpacing: 16,
            title: Row(
              children: [
                const AppLogo(size: 32),
                const SizedBox(width: 12),
                const Text(appTitle),
                const SizedBox(width: 24),
                Expanded(
                  child: SingleChildScrollView(
                    scrollDirection: Axis.horizontal,
                    child: Row(
                      children: [
                        for (var i = 0; i < menu.length; i++) _TopLink(entry: menu[i], selected: i == selected),
                      ],
                    ),
                  ),
                ),
              ],
            ),
            actions: const [_AccountMenu(), SizedBox(width: 8)],
          ),
          body: page,
        );
      case _Chrome.tabs:
        return Scaffold(body: page, bottomNavigationBar: _Tabs(menu: menu, selected: selected));
      case _Chrome.drawer:
      case _Chrome.none:
        return page;
    }
  }
}

class _Rail extends StatelessWidget {
  const _Rail({required this.menu, required this.selected, required this.extended});

  final List<MenuEntry> menu;
  final int? selected;
  final bool extended;

  @override
  Widget build(BuildContext context) {
    // Scrolls when the window is too short for every entry.
    return LayoutBuilder(
      builder: (context, constraints) => SingleChildScrollView(
        child: ConstrainedBox(
          constraints: BoxConstraints(minHeight: constraints.maxHeight),
          child: IntrinsicHeight(
            child: NavigationRail(
              extended: extended,
              labelType: NavigationRailLabelType.none,
              selectedIndex: selected,
              onDestinationSelected: (index) => context.go(menu[index].route),
              leading: Padding(
                padding: const EdgeInsets.symmetric(vertical: 8),
                child: extended
                    ? Row(
                        mainAxisSize: MainAxisSize.min,
                        children: [
                          const AppLogo(size: 36),
                          const SizedBox(width: 12),
                          ConstrainedBox(
                            constraints: const BoxConstraints(maxWidth: 160),
                            child: Text(
                              appTitle,
                              style: Theme.of(context).textTheme.titleMedium,
                              overflow: TextOverflow.ellipsis,
                            ),
                          ),
                        ],
                      )
                    : const AppLogo(size: 36),
              ),
              destinations: [
                for (final entry in menu)
                  NavigationRailDestination(icon: Icon(entry.icon), label: Text(entry.title)),
              ],
            ),
          ),
        ),
      ),
    );
  }
}

class _TopLink extends StatelessWidget {
  const _TopLink({required this.entry, required this.selected});

  final MenuEntry entry;
  final bool selected;

  @override
  Widget build(BuildContext context) {
    final theme = Theme.of(context);
    final foreground = theme.appBarTheme.foregroundColor ?? theme.colorScheme.onSurface;
    return Padding(
      padding: const EdgeInsets.symmetric(horizontal: 2),
      child: TextButton.icon(
        onPressed: () => context.go(entry.route),
        icon: Icon(entry.icon, size: 18),
        label: Text(entry.title),
        style: TextButton.styleFrom(
          foregroundColor: selected ? foreground : foreground.withAlpha(170),
          backgroundColor: selected ? foreground.withAlpha(28) : null,
          textStyle: TextStyle(fontWeight: selected ? FontWeight.w700 : FontWeight.w500),
        ),
      ),
    );
  }
}

/// Bottom tabs: up to five; with more, four tabs and a "More" tab that lists the rest.
class _Tabs extends StatelessWidget {
  const _Tabs({required this.menu, required this.selected});

  final List<MenuEntry> menu;
  final int? selected;

  static const int _most = 5;

  @override
  Widget build(BuildContext context) {
    final overflow = menu.length > _most;
    final tabs = overflow ? menu.sublist(0, _most - 1) : menu;
    final rest = overflow ? menu.sublist(_most - 1) : const <MenuEntry>[];
    final marked = selected;
    var index = 0;
    if (marked != null) index = marked < tabs.length ? marked : tabs.length;
    return NavigationBar(
      selectedIndex: index,
      onDestinationSelected: (picked) {
        if (picked < tabs.length) {
          context.go(tabs[picked].route);
        } else {
          _showMore(context, rest, marked == null ? null : marked - tabs.length);
        }
      },
      destinations: [
        for (final entry in tabs) NavigationDestination(icon: Icon(entry.icon), label: entry.title),
        if (rest.isNotEmpty) const NavigationDestination(icon: Icon(AppIcons.moreHoriz), label: 'More'),
      ],
    );
  }

  void _showMore(BuildContext context, List<MenuEntry> rest, int? marked) {
    final router = GoRouter.of(context);
    showModalBottomSheet<void>(
      context: context,
      useRootNavigator: true,
      showDragHandle: true,
      builder: (sheet) => SafeArea(
        child: ListView(
          shrinkWrap: true,
          children: [
            for (var i = 0; i < rest.length; i++)
              ListTile(
                leading: Icon(rest[i].icon),
                title: Text(rest[i].title),
                subtitle: rest[i].subtitle.isEmpty ? null : Text(rest[i].subtitle),
                selected: i == marked,
                onTap: () {
                  Navigator.of(sheet).pop();
                  router.go(rest[i].route);
                },
              ),
          ],
        ),
      ),
    );
  }
}

/// The side menu of narrow screens.
class _MenuDrawer extends StatelessWidget {
  const _MenuDrawer({required this.menu, required this.selected});

  final List<MenuEntry> menu;
  final int? selected;

  @override
  Widget build(BuildContext context) {
    return NavigationDrawer(
      selectedIndex: selected,
      onDestinationSelected: (index) {
        final router = GoRouter.of(context);
        Scaffold.of(context).closeDrawer();
        router.go(menu[index].route);
      },
      children: [
        Padding(
          padding: const EdgeInsets.fromLTRB(28, 20, 16, 16),
          child: Row(
            children: [
              const AppLogo(size: 36),
              const SizedBox(width: 12),
              Expanded(
                child: Text(
                  appTitle,
                  style: Theme.of(context).textTheme.titleMedium,
                  overflow: TextOverflow.ellipsis,
                ),
              ),
            ],
          ),
        ),
        for (final entry in menu) NavigationDrawerDestination(icon: Icon(entry.icon), label: Text(entry.title)),
      ],
    );
  }
}

enum _AccountAction { account, signOut }

/// The signed-in user's menu: their name (or email), "Account" and "Sign out".
class _AccountMenu extends ConsumerWidget {
  const _AccountMenu();

  @override
  Widget build(BuildContext context, WidgetRef ref) {
    final auth = ref.watch(authProvider);
    if (!auth.isSignedIn) return const SizedBox.shrink();
    final label = _userLabel(auth.user);
    final path = _ShellScope.maybeOf(context)?.path;
    return PopupMenuButton<_AccountAction>(
      icon: const Icon(AppIcons.account),
      tooltip: label.isEmpty ? 'Account' : label,
      onSelected: (action) {
        switch (action) {
          case _AccountAction.account:
            if (path != '/account') context.push('/account');
            break;
          case _AccountAction.signOut:
            ref.read(authProvider.notifier).logout();
            break;
        }
      },
      itemBuilder: (context) => <PopupMenuEntry<_AccountAction>>[
        if (label.isNotEmpty) ...[
          PopupMenuItem<_AccountAction>(
            enabled: false,
            child: Text(label, style: Theme.of(context).textTheme.titleSmall, overflow: TextOverflow.ellipsis),
          ),
          const PopupMenuDivider(),
        ],
        const PopupMenuItem<_AccountAction>(
          value: _AccountAction.account,
          child: _MenuRow(icon: AppIcons.manageAccounts, label: 'Account'),
        ),
        const PopupMenuItem<_AccountAction>(
          value: _AccountAction.signOut,
          child: _MenuRow(icon: AppIcons.logout, label: 'Sign out'),
        ),
      ],
    );
  }
}

class _MenuRow extends StatelessWidget {
  const _MenuRow({required this.icon, required this.label});

  final IconData icon;
  final String label;

  @override
  Widget build(BuildContext context) {
    return Row(
      mainAxisSize: MainAxisSize.min,
      children: [Icon(icon, size: 20), const SizedBox(width: 12), Text(label)],
    );
  }
}

/// Every page draws itself in this: an app bar with the title, the page's actions and the
/// account menu. A page pushed over another gets a back button instead of the drawer; in the
/// grid layout every page but the home screen has an "All pages" button. With links across
/// the top, the title and actions head the page's body instead.
class AppScaffold extends ConsumerWidget {
  const AppScaffold({super.key, required this.title, required this.body, this.actions, this.floatingActionButton});

  final String title;
  final Widget body;
  final List<Widget>? actions;
  final Widget? floatingActionButton;

  @override
  Widget build(BuildContext context, WidgetRef ref) {
    final shell = _ShellScope.maybeOf(context);
    final chrome = shell == null ? _Chrome.none : shell.chrome;
    final pushed = ModalRoute.of(context)?.impliesAppBarDismissal ?? false;
    final allPages = shell != null && appLayout == NavLayout.grid && shell.path != '/';
    final allPagesButton = IconButton(
      icon: const Icon(AppIcons.apps),
      tooltip: 'All pages',
      onPressed: () => context.go('/'),
    );

    if (chrome == _Chrome.topLinks) {
      return Scaffold(
        body: Column(
          crossAxisAlignment: CrossAxisAlignment.stretch,
          children: [
            Padding(
              padding: EdgeInsetsDirectional.fromSTEB(pushed ? 8 : 24, 16, 16, 8),
              child: Row(
                children: [
                  if (pushed) const BackButton(),
                  if (pushed) const SizedBox(width: 8),
                  Expanded(
                    child: Text(
                      title,
                      style: Theme.of(context).textTheme.headlineSmall,
                      maxLines: 1,
                      overflow: TextOverflow.ellipsis,
                    ),
                  ),
                  ...?actions,
                ],
              ),
            ),
            Expanded(child: body),
          ],
        ),
        floatingActionButton: floatingActionButton,
      );
    }

    final drawer = chrome == _Chrome.drawer && !pushed ? _MenuDrawer(menu: shell!.menu, selected: shell.selected) : null;
    Widget? leading;
    if (pushed) {
      leading = const BackButton();
    } else if (allPages) {
      leading = allPagesButton;
    }
    return Scaffold(
      appBar: AppBar(
        leading: leading,
        title: Text(title),
        actions: [
          if (allPages && pushed) allPagesButton,
          ...?actions,
          const _AccountMenu(),
          const SizedBox(width: 4),
        ],
      ),
      drawer: drawer,
      body: body,
      floatingActionButton: floatingActionButton,
    );
  }
}

/// Eight colours the grid home's cards take turns with.
const List<Color> _cardTints = [
  Color(0xFF2563EB),
  Color(0xFF16A34A),
  Color(0xFFEA580C),
  Color(0xFF9333EA),
  Color(0xFF0891B2),
  Color(0xFFDB2777),
  Color(0xFFCA8A04),
  Color(0xFFDC2626),
];

/// The grid layout's home screen: a greeting, then one card per menu page.
class AppLauncherPage extends ConsumerWidget {
  const AppLauncherPage({super.key, this.params = const <String, String>{}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context, WidgetRef ref) {
    final auth = ref.watch(authProvider);
    final name = _userText(auth.user, 'name');
    final menu = <MenuEntry>[
      for (final entry in appMenu)
        if (auth.hasRole(entry.roles)) entry,
    ];
    final width = MediaQuery.sizeOf(context).width;
    final columns = width >= 1100
        ? 4
        : width >= 700
            ? 3
            : 2;
    final theme = Theme.of(context);

    final header = Padding(
      padding: const EdgeInsets.fromLTRB(20, 24, 20, 16),
      child: Row(
        children: [
          const AppLogo(size: 56),
          const SizedBox(width: 16),
          Expanded(
            child: Column(
              crossAxisAlignment: CrossAxisAlignment.start,
              children: [
                Text(appTitle, style: theme.textTheme.headlineSmall?.copyWith(fontWeight: FontWeight.w700)),
                const SizedBox(height: 4),
                Text(
                  name.isEmpty ? 'Welcome back' : 'Hello, $name',
                  style: theme.textTheme.bodyLarge?.copyWith(color: theme.colorScheme.onSurfaceVariant),
                ),
              ],
            ),
          ),
        ],
      ),
    );

    return AppScaffold(
      title: appTitle,
      body: CustomScrollView(
        slivers: [
          SliverToBoxAdapter(child: header),
          if (menu.isEmpty)
            const SliverFillRemaining(
              hasScrollBody: false,
              child: EmptyView(message: 'Nothing to open yet.', icon: AppIcons.apps),
            )
          else
            SliverPadding(
              padding: const EdgeInsets.fromLTRB(16, 8, 16, 32),
              sliver: SliverGrid(
                gridDelegate: SliverGridDelegateWithFixedCrossAxisCount(
                  crossAxisCount: columns,
                  mainAxisSpacing: 12,
                  crossAxisSpacing: 12,
                  mainAxisExtent: 156,
                ),
                delegate: SliverChildBuilderDelegate(
                  (context, index) => _LauncherCard(entry: menu[index], tint: _cardTints[index % _cardTints.length]),
                  childCount: menu.length,
                ),
              ),
            ),
        ],
      ),
    );
  }
}

class _LauncherCard extends StatelessWidget {
  const _LauncherCard({required this.entry, required this.tint});

  final MenuEntry entry;
  final Color tint;

  @override
  Widget build(BuildContext context) {
    final theme = Theme.of(context);
    return AppSurface(
      onTap: () => context.go(entry.route),
      child: Column(
        crossAxisAlignment: CrossAxisAlignment.start,
        children: [
          Container(
            width: 44,
            height: 44,
            decoration: BoxDecoration(color: tint.withAlpha(36), borderRadius: BorderRadius.circular(12)),
            child: Icon(entry.icon, color: tint),
          ),
          const Spacer(),
          Text(
            entry.title,
            style: theme.textTheme.titleMedium,
            maxLines: 1,
            overflow: TextOverflow.ellipsis,
          ),
          if (entry.subtitle.isNotEmpty) ...[
            const SizedBox(height: 4),
            Text(
              entry.subtitle,
              style: theme.textTheme.bodySmall?.copyWith(color: theme.colorScheme.onSurfaceVariant),
              maxLines: 2,
              overflow: TextOverflow.ellipsis,
            ),
          ],
        ],
      ),
    );
  }
}

/// A spinner in the middle of the space it has.
class LoadingView extends StatelessWidget {
  const LoadingView({super.key});

  @override
  Widget build(BuildContext context) => const Center(child: CircularProgressIndicator());
}

/// A failure in place of the content, with "Try again" when [onRetry] is given.
class ErrorView extends StatelessWidget {
  const ErrorView({super.key, required this.message, this.onRetry});

  final String message;
  final VoidCallback? onRetry;

  @override
  Widget build(BuildContext context) {
    final theme = Theme.of(context);
    return Center(
      child: SingleChildScrollView(
        padding: const EdgeInsets.all(24),
        child: Column(
          mainAxisSize: MainAxisSize.min,
          children: [
            Icon(AppIcons.error, size: 48, color: theme.colorScheme.error),
            const SizedBox(height: 12),
            Text(message, textAlign: TextAlign.center, style: theme.textTheme.bodyLarge),
            if (onRetry != null) ...[
              const SizedBox(height: 16),
              OutlinedButton.icon(onPressed: onRetry, icon: const Icon(AppIcons.refresh), label: const Text('Try again')),
            ],
          ],
        ),
      ),
    );
  }
}

/// Nothing to show: [message] under a large [icon].
class EmptyView extends StatelessWidget {
  const EmptyView({super.key, required this.message, this.icon = AppIcons.inbox});

  final String message;
  final IconData icon;

  @override
  Widget build(BuildContext context) {
    final theme = Theme.of(context);
    return Center(
      child: SingleChildScrollView(
        padding: const EdgeInsets.all(24),
        child: Column(
          mainAxisSize: MainAxisSize.min,
          children: [
            Icon(icon, size: 48, color: theme.colorScheme.onSurfaceVariant),
            const SizedBox(height: 12),
            Text(
              message,
              textAlign: TextAlign.center,
              style: theme.textTheme.bodyLarge?.copyWith(color: theme.colorScheme.onSurfaceVariant),
            ),
          ],
        ),
      ),
    );
  }
}

/// Asks [title] / [message] with "Cancel" and "Confirm"; true only for "Confirm".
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
  return confirmed == true;
}

/// Counts banners, so that a banner's timer leaves a newer banner alone.
int _bannerSerial = 0;

/// Tells the person something happened, in the app's notice style: a snackbar, a floating
/// snackbar, a banner, or a toast. Replaces the message shown before it.
void showSnack(BuildContext context, String message, {bool error = false}) {
  switch (noticeStyle) {
    case NoticeStyle.snackbar:
      _showSnackBar(context, message, error, floating: false);
      break;
    case NoticeStyle.floating:
      _showSnackBar(context, message, error, floating: true);
      break;
    case NoticeStyle.banner:
      _showBanner(context, message, error);
      break;
    case NoticeStyle.toast:
      _showToast(context, message, error, ToastificationStyle.flat);
      break;
    case NoticeStyle.tinted:
      _showToast(context, message, error, ToastificationStyle.flatColored);
      break;
    case NoticeStyle.filled:
      _showToast(context, message, error, ToastificationStyle.fillColored);
      break;
    case NoticeStyle.minimal:
      _showToast(context, message, error, ToastificationStyle.minimal);
      break;
  }
}

void _showSnackBar(BuildContext context, String message, bool error, {required bool floating}) {
  final scheme = Theme.of(context).colorScheme;
  final messenger = ScaffoldMessenger.of(context);
  final foreground = error ? scheme.onError : scheme.onInverseSurface;
  messenger.hideCurrentSnackBar();
  messenger.showSnackBar(
    SnackBar(
      behavior: floating ? SnackBarBehavior.floating : SnackBarBehavior.fixed,
      backgroundColor: error ? scheme.error : null,
      showCloseIcon: floating,
      closeIconColor: foreground,
      content: floating
          ? Row(
              children: [
                Icon(error ? AppIcons.error : AppIcons.checkCircle, color: foreground),
                const SizedBox(width: 12),
                Expanded(child: Text(message, style: TextStyle(color: foreground))),
              ],
            )
          : Text(message, style: TextStyle(color: foreground)),
    ),
  );
}

void _showBanner(BuildContext context, String message, bool error) {
  final scheme = Theme.of(context).colorScheme;
  final messenger = ScaffoldMessenger.of(context);
  final foreground = error ? scheme.onErrorContainer : scheme.onSecondaryContainer;
  final serial = ++_bannerSerial;
  messenger.hideCurrentMaterialBanner();
  messenger.showMaterialBanner(
    MaterialBanner(
      backgroundColor: error ? scheme.errorContainer : scheme.secondaryContainer,
      leading: Icon(error ? AppIcons.error : AppIcons.checkCircle, color: foreground),
      content: Text(message, style: TextStyle(color: foreground)),
      actions: [
        TextButton(
          onPressed: messenger.hideCurrentMaterialBanner,
          style: TextButton.styleFrom(foregroundColor: foreground),
          child: const Text('Dismiss'),
        ),
      ],
    ),
  );
  Future<void>.delayed(Duration(seconds: error ? 7 : 4), () {
    if (serial == _bannerSerial && messenger.mounted) messenger.hideCurrentMaterialBanner();
  });
}

void _showToast(BuildContext context, String message, bool error, ToastificationStyle style) {
  final wide = MediaQuery.sizeOf(context).width >= 600;
  toastification.dismissAll();
  toastification.show(
    context: context,
    overlayState: Overlay.of(context, rootOverlay: true),
    type: error ? ToastificationType.error : ToastificationType.success,
    style: style,
    title: Text(message, maxLines: 4, overflow: TextOverflow.ellipsis),
    alignment: wide ? Alignment.topRight : Alignment.topCenter,
    autoCloseDuration: Duration(seconds: error ? 6 : 4),
    showProgressBar: noticeStyle == NoticeStyle.toast,
    closeOnClick: false,
    dragToClose: true,
  );
}
