// Owned by Velmora. The pages every app has: splash, welcome, forbidden, account, not found.
import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';
import 'package:go_router/go_router.dart';

import 'auth/auth_controller.dart';
import 'auth/auth_options.dart';
import 'widgets.dart';

class SplashPage extends StatelessWidget {
  const SplashPage({super.key});

  @override
  Widget build(BuildContext context) => const Scaffold(body: LoadingView());
}

class WelcomePage extends StatelessWidget {
  const WelcomePage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context) =>
      const AppScaffold(title: appTitle, body: EmptyView(message: 'No pages yet. Generate them in Velmora.'));
}

class ForbiddenPage extends ConsumerWidget {
  const ForbiddenPage({super.key});

  @override
  Widget build(BuildContext context, WidgetRef ref) => AppScaffold(
        title: appTitle,
        body: ErrorView(
          message: 'Your account cannot open this page.',
          onRetry: () => ref.read(authProvider.notifier).logout(),
        ),
      );
}

class AppAccountPage extends ConsumerWidget {
  const AppAccountPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context, WidgetRef ref) => AppScaffold(
        title: 'Account',
        body: ListView(children: [
          ListTile(title: const Text('Edit profile'), onTap: () => context.push('/account/edit')),
          if (authChangePassword)
            ListTile(title: const Text('Change password'), onTap: () => context.push('/account/password')),
        ]),
      );
}

class AppEditProfilePage extends StatelessWidget {
  const AppEditProfilePage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context) => AppScaffold(
        title: 'Edit profile',
        body: TextButton(onPressed: () => context.go('/account?saved=1'), child: const Text('Save')),
      );
}

class AppChangePasswordPage extends StatelessWidget {
  const AppChangePasswordPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context) => const AppScaffold(title: 'Change password', body: SizedBox.shrink());
}

class NotFoundPage extends StatelessWidget {
  const NotFoundPage({super.key});

  @override
  Widget build(BuildContext context) => AppScaffold(
        title: 'Page not found',
        body: TextButton(onPressed: () => GoRouter.of(context).go('/'), child: const Text('Go home')),
      );
}
