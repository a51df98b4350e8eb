// Owned by Velmora. How pages come and go.
import 'package:flutter/material.dart';
import 'package:go_router/go_router.dart';

import 'theme.dart';

export 'theme.dart' show AppTransition;

Page<void> appPage(GoRouterState state, Widget child, [AppTransition? transition]) {
  final chosen = transition ?? appTransition;
  if (chosen == AppTransition.none) return NoTransitionPage<void>(key: state.pageKey, child: child);
  return MaterialPage<void>(key: state.pageKey, child: child);
}

GoRoute withAppTransition(GoRoute route) {
  final builder = route.builder;
  if (builder == null) return route;
  return GoRoute(path: route.path, pageBuilder: (context, state) => appPage(state, builder(context, state)));
}
