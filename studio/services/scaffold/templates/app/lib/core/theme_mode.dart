// Owned by Velmora. The person's light or dark choice, kept on the device under `theme_mode`.
// Apps without the theme switch always use the mode set in Velmora (theme.dart).
import 'package:flutter/material.dart';
import 'package:flutter_riverpod/flutter_riverpod.dart';
import 'package:shared_preferences/shared_preferences.dart';

import 'theme.dart';

const String _storageKey = 'theme_mode';

/// The person's choice of light, dark or the device's mode.
class ThemeModeController extends Notifier<ThemeMode> {
  static ThemeMode? _saved;

  /// Reads the stored choice. main() awaits it before the app starts, so the first frame
  /// already has the right colours.
  static Future<void> load() async {
    try {
      final prefs = await SharedPreferences.getInstance();
      final name = prefs.getString(_storageKey);
      _saved = null;
      for (final mode in ThemeMode.values) {
        if (mode.name == name) _saved = mode;
      }
    } catch (_) {
      // No device storage (or it cannot be read): the default mode it is.
      _saved = null;
    }
  }

  @override
  ThemeMode build() => _saved ?? defaultThemeMode;

  /// Switches to [mode] and remembers it on the device.
  Future<void> set(ThemeMode mode) async {
    state = mode;
    _saved = mode;
    final prefs = await SharedPreferences.getInstance();
    await prefs.setString(_storageKey, mode.name);
  }
}

final themeChoiceProvider = NotifierProvider<ThemeModeController, ThemeMode>(ThemeModeController.new);

/// The mode the app shows: the person's choice when the app has the switch, else the default.
ThemeMode watchThemeMode(WidgetRef ref) {
  if (!themeSwitch) return defaultThemeMode;
  return ref.watch(themeChoiceProvider);
}
