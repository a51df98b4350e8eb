// Owned by Velmora. The app's look: brand colour, logo, style, light and dark, how notices show
// and how pages move. Velmora rewrites this file whenever the look changes ("App theme"), so
// change it there; pages never depend on the choices made here.
import 'package:flutter/material.dart';

/// The brand colour the whole palette grows from, light and dark.
const Color seedColor = Color({{SEED_COLOR}});

/// The logo under assets/, or null when the app has none (AppLogo then draws a monogram).
const String? logoAsset = {{LOGO_ASSET}};

/// The looks an app can have. Pages draw with the shell's widgets, so they follow any of them.
enum AppStyle { materialYou, material, monochrome, flat, fluent, cupertino, brutalism, softUi, glossy }

const AppStyle appStyle = AppStyle.{{UI_STYLE}};

/// Light, dark or the device's choice; the person may pick another when [themeSwitch] is on.
const ThemeMode defaultThemeMode = ThemeMode.{{THEME_MODE}};

/// Whether the account page offers the light and dark choice.
const bool themeSwitch = {{THEME_SWITCH}};

/// How showSnack tells people something happened.
enum NoticeStyle { snackbar, floating, toast, tinted, filled, minimal, banner }

const NoticeStyle noticeStyle = NoticeStyle.{{NOTICE_STYLE}};

/// How pages come on screen.
enum AppTransition { platform, fade, fadeThrough, slide, slideUp, zoom, none }

const AppTransition appTransition = AppTransition.{{PAGE_TRANSITION}};

/// A radius this large draws a pill.
const double _pill = 999;

/// Corner radii of cards, buttons and fields in each style.
class _Radii {
  const _Radii(this.card, this.button, this.field);

  final double card;
  final double button;
  final double field;
}

_Radii get _radii {
  switch (appStyle) {
    case AppStyle.materialYou:
      return const _Radii(12, _pill, 4);
    case AppStyle.material:
      return const _Radii(4, 4, 4);
    case AppStyle.monochrome:
      return const _Radii(8, 8, 8);
    case AppStyle.flat:
      return const _Radii(6, 6, 6);
    case AppStyle.fluent:
      return const _Radii(8, 4, 4);
    case AppStyle.cupertino:
      return const _Radii(12, 10, 10);
    case AppStyle.brutalism:
      return const _Radii(0, 0, 0);
    case AppStyle.softUi:
      return const _Radii(20, 14, 14);
    case AppStyle.glossy:
      return const _Radii(18, _pill, 14);
  }
}

/// The corner radius of cards and surfaces in this style.
double get cardRadius => _radii.card;

/// Dialogs are rounder than cards, except in a style without rounding.
double get dialogRadius => _radii.card == 0 ? 0 : _radii.card + 8;

/// The width of the brutalist style's borders.
const double _inkWidth = 2.5;

ColorScheme _scheme(Brightness brightness) {
  final dark = brightness == Brightness.dark;
  switch (appStyle) {
    case AppStyle.material:
      // Faithful: the brand colour as it is, not toned down.
      return ColorScheme.fromSeed(
        seedColor: seedColor,
        brightness: brightness,
        dynamicSchemeVariant: DynamicSchemeVariant.fidelity,
      );
    case AppStyle.glossy:
      return ColorScheme.fromSeed(
        seedColor: seedColor,
        brightness: brightness,
        dynamicSchemeVariant: DynamicSchemeVariant.vibrant,
      );
    case AppStyle.monochrome:
      // Greys everywhere; the brand colour only in the primary colours.
      final brand = ColorScheme.fromSeed(seedColor: seedColor, brightness: brightness);
      return ColorScheme.fromSeed(
        seedColor: seedColor,
        brightness: brightness,
        dynamicSchemeVariant: DynamicSchemeVariant.monochrome,
      ).copyWith(
        primary: brand.primary,
        onPrimary: brand.onPrimary,
        primaryContainer: brand.primaryContainer,
        onPrimaryContainer: brand.onPrimaryContainer,
      );
    case AppStyle.brutalism:
      // Black ink on white paper, or white on black.
      final ink = dark ? Colors.white : Colors.black;
      final paper = dark ? Colors.black : Colors.white;
      return ColorScheme.fromSeed(
        seedColor: seedColor,
        brightness: brightness,
        dynamicSchemeVariant: DynamicSchemeVariant.fidelity,
      ).copyWith(
        surface: paper,
        onSurface: ink,
        surfaceContainerLowest: paper,
        surfaceContainerLow: paper,
        surfaceContainer: paper,
        outline: ink,
        outlineVariant: ink,
      );
    default:
      return ColorScheme.fromSeed(seedColor: seedColor, brightness: brightness);
  }
}

