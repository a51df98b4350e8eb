/*
 * Starts and stops the generated app and its API in sessions of the TerminalController found in
 * the Registry, and switches the workspace view to and from the terminal. Run actions need a
 * scaffolded project. Without a terminal controller they return quietly. The device id and API
 * address are checked before they go into a command line. Changing the API port stops a running
 * API, writes the new port, saves, and starts the API again.
 */
#include "controllers/terminal_controller.h"
#include "controllers/workspace_controller.h"
#include "core/registry.h"
#include "core/toasts.h"
#include "services/host_os.h"
#include "services/terminal/port_allocator.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

// The run operations of the workspace: the generated app and API in the studio's terminals.
namespace Velmora {

namespace {

const QString kNotScaffolded = QStringLiteral("Create the base app first.");

// May return null, and every caller here checks for that.
TerminalController* terminals()
{
    return Registry::find<TerminalController>();
}

// A device id is accepted only if HostOs::runDevices lists it.
bool isRunDevice(const QString& id)
{
    const QList<RunDevice> devices = HostOs::runDevices();
    return std::any_of(
        devices.begin(), devices.end(), [&id](const RunDevice& device) { return device.id == id; });
}

} // namespace

QCoro::Task<> WorkspaceController::runApp(QString deviceId, std::optional<QString> apiUrl)
{
    if (!m_project.scaffolded) {
        Toasts::info(kNotScaffolded);
        co_return;
    }
    if (appRunning()) {
        Toasts::info(QStringLiteral("The app is already running. Stop it first (Run app, Stop)."));
        co_return;
    }
    TerminalController* terminal = terminals();
    if (!terminal)
        co_return;
    // Both go into a command line: the device only from our own list, the address (which comes
    // from the hosting service) only when it is a plain web address, and quoted.
    if (!isRunDevice(deviceId)) {
        Toasts::error(QStringLiteral("The app was not started"),
            QStringLiteral("There is no run device named \"%1\".").arg(deviceId.left(40)));
        co_return;
    }
    std::optional<QString> url;
    if (apiUrl) {
        // An address that plainApiUrl rejects stops the start.
        url = plainApiUrl(*apiUrl);
        if (!url) {
            Toasts::error(QStringLiteral("The app was not started"),
                QStringLiteral("The API address is not a plain http or https address."));
            co_return;
        }
    }

    RunSpec spec;
    spec.command = QStringLiteral("flutter run -d ") + deviceId;
    // The checked address is passed to the app as API_URL through shellQuote.
    if (url)
        spec.command += QStringLiteral(" --dart-define=API_URL=") + shellQuote(*url);
    spec.workingDirectory = m_project.appDir();
    const QString title = url ? QStringLiteral("App (") + deviceId + QStringLiteral(", live API)")
                              : QStringLiteral("App (") + deviceId + QStringLiteral(")");
    try {
        co_await terminal->run(RunSession::app, spec, title);
    } catch (const std::exception& error) {
        Toasts::error(QStringLiteral("The app could not start"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> WorkspaceController::runApi()
{
    if (!m_project.scaffolded) {
        Toasts::info(kNotScaffolded);
        co_return;
    }
    TerminalController* terminal = terminals();
    if (!terminal)
        co_return;
    const QString folder = m_project.apiDir();
    RunSpec spec;
    // npm install is prepended only when the API folder has no node_modules folder.
    spec.command = QFileInfo(QDir(folder).filePath(QStringLiteral("node_modules"))).isDir()
        ? QStringLiteral("npm run dev")
        : QStringLiteral("npm install && npm run dev");
    spec.workingDirectory = folder;
    try {
        co_await terminal->run(RunSession::api, spec, QStringLiteral("API"));
    } catch (const std::exception& error) {
        Toasts::error(QStringLiteral("The API could not start"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> WorkspaceController::stopApp()
{
    if (TerminalController* terminal = terminals())
        terminal->stop(RunSession::app);
    co_return;
}

QCoro::Task<> WorkspaceController::stopApi()
{
    if (TerminalController* terminal = terminals())
        terminal->stop(RunSession::api);
    co_return;
}

QCoro::Task<> WorkspaceController::hotReload(bool quiet)
{
    TerminalController* terminal = terminals();
    const bool sent = terminal && terminal->send();
    // quiet hides both toasts, but the reload is still sent when a terminal exists.
    if (quiet)
        co_return;
    if (sent)
        Toasts::success(QStringLiteral("Hot reload sent"));
    else
        Toasts::info(QStringLiteral("The app is not running."));
}

QCoro::Task<> WorkspaceController::changeApiPort(int port)
{
    // The same port returns before any check. The range check runs inside _guard, so its message
    // reaches the user through the guard.
    if (port == m_project.apiPort)
        co_return;
    const bool wasRunning = apiRunning();
    QPointer<WorkspaceController> self(this);
    Action change = [this, port, wasRunning]() -> QCoro::Task<> {
        if (port < 1 || port > 65535)
            throw std::invalid_argument("A port from 1 to 65535.");
        if (wasRunning)
            co_await stopApi();
        const int previous = m_project.apiPort;
        PortAllocator::claim(m_project.name, port);
        m_project.apiPort = port;
        if (m_project.scaffolded) {
            try {
                co_await m_appFiles->writeApiPort(m_project);
            } catch (...) {
                // The API's files keep the old port: so do the project and the registry.
                m_project.apiPort = previous;
                if (previous > 0)
                    PortAllocator::claim(m_project.name, previous);
                throw;
            }
        }
        co_await _save();
    };
    const bool changed = co_await _guard(QStringLiteral("Changing the API port"), change);
    if (!self || !changed)
        co_return;
    Toasts::success(QStringLiteral("The API now uses port ") + QString::number(port));
    // The API is restarted only if it was running before. A quiet hot reload follows so a running
    // app can pick up the change.
    if (wasRunning)
        co_await runApi();
    if (self)
        co_await hotReload(true);
}

bool WorkspaceController::appRunning() const
{
    const TerminalController* terminal = terminals();
    return terminal && terminal->isSessionBusy(RunSession::app);
}

bool WorkspaceController::apiRunning() const
{
    const TerminalController* terminal = terminals();
    return terminal && terminal->isSessionBusy(RunSession::api);
}

void WorkspaceController::showTerminal(std::optional<RunSession> session)
{
    if (session) {
        if (TerminalController* terminal = terminals())
            terminal->setActiveId(*session);
    }
    // The earlier view is saved only when entering the terminal, so repeated calls cannot
    // overwrite it with the terminal itself.
    if (view() != WorkspaceView::terminal) {
        m_viewState.setViewBeforeTerminal(view());
        m_viewState.setView(WorkspaceView::terminal);
    }
}

void WorkspaceController::hideTerminal()
{
    if (view() == WorkspaceView::terminal)
        m_viewState.setView(viewBeforeTerminal());
}

void WorkspaceController::toggleTerminal()
{
    if (view() == WorkspaceView::terminal)
        hideTerminal();
    else
        showTerminal();
}

} // namespace Velmora
