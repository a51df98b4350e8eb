// Owned by Velmora. The pages every app has: splash, welcome, forbidden, account, not found.
// (A first version: the account pages follow in a later one.)
import 'package:flutter/material.dart';
import 'package:go_router/go_router.dart';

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
  Widget build(BuildContext context) => const AppScaffold(title: 'Welcome', body: Center(child: AppLogo(size: 72)));
}

class ForbiddenPage extends StatelessWidget {
  const ForbiddenPage({super.key});

  @override
  Widget build(BuildContext context) => AppScaffold(
        title: 'Not allowed',
        body: ErrorView(message: 'Your account may not open this page.', onRetry: () => context.go('/')),
      );
}

class AppAccountPage extends StatelessWidget {
  const AppAccountPage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context) => const AppScaffold(title: 'Account', body: SizedBox.shrink());
}

class AppEditProfilePage extends StatelessWidget {
  const AppEditProfilePage({super.key, this.params = const {}});

  final Map<String, String> params;

  @override
  Widget build(BuildContext context) => const AppScaffold(title: 'Edit profile', body: SizedBox.shrink());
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
        title: 'Not found',
        body: ErrorView(message: 'This page does not exist.', onRetry: () => context.go('/')),
      );
}
