/*
 * Rules over a Navigator: open the workspace only once, go back to projects and run its return
 * hook, or replace the whole stack with projects or login.
 */
#include "navigation.h"

namespace Velmora::Navigation {

bool openWorkspace(WorkspaceArgs args, Navigator& navigator)
{
    if (navigator.currentRoute() == Routes::workspace)
        return false;
    return navigator.toNamed(Routes::workspace, std::move(args));
}

bool goHome(Navigator& navigator)
{
    // Refused when no workspace is open, even if projects is not on top.
    if (navigator.currentRoute() == Routes::projects || !navigator.routeNames().contains(Routes::workspace))
        return false;
    return navigator.returnTo(Routes::projects);
}

void toProjects(Navigator& navigator)
{
    navigator.offAllNamed(Routes::projects);
}

void toLogin(Navigator& navigator)
{
    navigator.offAllNamed(Routes::login);
}

} // namespace Velmora::Navigation
