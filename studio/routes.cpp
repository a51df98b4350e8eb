/*
 * Implements the route table and the scopes its routes use. AuthGuard turns a sign-in predicate
 * into a RouteGuard that redirects to login. WorkspaceScope holds the WorkspaceController for the
 * workspace route, registering it on construction and removing it on destruction. GateRouter
 * decides once whether the gate leads to projects or login, waiting for a running session restore
 * first. AppPages::pages ties each route name to its guards, its scope factory and, for projects,
 * a step that reads the projects again.
 */
#include "routes.h"

#include "controllers/projects_controller.h"
#include "controllers/session_controller.h"
#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "core/registry.h"

#include <stdexcept>

namespace Velmora {

// --- AuthGuard ---

AuthGuard::AuthGuard()
    : AuthGuard([] {
        // The session is looked up on every check, so one registered or signed in later is seen.
        // No registered session counts as signed out.
        const SessionController* session = Registry::find<SessionController>();
        return session && session->isSignedIn();
    })
{ }

AuthGuard::AuthGuard(std::function<bool()> isSignedIn)
    : m_isSignedIn(std::move(isSignedIn))
{ }

std::optional<QString> AuthGuard::redirect(const QString&) const
{
    if (m_isSignedIn())
        return std::nullopt;
    return Routes::login;
}

RouteGuard AuthGuard::asGuard() const
{
    // The guard is copied into the lambda, so the RouteGuard outlives this object. The route
    // argument plays no part in the decision.
    return [guard = *this](const QString& route) { return guard.redirect(route); };
}

// --- WorkspaceScope ---

WorkspaceArgs WorkspaceScope::workspaceArgs(const std::any& arguments)
{
    // The pointer form of any_cast gives null on a mismatch instead of throwing, so each accepted
    // type can be tried in turn.
    if (const auto* args = std::any_cast<WorkspaceArgs>(&arguments))
        return *args;
    if (const auto* project = std::any_cast<VelmoraProject>(&arguments))
        return WorkspaceArgs { *project, false, false };
    throw std::invalid_argument("the workspace opens with a project or WorkspaceArgs");
}

WorkspaceScope::WorkspaceScope(const std::any& arguments)
{
    WorkspaceArgs args = workspaceArgs(arguments);
    // The controller is registered before onInit runs, so a Registry lookup made during onInit
    // already finds it.
    m_controller = new WorkspaceController(std::move(args.project), args.design, args.seed);
    Registry::put<WorkspaceController>(m_controller);
    m_controller->onInit();
}

WorkspaceScope::~WorkspaceScope()
{
    // It is taken out of the registry before close, so no lookup reaches a closing controller.
    Registry::remove<WorkspaceController>(m_controller);
    m_controller->close();
}

void WorkspaceScope::onReady()
{
    m_controller->onReady();
}

// --- GateRouter ---

GateRouter::GateRouter(SessionController* session, Navigator& navigator)
    : m_session(session)
    , m_navigator(navigator)
{
    // With no session, or one not restoring, routing waits only for the gate's first frame. A null
    // session then leads to login.
    if (m_session && m_session->restoring()) {
        connect(m_session, &SessionController::restoringChanged, this, [this] {
            if (!m_session->restoring())
                route();
        });
    } else {
        // Let the gate's first frame out before the stack is replaced.
        m_navigator.afterFrame(this, [this] { route(); });
    }
}

void GateRouter::route()
{
    // restoringChanged can fire more than once; the flag makes only the first call route.
    if (m_routed)
        return;
    m_routed = true;
    const QString to = target(m_session && m_session->isSignedIn());
    // Replacing the stack destroys this router, so the navigator does it on its own turn.
    QPointer<GateRouter> self(this);
    Navigator* navigator = &m_navigator;
    QMetaObject::invokeMethod(
        navigator,
        [self, navigator, to] {
            if (self)
                navigator->offAllNamed(to);
        },
        Qt::QueuedConnection);
}

// --- AppPages ---

QList<RouteSpec> AppPages::pages(const AuthGuard& guard, Navigator* navigator)
{
    // The navigator pointer is captured by the gate's factory, so it must outlive the table's use.
    Navigator* nav = navigator ? navigator : &Navigator::instance();
    const RouteGuard signIn = guard.asGuard();
    return {
        { Routes::gate, {},
            [nav](const std::any&) -> std::unique_ptr<RouteScope> {
                // The session is looked up when the gate's scope is built, not when the table is.
                return std::make_unique<GateRouter>(Registry::find<SessionController>(), *nav);
            } },
        { Routes::login, {}, {} },
        { Routes::projects, { signIn }, {},
            [] {
                // The read is started without awaiting it, and only when a ProjectsController is
                // registered.
                if (ProjectsController* projects = Registry::find<ProjectsController>())
                    detach(projects->refreshProjects());
            } },
        { Routes::workspace, { signIn },
            [](const std::any& arguments) -> std::unique_ptr<RouteScope> {
                return std::make_unique<WorkspaceScope>(arguments);
            } },
    };
}

} // namespace Velmora
