// Owned by Velmora. How pages come on screen: the app's transition (theme.dart), or a page's own
// from the router. Velmora rewrites this file with the app shell.
import 'package:flutter/material.dart';
import 'package:go_router/go_router.dart';

import 'theme.dart';

export 'theme.dart' show AppTransition;

const Duration _slideDuration = Duration(milliseconds: 350);
const Duration _fadeDuration = Duration(milliseconds: 300);

/// The page for a route, shown through [transition], or the app's transition when none is
/// given. `platform` uses the platform's own page route; `none` shows the page at once.
Page<void> appPage(GoRouterState state, Widget child, [AppTransition? transition]) {
  final chosen = transition ?? appTransition;
  switch (chosen) {
    case AppTransition.platform:
      return MaterialPage<void>(key: state.pageKey, name: state.name, child: child);
    case AppTransition.none:
      return NoTransitionPage<void>(key: state.pageKey, name: state.name, child: child);
    case AppTransition.slide:
      return _custom(state, child, _slideDuration, _slide);
    case AppTransition.slideUp:
      return _custom(state, child, _slideDuration, _slideUp);
    case AppTransition.fade:
      return _custom(state, child, _fadeDuration, _fade);
    case AppTransition.fadeThrough:
      return _custom(state, child, _fadeDuration, _fadeThrough);
    case AppTransition.zoom:
      return _custom(state, child, _fadeDuration, _zoom);
  }
}

/// [route], with its page shown through the app's transition. The sign-in screens are written
/// with plain builders; this gives them the same motion as every other page. A route that builds
/// its own page is left as it is.
GoRoute withAppTransition(GoRoute route) {
  final builder = route.builder;
  if (builder == null) return route;
  return GoRoute(
    path: route.path,
    name: route.name,
    pageBuilder: (context, state) => appPage(state, builder(context, state)),
    parentNavigatorKey: route.parentNavigatorKey,
    redirect: route.redirect,
    onExit: route.onExit,
    routes: [
      for (final child in route.routes) child is GoRoute ? withAppTransition(child) : child,
    ],
  );
}

typedef _Motion = Widget Function(Animation<double> animation, Animation<double> secondary, Widget child);

Page<void> _custom(GoRouterState state, Widget child, Duration duration, _Motion motion) {
  return CustomTransitionPage<void>(
    key: state.pageKey,
    name: state.name,
    child: child,
    transitionDuration: duration,
    reverseTransitionDuration: duration,
    transitionsBuilder: (context, animation, secondaryAnimation, child) {
      // Devices set to reduce motion get a plain cross-fade.
      if (MediaQuery.disableAnimationsOf(context)) {
        return FadeTransition(opacity: animation, child: child);
      }
      return motion(animation, secondaryAnimation, child);
    },
  );
}

/// In from the side; the page below drifts a little the other way.
Widget _slide(Animation<double> animation, Animation<double> secondary, Widget child) {
  final incoming = Tween<Offset>(begin: const Offset(1, 0), end: Offset.zero)
      .animate(CurvedAnimation(parent: animation, curve: Curves.easeOutCubic, reverseCurve: Curves.easeInCubic));
  final outgoing = Tween<Offset>(begin: Offset.zero, end: const Offset(-0.25, 0))
      .animate(CurvedAnimation(parent: secondary, curve: Curves.easeOutCubic, reverseCurve: Curves.easeInCubic));
  return SlideTransition(
    position: outgoing,
    child: SlideTransition(position: incoming, child: child),
  );
}

/// Up from the bottom edge.
Widget _slideUp(Animation<double> animation, Animation<double> secondary, Widget child) {
  final curved = CurvedAnimation(parent: animation, curve: Curves.easeOutCubic, reverseCurve: Curves.easeInCubic);
  final incoming = Tween<Offset>(begin: const Offset(0, 1), end: Offset.zero).animate(curved);
  return SlideTransition(position: incoming, child: child);
}

/// A cross-fade.
Widget _fade(Animation<double> animation, Animation<double> secondary, Widget child) {
  return FadeTransition(
    opacity: CurvedAnimation(parent: animation, curve: Curves.easeInOut),
    child: child,
  );
}

/// The old page fades out first, then the new one fades in while it grows to full size.
Widget _fadeThrough(Animation<double> animation, Animation<double> secondary, Widget child) {
  final fadeIn = CurvedAnimation(parent: animation, curve: const Interval(0.35, 1, curve: Curves.easeOut));
  final growIn = Tween<double>(begin: 0.92, end: 1).animate(fadeIn);
  final fadeOut = ReverseAnimation(
    CurvedAnimation(parent: secondary, curve: const Interval(0, 0.35, curve: Curves.easeIn)),
  );
  return FadeTransition(
    opacity: fadeOut,
    child: FadeTransition(
      opacity: fadeIn,
      child: ScaleTransition(scale: growIn, child: child),
    ),
  );
}

/// The new page grows from a little smaller while it fades in.
Widget _zoom(Animation<double> animation, Animation<double> secondary, Widget child) {
  final curved = CurvedAnimation(parent: animation, curve: Curves.easeOutCubic, reverseCurve: Curves.easeInCubic);
  final scale = Tween<double>(begin: 0.85, end: 1).animate(curved);
  return FadeTransition(
    opacity: curved,
    child: ScaleTransition(scale: scale, child: child),
  );
}
