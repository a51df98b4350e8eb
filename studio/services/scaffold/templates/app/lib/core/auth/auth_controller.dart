// Owned by Velmora. Who is signed in: the saved session checked at start, signing in and out, and
// the end of a session that the API no longer accepts. The router follows this state.
import 'package:flutter_riverpod/flutter_riverpod.dart';

import '../api_client.dart';
import 'token_store.dart';

/// The sign-in state of the app.
class AuthState {
  const AuthState({this.user, this.restoring = false});

  /// The signed-in user as the API describes it (its public form), or null.
  final Map<String, dynamic>? user;

  /// True while a saved session is checked at start.
  final bool restoring;

  bool get isSignedIn => user != null;

  /// The user's role as text, or null.
  String? get role {
    final value = user?['role'];
    return value == null ? null : '$value';
  }

  /// True when `roles` is empty or holds the user's role.
  bool hasRole(List<String> roles) => roles.isEmpty || (role != null && roles.contains(role));
}

final authProvider = NotifierProvider<AuthController, AuthState>(AuthController.new);

class AuthController extends Notifier<AuthState> {
  @override
  AuthState build() {
    Future.microtask(_restore);
    return const AuthState(restoring: true);
  }

  /// Checks the saved token with the API. Only the API's own answer that the session is over
  /// (401, or 404 for a deleted account) removes the token; when the API cannot be reached the app
  /// starts signed out, and the token is tried again on the next start.
  Future<void> _restore() async {
    final token = await TokenStore.load();
    if (token == null) {
      state = const AuthState();
      return;
    }
    try {
      final user = _userOf(await ref.read(apiClientProvider).get('/auth/me'));
      if (user == null) TokenStore.token = null;
      state = AuthState(user: user);
    } on ApiException catch (error) {
      if (error.statusCode == 401 || error.statusCode == 404) {
        await TokenStore.save(null);
      } else {
        TokenStore.token = null; // signed out for this start only
      }
      state = const AuthState();
    } catch (_) {
      TokenStore.token = null;
      state = const AuthState();
    }
  }

  /// Takes a session answer of the API (`{ token, user }`): saves the token and signs the user in.
  Future<void> signedIn(Object? result) async {
    final answer = result is Map ? result : const {};
    final token = answer['token'];
    if (token is String && token.isNotEmpty) await TokenStore.save(token);
    state = AuthState(user: _userOf(answer['user']));
  }

  /// Signs out: the token and the user are forgotten.
  Future<void> logout() async {
    await TokenStore.save(null);
    state = const AuthState();
  }

  /// The API ended the session: signs out, when someone is signed in.
  Future<void> expire() async {
    if (!state.isSignedIn) return;
    await logout();
  }

  static Map<String, dynamic>? _userOf(Object? value) =>
      value is Map ? value.map((key, item) => MapEntry('$key', item)) : null;
}
