// Owned by Velmora. The person's light or dark choice, kept on the device.
import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';
import 'package:shared_preferences/shared_preferences.dart';

import 'theme.dart';

class ThemeModeController extends Notifier<ThemeMode> {
  static ThemeMode? _loaded;

  /// Reads the stored choice; called once before the app starts.
  static Future<void> load() async {
    final prefs = await SharedPreferences.getInstance();
    final name = prefs.getString('theme_mode');
    _loaded = ThemeMode.values.where((mode) => mode.name == name).firstOrNull;
  }

  @override
  ThemeMode build() => _loaded ?? defaultThemeMode;

  Future<void> set(ThemeMode mode) async {
    state = mode;
    final prefs = await SharedPreferences.getInstance();
    await prefs.setString('theme_mode', mode.name);
  }
}

final themeChoiceProvider = NotifierProvider<ThemeModeController, ThemeMode>(ThemeModeController.new);

ThemeMode watchThemeMode(WidgetRef ref) {
  if (!themeSwitch) return defaultThemeMode;
  return ref.watch(themeChoiceProvider);
}
