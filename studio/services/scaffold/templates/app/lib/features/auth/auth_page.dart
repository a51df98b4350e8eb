// The sign-in screens, written once by Velmora; yours to change. (A first version: the full
// screens follow in a later one.)
import 'package:flutter/material.dart';
import 'package:go_router/go_router.dart';

import '../../core/widgets.dart';

/// The sign-in routes: open to everyone, and left for the app once signed in.
final List<GoRoute> authRoutes = [
  GoRoute(path: '/login', builder: (context, state) => const LoginPage()),
  GoRoute(path: '/register', builder: (context, state) => const RegisterPage()),
  GoRoute(path: '/login/code', builder: (context, state) => const CodePage()),
];

class LoginPage extends StatelessWidget {
  const LoginPage({super.key});

  @override
  Widget build(BuildContext context) => const AppScaffold(title: 'Sign in', body: Center(child: AppLogo(size: 72)));
}

class RegisterPage extends StatelessWidget {
  const RegisterPage({super.key});

  @override
  Widget build(BuildContext context) => const AppScaffold(title: 'Create an account', body: SizedBox.shrink());
}

class CodePage extends StatelessWidget {
  const CodePage({super.key});

  @override
  Widget build(BuildContext context) => const AppScaffold(title: 'Enter your code', body: SizedBox.shrink());
}
