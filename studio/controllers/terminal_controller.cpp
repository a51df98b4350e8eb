/*
 * Keeps the studio's terminal sessions, each an embedded terminal under an id, and tracks which
 * one is active. A run creates or reuses its session, waits for the next frame so the panel can
 * size the terminal, then starts the command. The terminal's start, complete and error callbacks
 * move the session's state, and every change is published through panelChanged and statusChanged.
 * Terminal output schedules one delayed status refresh that reads each terminal's last line; a
 * generation counter voids refreshes that were already scheduled. Shell quoting and a check for
 * plain API URLs sit alongside.
 */
#include "controllers/terminal_controller.h"

#include "core/detach.h"
#include "embedded_terminal_controller.h"
#include "embedded_terminal_events.h"
#include "navigator.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <coroutine>

namespace Velmora {

namespace {

/// A window that paints nothing (minimised, say) must not hold a run back for longer.
constexpr std::chrono::milliseconds kFrameWaitLimit { 250 };

/// Resumes the awaiting coroutine once the window's next frame is out (on the next turn of the
/// event loop while no frame is expected), or after kFrameWaitLimit, whichever comes first.
struct NextFrame {
    // Bounds both the frame callback and the timer: neither fires once this object is gone.
    QObject* context;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        // The frame callback and the timer both call resume; the shared flag lets only the first
        // one through, so the coroutine is resumed exactly once.
        auto resumed = std::make_shared<bool>(false);
        auto resume = [waiter, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            waiter.resume();
        };
        Navigator::instance().afterFrame(context, resume);
        QTimer::singleShot(kFrameWaitLimit, context, resume);
    }
    void await_resume() const { }
};

} // namespace

TerminalController::TerminalController(QObject* parent)
    : QObject(parent)
{ }

TerminalController::~TerminalController()
{
    // Bumping the generation makes any refresh still waiting do nothing.
    cancelRefresh();
    for (const auto& session : m_sessions)
        dispose(*session);
}

void TerminalController::onClose()
{
    cancelRefresh();
    closeAll();
}

// Sessions ----------------------------------------------------------------------------------------

int TerminalController::activeIndex() const
{
    if (m_sessions.empty())
        return 0;
    // Keeps a stale index in range: 5 with three sessions gives 2, and -1 gives 0.
    return std::clamp(m_activeIndex, 0, int(m_sessions.size()) - 1);
}

TerminalSession* TerminalController::activeSession() const
{
    return m_sessions.empty() ? nullptr : m_sessions[size_t(activeIndex())].get();
}

TerminalSession* TerminalController::session(const QString& id) const
{
    const int index = indexOf(id);
    return index < 0 ? nullptr : m_sessions[size_t(index)].get();
}

// Linear search by id; -1 when no session has it.
int TerminalController::indexOf(const QString& id) const
{
    for (size_t i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions[i]->id == id)
            return int(i);
    }
    return -1;
}

bool TerminalController::isSessionBusy(const QString& id) const
{
    const TerminalSession* found = session(id);
    // A missing session counts as not busy, as do stopped and failed ones.
    return found && (found->state == TerminalRunState::starting || found->state == TerminalRunState::running);
}

TerminalSession* TerminalController::createSession(
    const QString& id, const QString& title, const QString& workingDirectory)
{
    auto session = std::make_unique<TerminalSession>();
    session->id = id;
    session->title = title;
    session->workingDirectory = workingDirectory;
    session->controller = new EmbeddedTerminalController(this);
    // The controller's own model already hands view-size changes to the PTY (onResize); output
    // only needs the status refresh.
    connect(session->controller->terminal(), &TerminalEmulator::changed, this,
        &TerminalController::scheduleRefresh);
    // Not interactive until a command has run: no shell starts in a terminal nobody used.
    session->controller->setInteractive(false);
    // Installs the run callbacks before the session is listed, so no event from its terminal goes
    // unhandled.
    syncTerminal(*session);
    m_sessions.push_back(std::move(session));
    return m_sessions.back().get();
}

