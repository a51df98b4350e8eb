// Owned by Velmora. Who is signed in.
import 'package:flutter_riverpod/flutter_riverpod.dart';

import 'token_store.dart';

class AuthState {
  const AuthState({this.user, this.restoring = false});

  final Map<String, dynamic>? user;
  final bool restoring;

  bool get isSignedIn => user != null;
  String? get role => user?['role'] as String?;
  bool hasRole(List<String> roles) => roles.isEmpty || roles.contains(role);
}

class AuthController extends Notifier<AuthState> {
  @override
  AuthState build() => const AuthState(restoring: true);

  Future<void> signedIn(Map<String, dynamic> result) async {
    await TokenStore.save(result['token'] as String?);
    state = AuthState(user: result['user'] as Map<String, dynamic>?);
  }

  Future<void> logout() async {
    await TokenStore.save(null);
    state = const AuthState();
  }

  Future<void> expire() async {
    if (state.isSignedIn) await logout();
  }
}

final authProvider = NotifierProvider<AuthController, AuthState>(AuthController.new);