/// Headings in [weight], medium titles in bold.
TextTheme _headings(TextTheme text, FontWeight weight) {
  TextStyle? heavy(TextStyle? style) => style?.copyWith(fontWeight: weight);
  return text.copyWith(
    displayLarge: heavy(text.displayLarge),
    displayMedium: heavy(text.displayMedium),
    displaySmall: heavy(text.displaySmall),
    headlineLarge: heavy(text.headlineLarge),
    headlineMedium: heavy(text.headlineMedium),
    headlineSmall: heavy(text.headlineSmall),
    titleLarge: heavy(text.titleLarge),
    titleMedium: text.titleMedium?.copyWith(fontWeight: FontWeight.w700),
  );
}

OutlinedBorder _buttonShape(double radius, BorderSide side) {
  if (radius >= _pill) return StadiumBorder(side: side);
  return RoundedRectangleBorder(borderRadius: BorderRadius.circular(radius), side: side);
}

OutlineInputBorder _fieldBorder(double radius, BorderSide side) =>
    OutlineInputBorder(borderRadius: BorderRadius.circular(radius), borderSide: side);

/// The app's theme for [brightness]: a Material 3 palette grown from [seedColor], shaped by
/// [appStyle].
ThemeData buildTheme(Brightness brightness) {
  final dark = brightness == Brightness.dark;
  final radii = _radii;
  final scheme = _scheme(brightness);
  final ink = dark ? Colors.white : Colors.black;
  final inkSide = BorderSide(color: ink, width: _inkWidth);
  final focusSide = BorderSide(color: scheme.primary, width: 2);
  final errorSide = BorderSide(color: scheme.error, width: 1.5);

  // Colours of the page, its cards and its fields, where the style has its own.
  Color? background;
  Color? cardColor;
  Color? fieldColor;
  switch (appStyle) {
    case AppStyle.cupertino:
      // The iOS system greys: grouped background, raised cards, filled fields.
      background = dark ? const Color(0xFF000000) : const Color(0xFFF2F2F7);
      cardColor = dark ? const Color(0xFF1C1C1E) : const Color(0xFFFFFFFF);
      fieldColor = dark ? const Color(0xFF2C2C2E) : const Color(0xFFE5E5EA);
      break;
    case AppStyle.softUi:
      // Cards share the page's colour and stand out by their shadows alone.
      background = scheme.surfaceContainerLow;
      cardColor = background;
      fieldColor = scheme.surfaceContainerHigh;
      break;
    case AppStyle.brutalism:
      background = scheme.surface;
      cardColor = scheme.surface;
      break;
    case AppStyle.flat:
      cardColor = scheme.surfaceContainerLow;
      fieldColor = scheme.surfaceContainerHighest;
      break;
    case AppStyle.material:
      cardColor = scheme.surface;
      fieldColor = scheme.surfaceContainerHighest;
      break;
    case AppStyle.monochrome:
      cardColor = scheme.surfaceContainerLowest;
      break;
    default:
      cardColor = scheme.surfaceContainerLow;
  }

  // Cards: borders, elevation and shadow by style.
  BorderSide cardSide = BorderSide.none;
  double cardElevation = 0;
  Color? cardShadow;
  switch (appStyle) {
    case AppStyle.materialYou:
    case AppStyle.monochrome:
    case AppStyle.fluent:
      cardSide = BorderSide(color: scheme.outlineVariant);
      break;
    case AppStyle.brutalism:
      cardSide = inkSide;
      break;
    case AppStyle.material:
      cardElevation = 2;
      break;
    case AppStyle.glossy:
      cardElevation = 3;
      cardShadow = scheme.primary.withAlpha(110);
      break;
    case AppStyle.softUi:
      cardElevation = 2;
      cardShadow = Colors.black.withAlpha(dark ? 140 : 50);
      break;
    default:
      break;
  }

  // Fields: outlined, underlined or filled.
  InputBorder fieldBorder;
  InputBorder? enabledBorder;
  InputBorder? focusedBorder;
  InputBorder? errorBorder;
  var filled = false;
  switch (appStyle) {
    case AppStyle.material:
      filled = true;
      fieldBorder = UnderlineInputBorder(
        borderRadius: BorderRadius.vertical(top: Radius.circular(radii.field)),
      );
      break;
    case AppStyle.flat:
    case AppStyle.cupertino:
    case AppStyle.softUi:
      filled = true;
      fieldBorder = _fieldBorder(radii.field, BorderSide.none);
      enabledBorder = fieldBorder;
      focusedBorder = _fieldBorder(radii.field, focusSide);
      errorBorder = _fieldBorder(radii.field, errorSide);
      break;
    case AppStyle.brutalism:
      fieldBorder = _fieldBorder(0, inkSide);
      enabledBorder = fieldBorder;
      focusedBorder = _fieldBorder(0, BorderSide(color: ink, width: _inkWidth + 1));
      errorBorder = _fieldBorder(0, BorderSide(color: scheme.error, width: _inkWidth));
      break;
    default:
      fieldBorder = _fieldBorder(radii.field, const BorderSide());
  }

  // Buttons: the style's corners; brutalism outlines them in ink; flat ones lie flat.
  final brutal = appStyle == AppStyle.brutalism;
  final buttonSide = brutal ? inkSide : BorderSide.none;
  final buttonShape = _buttonShape(radii.button, buttonSide);
  final flatButtons = appStyle == AppStyle.flat || brutal;

  // The app bar.
  Color? barBackground;
  Color? barForeground;
  double? barElevation;
  double? barScrolledElevation;
  ShapeBorder? barShape;
  bool? centerTitle;
  switch (appStyle) {
    case AppStyle.material:
      barBackground = scheme.primary;
      barForeground = scheme.onPrimary;
      barElevation = 4;
      barScrolledElevation = 4;
      break;
    case AppStyle.fluent:
      barScrolledElevation = 0;
      barShape = Border(bottom: BorderSide(color: scheme.outlineVariant, width: 0));
      break;
    case AppStyle.cupertino:
      barBackground = background;
      barScrolledElevation = 0;
      centerTitle = true;
      break;
    case AppStyle.brutalism:
      barBackground = scheme.surface;
      barForeground = ink;
      barScrolledElevation = 0;
      barShape = Border(bottom: inkSide);
      break;
    case AppStyle.softUi:
      barBackground = background;
      barScrolledElevation = 0;
      break;
    default:
      break;
  }

  final noRipple = appStyle == AppStyle.fluent || appStyle == AppStyle.cupertino;
  final base = ThemeData(
    useMaterial3: true,
    colorScheme: scheme,
    scaffoldBackgroundColor: background,
    fontFamily: appStyle == AppStyle.fluent ? 'Segoe UI' : null,
    platform: appStyle == AppStyle.cupertino ? TargetPlatform.iOS : null,
    splashFactory: noRipple ? NoSplash.splashFactory : null,
  );

  var text = base.textTheme;
  if (appStyle == AppStyle.cupertino) text = _headings(text, FontWeight.w700);
  if (brutal) text = _headings(text, FontWeight.w900);

  return base.copyWith(
    textTheme: text,
    cardTheme: base.cardTheme.copyWith(
      color: cardColor,
      elevation: cardElevation,
      shadowColor: cardShadow,
      surfaceTintColor: Colors.transparent,
      shape: RoundedRectangleBorder(borderRadius: BorderRadius.circular(radii.card), side: cardSide),
    ),
    dialogTheme: base.dialogTheme.copyWith(
      backgroundColor: appStyle == AppStyle.cupertino ? cardColor : null,
      shape: RoundedRectangleBorder(
        borderRadius: BorderRadius.circular(dialogRadius),
        side: brutal ? inkSide : BorderSide.none,
      ),
    ),
    appBarTheme: base.appBarTheme.copyWith(
      backgroundColor: barBackground,
      foregroundColor: barForeground,
      elevation: barElevation,
      scrolledUnderElevation: barScrolledElevation,
      shape: barShape,
      centerTitle: centerTitle,
      titleTextStyle: brutal || appStyle == AppStyle.cupertino
          ? text.titleLarge?.copyWith(color: barForeground ?? scheme.onSurface)
          : null,
    ),
    inputDecorationTheme: base.inputDecorationTheme.copyWith(
      filled: filled,
      fillColor: filled ? fieldColor ?? scheme.surfaceContainerHighest : null,
      border: fieldBorder,
      enabledBorder: enabledBorder,
      focusedBorder: focusedBorder,
      errorBorder: errorBorder,
      focusedErrorBorder: errorBorder == null
          ? null
          : _fieldBorder(brutal ? 0 : radii.field, focusSide.copyWith(color: scheme.error)),
    ),
    filledButtonTheme: FilledButtonThemeData(
      style: FilledButton.styleFrom(shape: buttonShape, elevation: flatButtons ? 0 : null),
    ),
    elevatedButtonTheme: ElevatedButtonThemeData(
      style: ElevatedButton.styleFrom(shape: buttonShape, elevation: flatButtons ? 0 : null),
    ),
    outlinedButtonTheme: OutlinedButtonThemeData(
      style: OutlinedButton.styleFrom(
        shape: _buttonShape(radii.button, BorderSide.none),
        side: brutal ? inkSide : null,
      ),
    ),
    textButtonTheme: TextButtonThemeData(
      style: TextButton.styleFrom(shape: _buttonShape(radii.button, BorderSide.none)),
    ),
    floatingActionButtonTheme: FloatingActionButtonThemeData(
      shape: appStyle == AppStyle.material
          ? const CircleBorder()
          : brutal
              ? RoundedRectangleBorder(side: inkSide)
              : null,
      elevation: flatButtons ? 0 : null,
    ),
    dividerTheme: brutal ? DividerThemeData(color: ink, thickness: _inkWidth, space: 24) : base.dividerTheme,
  );
}
