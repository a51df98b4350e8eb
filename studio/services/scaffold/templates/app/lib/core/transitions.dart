// Owned by Velmora. How pages come and go: the app's transition, or a page's own.
import 'package:flutter/material.dart';
import 'package:go_router/go_router.dart';

import 'theme.dart';

export 'theme.dart' show AppTransition;

/// The page for a route, shown through `transition` (the app's when none is given).
Page<void> appPage(GoRouterState state, Widget child, [AppTransition? transition]) {
  final chosen = transition ?? appTransition;
  if (chosen == AppTransition.none) return NoTransitionPage<void>(key: state.pageKey, child: child);
  if (chosen == AppTransition.platform) return MaterialPage<void>(key: state.pageKey, child: child);
  return CustomTransitionPage<void>(
    key: state.pageKey,
    child: child,
    transitionsBuilder: (context, animation, secondary, child) => FadeTransition(opacity: animation, child: child),
  );
}

/// The route with its page shown through the app's transition.
GoRoute withAppTransition(GoRoute route) {
  final builder = route.builder;
  if (builder == null) return route;
  return GoRoute(
    path: route.path,
    name: route.name,
    routes: route.routes,
    pageBuilder: (context, state) => appPage(state, builder(context, state)),
  );
}
