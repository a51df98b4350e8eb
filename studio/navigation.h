#pragma once

#include "models/workspace_args.h"
#include "navigator.h"
#include "route_names.h"

/// The navigation rules that controllers, screens, menus and the shell share: every move
/// between the studio's screens goes through one of these, so a rule (one workspace at a time,
/// going home reads the projects again) holds wherever the move starts.
namespace Velmora::Navigation {

/// Pushes "/workspace" for the project, unless the workspace is already the current route.
bool openWorkspace(WorkspaceArgs args, Navigator& navigator = Navigator::instance());
/// Leaves the workspace back to the projects screen (whose list is then read again), when a
/// workspace is open and the current route is not "/projects".
bool goHome(Navigator& navigator = Navigator::instance());
/// Replaces every route with "/projects" (after a sign-in).
void toProjects(Navigator& navigator = Navigator::instance());
/// Replaces every route with "/login" (sign-out, or a session the service no longer accepts).
void toLogin(Navigator& navigator = Navigator::instance());

} // namespace Velmora::Navigation
