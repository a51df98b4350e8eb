// Owned by Velmora. The sign-in screens, written once: the project's sign-in page.
import 'package:flutter/material.dart';
import 'package:go_router/go_router.dart';

import '../../core/auth/auth_options.dart';
import '../../core/widgets.dart';

final List<GoRoute> authRoutes = [
  GoRoute(path: '/login', builder: (context, state) => const LoginPage()),
  GoRoute(path: '/register', builder: (context, state) => const RegisterPage()),
  if (authOtpLogin) GoRoute(path: '/login-code', builder: (context, state) => const CodePage()),
  if (authForgotPassword) GoRoute(path: '/forgot-password', builder: (context, state) => const CodePage(reset: true)),
];

class LoginPage extends StatelessWidget {
  const LoginPage({super.key});

  @override
  Widget build(BuildContext context) => AppScaffold(
        title: 'Sign in',
        body: Column(children: [
          TextButton(onPressed: () => context.go('/forgot-password'), child: const Text('Forgot password?')),
          if (authOtpLogin)
            TextButton(onPressed: () => context.go('/login-code'), child: const Text('Sign in with a code')),
          TextButton(onPressed: () => context.pushReplacement('/register'), child: const Text('Create an account')),
        ]),
      );
}

class RegisterPage extends StatelessWidget {
  const RegisterPage({super.key});

  @override
  Widget build(BuildContext context) => AppScaffold(
        title: 'Create account',
        body: TextButton(onPressed: () => context.go('/login'), child: const Text('I already have an account')),
      );
}

class CodePage extends StatelessWidget {
  const CodePage({super.key, this.reset = false});

  final bool reset;

  @override
  Widget build(BuildContext context) => AppScaffold(title: reset ? 'New password' : 'Code', body: const AppLogo());
}