void TerminalController::syncTerminal(TerminalSession& session)
{
    EmbeddedTerminalController* terminal = session.controller;
    const QString id = session.id;
    // The callbacks capture the id, not the session, so they look it up again; events for a closed
    // session find nothing and are dropped.
    terminal->onRunStart = [this, id](const CmdRunStartEvent& event) { onRunStart(id, event); };
    terminal->onRunComplete = [this, id](const CmdRunCompleteEvent& event) { onRunComplete(id, event); };
    terminal->onRunError = [this, id](const CmdRunErrorEvent& event) { onRunError(id, event); };
    terminal->setInteractive(session.hasRun);
    terminal->setWorkingDirectory(session.workingDirectory);
}

void TerminalController::dispose(TerminalSession& session)
{
    if (!session.controller)
        return;
    // Clearing the pointer first makes a second dispose of the same session return early.
    EmbeddedTerminalController* terminal = std::exchange(session.controller, nullptr);
    terminal->dispose();
    // Screens may still hold the terminal's view for this turn of the event loop.
    terminal->deleteLater();
}

// Runs --------------------------------------------------------------------------------------------

QCoro::Task<> TerminalController::run(QString id, RunSpec spec, QString title)
{
    TerminalSession* session = this->session(id);
    if (!session)
        session = createSession(id, title, spec.workingDirectory);
    else
        session->workingDirectory = spec.workingDirectory;
    session->command = spec.command;
    // A rerun starts clean: no environment and no exit code from the last run.
    session->environment = {};
    session->exitCode.reset();
    session->state = TerminalRunState::starting;
    // The run's session becomes the active one.
    m_activeIndex = indexOf(id);
    publish();

    // The panel builds the session's terminal in this frame, so the PTY starts at its size.
    QPointer<TerminalController> self(this);
    // When set, m_frameWait replaces the wait for the window's next frame.
    if (m_frameWait)
        co_await m_frameWait();
    else
        co_await NextFrame { this };
    // The session may have been closed meanwhile; then there is nothing left to run in.
    if (!self || this->session(id) != session)
        co_return;

    // Re-installs the callbacks and the working directory, which run may have just changed.
    syncTerminal(*session);
    if (session->controller->isRunning())
        session->controller->stopCommand();
    // The session is marked failed and the exception still reaches the caller.
    try {
        session->controller->runCommand(spec.command, {}, spec.workingDirectory);
    } catch (...) {
        session->state = TerminalRunState::failed;
        publish();
        throw;
    }
}

void TerminalController::stop(const QString& id)
{
    TerminalSession* found = session(id);
    if (found && found->controller && found->controller->isRunning())
        found->controller->stopCommand();
}

void TerminalController::restart(const QString& id)
{
    TerminalSession* found = session(id);
    // Restart needs a known command (set by run or by the start event) and a live terminal.
    if (!found || !found->command || !found->controller)
        return;
    found->state = TerminalRunState::starting;
    found->exitCode.reset();
    publish();
    if (found->controller->isRunning())
        found->controller->stopCommand();
    try {
        found->controller->runCommand(*found->command, {}, found->workingDirectory);
    } catch (...) {
        // The terminal reported the failure (onRunError): the session is failed.
    }
}

void TerminalController::clear(const QString& id)
{
    if (TerminalSession* found = session(id); found && found->controller)
        found->controller->clear();
}

void TerminalController::closeSession(const QString& id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    // The session is moved out before it is erased, so it is disposed after it has left the list.
    std::unique_ptr<TerminalSession> removed = std::move(m_sessions[size_t(index)]);
    m_sessions.erase(m_sessions.begin() + index);
    // After a close the first session becomes active; activeIndex clamps this to 0 when none
    // remain.
    m_activeIndex = 0;
    dispose(*removed);
    publish();
}

void TerminalController::closeAll()
{
    // The list is emptied first, so publish and any lookups during disposal see no sessions.
    std::vector<std::unique_ptr<TerminalSession>> removed = std::exchange(m_sessions, {});
    for (const auto& session : removed)
        dispose(*session);
    m_activeIndex = 0;
    publish();
}

void TerminalController::setActive(int index)
{
    // An out-of-range index or the current one changes nothing and publishes nothing.
    if (index < 0 || index >= int(m_sessions.size()) || index == m_activeIndex)
        return;
    m_activeIndex = index;
    publish();
}

void TerminalController::setActiveId(const QString& id)
{
    const int index = indexOf(id);
    if (index >= 0)
        setActive(index);
}

