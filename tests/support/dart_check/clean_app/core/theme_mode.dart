// Owned by Velmora. The person's light or dark choice.
import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';
import 'package:shared_preferences/shared_preferences.dart';

import 'theme.dart';

class ThemeModeController extends Notifier<ThemeMode> {
  static ThemeMode? _loaded;

  static Future<void> load() async {
    final prefs = await SharedPreferences.getInstance();
    _loaded = ThemeMode.values.where((mode) => mode.name == prefs.getString('theme_mode')).firstOrNull;
  }

  @override
  ThemeMode build() => _loaded ?? defaultThemeMode;

  Future<void> set(ThemeMode mode) async {
    state = mode;
    await (await SharedPreferences.getInstance()).setString('theme_mode', mode.name);
  }
}

final themeChoiceProvider = NotifierProvider<ThemeModeController, ThemeMode>(ThemeModeController.new);

ThemeMode watchThemeMode(WidgetRef ref) => themeSwitch ? ref.watch(themeChoiceProvider) : defaultThemeMode;
