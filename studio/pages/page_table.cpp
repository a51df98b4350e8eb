/*
 * Fills the screen table with one factory per route; the table calls a factory when it needs that
 * page, so controllers are looked up in the registry at build time, not when the table is filled.
 * The projects and workspace pages cannot work without their own controller, so those lookups go
 * through required, which throws. Every other lookup may yield a null pointer, and the page
 * receives it as it is.
 */
#include "pages/page_table.h"

#include "controllers/projects_controller.h"
#include "controllers/session_controller.h"
#include "controllers/terminal_controller.h"
#include "controllers/theme_controller.h"
#include "controllers/workspace_controller.h"
#include "core/registry.h"
#include "pages/gate_page.h"
#include "pages/login_page.h"
#include "pages/projects_page.h"
#include "pages/workspace/workspace_page.h"
#include "route_names.h"
#include "widgets/screen_table.h"
#include "widgets/studio_menu_bar.h"

#include <stdexcept>

namespace Velmora {

namespace {

// Returns the registered T by reference, or throws std::runtime_error built from what, e.g. "The
// projects controller is not registered."
template<typename T> T& required(const char* what)
{
    if (T* object = Registry::find<T>())
        return *object;
    throw std::runtime_error(std::string(what) + " is not registered.");
}

} // namespace

void registerStudioScreens(ScreenTable& table)
{
    table.add(Routes::gate, [](const ScreenEntry&) { return new GatePage; });
    table.add(
        Routes::login, [](const ScreenEntry&) { return new LoginPage(Registry::find<SessionController>()); });
    table.add(Routes::projects, [](const ScreenEntry&) {
        return new ProjectsPage(
            required<ProjectsController>("The projects controller"), Registry::find<ThemeController>());
    });
    table.add(Routes::workspace, [](const ScreenEntry&) {
        WorkspacePageParts parts;
        parts.terminals = Registry::find<TerminalController>();
        parts.theme = Registry::find<ThemeController>();
        parts.session = Registry::find<SessionController>();
        parts.menus = Registry::find<StudioMenuBar>();
        return new WorkspacePage(required<WorkspaceController>("The workspace controller"), parts);
    });
}

} // namespace Velmora
