// Owned by Velmora. Keeps the session token on the device.
import 'package:shared_preferences/shared_preferences.dart';

class TokenStore {
  TokenStore._();

  static String? token;

  static Future<void> load() async => token = (await SharedPreferences.getInstance()).getString('auth_token');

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
