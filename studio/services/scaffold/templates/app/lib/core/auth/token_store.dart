// Owned by Velmora. Keeps the session token on the device.
import 'package:shared_preferences/shared_preferences.dart';

class TokenStore {
  TokenStore._();

  static String? token;

  static Future<String?> load() async {
    final prefs = await SharedPreferences.getInstance();
    token = prefs.getString('auth_token');
    return token;
  }

  static Future<void> save(String? value) async {
    token = value;
    final prefs = await SharedPreferences.getInstance();
    if (value == null) {
      await prefs.remove('auth_token');
    } else {
      await prefs.setString('auth_token', value);
    }
  }
}
