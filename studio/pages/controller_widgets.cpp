/*
 * Builds the appearance button, account button and account dialog and wires each to its
 * controller: state signals push the controller's current state into the widget, and widget
 * actions call the controller. QPointer guards let a widget outlive the session without calling a
 * destroyed one. Coroutine actions are detached, so a click returns at once.
 */
#include "pages/controller_widgets.h"

#include "controllers/projects_controller.h"
#include "controllers/session_controller.h"
#include "controllers/theme_controller.h"
#include "core/detach.h"
#include "core/registry.h"
#include "core/toasts.h"
#include "navigation.h"
#include "services/host_os.h"
#include "widgets/account_button.h"
#include "widgets/app_dialog.h"
#include "widgets/studio/appearance_button.h"

#include <QPointer>

#include <exception>

namespace Velmora {

namespace {

/// Runs the GitHub connection from the dialog; a failure stays on the session's error.
QCoro::Task<> connectGitHub(QPointer<SessionController> session)
{
    // The session may be gone by the time the dialog's action runs.
    if (!session)
        co_return;
    try {
        co_await session->signIn(true);
    } catch (const std::exception& e) {
        Toasts::error(QStringLiteral("Could not connect GitHub"), QString::fromUtf8(e.what()));
    }
}

QString projectsFolder()
{
    // Falls back to the default root when no ProjectsController is registered or its root is
    // empty.
    if (const ProjectsController* projects = Registry::find<ProjectsController>();
        projects && !projects->projectsRoot().isEmpty())
        return projects->projectsRoot();
    return ProjectsController::defaultProjectsRoot();
}

} // namespace

AppearanceButton* makeAppearanceButton(ThemeController& theme, QWidget* parent)
{
    auto* button = new AppearanceButton(theme.mode(), parent);
    QObject::connect(button, &AppearanceButton::modeChosen, &theme, &ThemeController::setMode);
    // One lambda serves both signals and reads the mode again, so the button shows what is in
    // force.
    const auto follow = [button, theme = &theme] { button->showMode(theme->mode()); };
    QObject::connect(&theme, &ThemeController::applied, button, follow);
    QObject::connect(&theme, &ThemeController::modeChanged, button, follow);
    return button;
}

AccountButton* makeAccountButton(SessionController* session, QWidget* parent)
{
    auto* button = new AccountButton(parent);
    if (!session)
        return button;
    // The click handler needs this guard because the button can outlive the session; the
    // profileChanged lambda does not, since Qt drops that connection with its sender.
    QPointer<SessionController> guard(session);
    QObject::connect(session, &SessionController::profileChanged, button,
        [button, session] { button->setProfile(session->profile()); });
    QObject::connect(button, &QAbstractButton::clicked, button, [button, guard] {
        if (guard && guard->isSignedIn())
            openAccountDialog(button, *guard);
    });
    // The first state is set here, and later ones come by signal.
    button->setProfile(session->profile());
    return button;
}

AccountState accountStateOf(const SessionController& session)
{
    return { session.profile(), session.busy(), session.provider(), session.error() };
}

AppDialog* openAccountDialog(QWidget* host, SessionController& session)
{
    QPointer<SessionController> guard(&session);
    AccountDialogHooks hooks;
    hooks.connectGitHub = [guard] { detach(connectGitHub(guard)); };
    hooks.openProjectsFolder = [] { detach(HostOs::openFolder(projectsFolder())); };
    // Goes to "/login" even when the session is gone, and does not wait for the detached sign-out
    // to finish.
    hooks.signOut = [guard] {
        if (guard)
            detach(guard->signOut());
        Navigation::toLogin();
    };
    auto* panel = new AccountPanel(accountStateOf(session), std::move(hooks));
    // Each of the four signals reads the whole state again; once the session is gone, an empty
    // state is shown.
    for (auto signal : { &SessionController::profileChanged, &SessionController::busyChanged,
             &SessionController::providerChanged, &SessionController::errorChanged })
        QObject::connect(&session, signal, panel,
            [panel, guard] { panel->setState(guard ? accountStateOf(*guard) : AccountState()); });
    return openAccountDialog(host, panel);
}

} // namespace Velmora
