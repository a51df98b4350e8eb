// Owned by Velmora. The app's look.
import 'package:flutter/material.dart';

const Color seedColor = Color(0xFF3F51B5);
const String? logoAsset = null;

enum AppStyle { materialYou, material, monochrome, flat, fluent, cupertino, brutalism, softUi, glossy }

const AppStyle appStyle = AppStyle.materialYou;
const ThemeMode defaultThemeMode = ThemeMode.system;
const bool themeSwitch = true;

enum NoticeStyle { snackbar, floating, toast, tinted, filled, minimal, banner }

const NoticeStyle noticeStyle = NoticeStyle.snackbar;

enum AppTransition { platform, fade, fadeThrough, slide, slideUp, zoom, none }

const AppTransition appTransition = AppTransition.platform;

ThemeData buildTheme(Brightness brightness) => ThemeData(
      useMaterial3: true,
      colorScheme: ColorScheme.fromSeed(seedColor: seedColor, brightness: brightness),
    );
