#pragma once

#include "models/workspace_args.h"
#include "navigation.h"
#include "navigator.h"
#include "route_names.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace Velmora {

class SessionController;
class WorkspaceController;

/// The sign-in guard of the routes that need an account: lets the navigation go on while the
/// session is signed in, else sends it to "/login". By default it asks the registered
/// SessionController (no session counts as signed out).
class AuthGuard {
public:
    AuthGuard();
    explicit AuthGuard(std::function<bool()> isSignedIn);

    std::optional<QString> redirect(const QString& route) const;
    RouteGuard asGuard() const;

private:
    std::function<bool()> m_isSignedIn;
};

/// The workspace route's binding: makes the WorkspaceController for the navigation argument (a
/// WorkspaceArgs, or a plain VelmoraProject with both flags off), registers it for lookup by
/// type and runs its onInit; onReady after the first frame; when the route leaves the stack it
/// is taken out of the registry, closed (onClose) and deleted. Any other argument is refused.
class WorkspaceScope : public RouteScope {
public:
    explicit WorkspaceScope(const std::any& arguments);
    ~WorkspaceScope() override;
    void onReady() override;

    WorkspaceController* controller() const { return m_controller; }
    /// The WorkspaceArgs the argument stands for. Throws std::invalid_argument for anything else.
    static WorkspaceArgs workspaceArgs(const std::any& arguments);

private:
    WorkspaceController* m_controller = nullptr;
};

/// The gate's routing ("/"): once the session's start-up restore is over (at once when it is
/// already over, after the first frame), replaces the stack with "/projects" when signed in,
/// else "/login". It is the gate route's scope, so it routes even when the gate's screen could
/// not be built, and stops watching when the gate leaves the stack.
class GateRouter : public QObject, public RouteScope {
    Q_OBJECT
public:
    GateRouter(SessionController* session, Navigator& navigator);

    /// Where the gate sends a session with or without a profile.
    static QString target(bool signedIn) { return signedIn ? Routes::projects : Routes::login; }

private:
    void route();

    QPointer<SessionController> m_session;
    Navigator& m_navigator;
    bool m_routed = false;
};

/// The studio's route table.
class AppPages {
public:
    /// "/" (the gate, which routes by itself), "/login", "/projects" and "/workspace" behind the
    /// guard, and the workspace binding. Returning to "/projects" reads the projects again.
    static QList<RouteSpec> pages(const AuthGuard& guard = AuthGuard(), Navigator* navigator = nullptr);
};

} // namespace Velmora
