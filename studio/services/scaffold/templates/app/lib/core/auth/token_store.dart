// Owned by Velmora. Keeps the session token on the device. This class alone reads and writes the
// stored token, and it never prints or logs it.
import 'package:shared_preferences/shared_preferences.dart';

class TokenStore {
  TokenStore._();

  static const String _key = 'auth_token';

  /// The token sent with every request; null when nobody is signed in.
  static String? token;

  /// Reads the saved token into [token] (called once at start).
  static Future<String?> load() async {
    final prefs = await SharedPreferences.getInstance();
    final saved = prefs.getString(_key);
    token = saved == null || saved.isEmpty ? null : saved;
    return token;
  }

  /// Saves `value` as the token, or removes the saved one when `value` is null or empty.
  static Future<void> save(String? value) async {
    token = value == null || value.isEmpty ? null : value;
    final prefs = await SharedPreferences.getInstance();
    if (token == null) {
      await prefs.remove(_key);
    } else {
      await prefs.setString(_key, token!);
    }
  }
}