bool TerminalController::send()
{
    TerminalSession* app = session(RunSession::app);
    // Only while the app session is starting or running; otherwise nothing is written and the
    // result is false.
    if (!app || !app->controller
        || (app->state != TerminalRunState::starting && app->state != TerminalRunState::running))
        return false;
    // The key that makes `flutter run` hot-reload.
    app->controller->write(QStringLiteral("r"));
    return true;
}

// Run events --------------------------------------------------------------------------------------

void TerminalController::onRunStart(const QString& id, const CmdRunStartEvent& event)
{
    TerminalSession* found = session(id);
    if (!found)
        return;
    // The reported command replaces the stored one, so restart reruns what actually ran.
    found->state = TerminalRunState::running;
    found->command = event.command;
    found->hasRun = true;
    // While the command runs this only records it: the shell comes after the run.
    if (found->controller)
        found->controller->setInteractive(true);
    publish();
}

void TerminalController::onRunComplete(const QString& id, const CmdRunCompleteEvent& event)
{
    TerminalSession* found = session(id);
    if (!found)
        return;
    // Exit code 0 with success gives stopped, -1 also gives stopped, and 1 gives failed.
    found->exitCode = event.exitCode;
    // -1: stopped by the user, which is no failure.
    found->state
        = event.isSuccess || event.exitCode == -1 ? TerminalRunState::stopped : TerminalRunState::failed;
    publish();
}

void TerminalController::onRunError(const QString& id, const CmdRunErrorEvent& event)
{
    TerminalSession* found = session(id);
    if (!found)
        return;
    found->exitCode = event.exitCode;
    found->state = TerminalRunState::failed;
    publish();
}

void TerminalController::publish()
{
    Q_EMIT panelChanged();
    Q_EMIT statusChanged();
}

// Status refresh ----------------------------------------------------------------------------------

void TerminalController::scheduleRefresh()
{
    // Coalesces output: any number of changes within the delay lead to one refresh.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    detach(refreshLater(m_refreshGeneration));
}

QCoro::Task<> TerminalController::refreshLater(quint64 generation)
{
    QPointer<TerminalController> self(this);
    // The delay is copied so that the awaited call does not depend on a controller that may be
    // destroyed before it ends.
    const Delay delay = m_delay;
    co_await delay(kStatusRefresh);
    // A refresh that was cancelled or superseded meanwhile finds a newer generation and does
    // nothing.
    if (self && self->m_refreshGeneration == generation)
        self->refreshStatus();
}

void TerminalController::cancelRefresh()
{
    // Clearing the pending flag lets the next output schedule a new refresh.
    ++m_refreshGeneration;
    m_refreshPending = false;
}

void TerminalController::refreshStatus()
{
    // A refresh that runs now voids any that are scheduled and re-arms scheduling for later
    // output.
    cancelRefresh();
    bool changed = false;
    for (const auto& session : m_sessions) {
        if (!session->controller)
            continue;
        // Only a last line that differs from the stored one counts as a change, so unchanged
        // output emits nothing.
        const QString line = session->controller->terminal()->readLastLine();
        if (line != session->lastLine) {
            session->lastLine = line;
            changed = true;
        }
    }
    if (changed)
        Q_EMIT statusChanged();
}

// Commands ----------------------------------------------------------------------------------------

QString shellQuote(const QString& text)
{
    QString quoted = text;
    // Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<QString> plainApiUrl(const QString& text)
{
    // Accepts http or https with a host made of letters, digits and inner hyphens in dot-separated
    // labels, an optional port of up to five digits and an optional path; a query, fragment or
    // user part fails the match.
    static const QRegularExpression pattern(
        QStringLiteral("^https?://"
                       "[a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)*" // host
                       "(?::([0-9]{1,5}))?" // port
                       "(?:/[a-z0-9._~/-]*)?$"), // path
        QRegularExpression::CaseInsensitiveOption);
    const QString url = text.trimmed();
    const QRegularExpressionMatch match = pattern.match(url);
    if (!match.hasMatch())
        return std::nullopt;
    if (const QString port = match.captured(1); !port.isEmpty()) {
        const int number = port.toInt();
        if (number < 1 || number > 65535)
            return std::nullopt;
    }
    // The URL comes back trimmed.
    return url;
}

} // namespace Velmora
