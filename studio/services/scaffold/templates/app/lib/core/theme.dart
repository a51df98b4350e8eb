// Owned by Velmora. The app's look, rewritten whenever it changes in Velmora ("App theme").
// (A first version: colours and shapes by style follow in a later one.)
import 'package:flutter/material.dart';

const Color seedColor = Color({{SEED_COLOR}});
const String? logoAsset = {{LOGO_ASSET}};

enum AppStyle { materialYou, material, monochrome, flat, fluent, cupertino, brutalism, softUi, glossy }

const AppStyle appStyle = AppStyle.{{UI_STYLE}};
const ThemeMode defaultThemeMode = ThemeMode.{{THEME_MODE}};
const bool themeSwitch = {{THEME_SWITCH}};

enum NoticeStyle { snackbar, floating, toast, tinted, filled, minimal, banner }

const NoticeStyle noticeStyle = NoticeStyle.{{NOTICE_STYLE}};

enum AppTransition { platform, fade, fadeThrough, slide, slideUp, zoom, none }

const AppTransition appTransition = AppTransition.{{PAGE_TRANSITION}};

ThemeData buildTheme(Brightness brightness) {
  return ThemeData(
    useMaterial3: true,
    colorScheme: ColorScheme.fromSeed(seedColor: seedColor, brightness: brightness),
  );
}
