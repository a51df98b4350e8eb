#pragma once

#include "controllers/run_session.h"
#include "core/delay.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Velmora {

class EmbeddedTerminalController;
struct CmdRunStartEvent;
struct CmdRunCompleteEvent;
struct CmdRunErrorEvent;

/// What a session runs: a command for the user's shell, in a folder.
struct RunSpec {
    QString command;
    QString workingDirectory;
    QMap<QString, QString> environment; // always empty in the studio
};

enum class TerminalRunState { idle, starting, running, stopped, failed };

/// One named terminal of the studio ("ui" for the app, "api" for the API) with its own
/// embedded terminal. The controller changes the fields; screens only read them.
struct TerminalSession {
    QString id;
    QString title; // set at creation, never changed
    /// Owned by the TerminalController; disposed (its process killed) when the session closes.
    EmbeddedTerminalController* controller = nullptr;
    QString workingDirectory;
    std::optional<QString> command; // the last run's
    QMap<QString, QString> environment;
    TerminalRunState state = TerminalRunState::idle;
    std::optional<int> exitCode;
    /// From the first start of a command on, the terminal is interactive.
    bool hasRun = false;
    /// The last line with text of the output, "" while there is none.
    QString lastLine;
};

/// The studio's terminal sessions. There is one controller for the whole studio, made at
/// start-up, so sessions outlive a workspace and keep running when another project opens.
///
/// `run` creates a session (or reuses the one with that id), waits one frame so the panel can
/// build its terminal at the real size, stops what ran there and starts the command. The
/// session's terminal reports its runs back (onRunStart, onRunComplete, onRunError), which move
/// the session's state: idle, starting, running, then stopped (success or stopped by the user)
/// or failed (another exit code, or a start that failed).
///
/// Screens listen to two signals: `panelChanged` (the terminal panel) and `statusChanged` (run
/// buttons and status texts). Output changes the sessions' `lastLine`s; those are recomputed at
/// most once every 150 ms and published only when one changed.
class TerminalController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kStatusRefresh { 150 };
    explicit TerminalController(QObject* parent = nullptr);
    ~TerminalController() override;

    /// Nothing to do at start-up.
    void onInit() { }
    /// Cancels the pending status refresh and closes every session.
    void onClose();

    /// The wait behind the status refresh (tests pass one they control).
    void setDelay(Delay delay) { m_delay = std::move(delay); }
    /// How `run` waits for the panel's next frame (tests may replace it).
    void setFrameWait(std::function<QCoro::Task<>()> wait) { m_frameWait = std::move(wait); }

    const std::vector<std::unique_ptr<TerminalSession>>& sessions() const { return m_sessions; }
    int sessionCount() const { return int(m_sessions.size()); }
    /// The stored index, clamped to the list (0 when it is empty).
    int activeIndex() const;
    /// The session at activeIndex; none when there are no sessions.
    TerminalSession* activeSession() const;
    /// The session with this id, or none.
    TerminalSession* session(const QString& id) const;
    TerminalSession* session(RunSession which) const { return session(enumName(which)); }
    /// The session exists and is starting or running.
    bool isSessionBusy(const QString& id) const;
    bool isSessionBusy(RunSession which) const { return isSessionBusy(enumName(which)); }

    /// Runs the command in the session `id`, made with `title` when it does not exist yet.
    /// A command running there is stopped first. Throws when the command cannot start (the
    /// session is then failed).
    QCoro::Task<> run(QString id, RunSpec spec, QString title);
    QCoro::Task<> run(RunSession which, RunSpec spec, QString title)
    {
        return run(enumName(which), std::move(spec), std::move(title));
    }
    /// Stops the session's running command.
    void stop(const QString& id);
    void stop(RunSession which) { stop(enumName(which)); }
    /// Runs the session's last command again, stopping it first when it runs. Does nothing for a
    /// session that never ran a command. A start that fails leaves the session failed.
    void restart(const QString& id);
    void restart(RunSession which) { restart(enumName(which)); }
    /// Clears the session's screen (the process is not told).
    void clear(const QString& id);
    /// Removes the session; its process is killed.
    void closeSession(const QString& id);
    void closeAll();
    void setActive(int index);
    void setActiveId(const QString& id);
    void setActiveId(RunSession which) { setActiveId(enumName(which)); }
    /// Hot reload: writes "r" into the app's terminal while it starts or runs. False otherwise.
    bool send();

    // What the session's terminal reports.
    void onRunStart(const QString& id, const CmdRunStartEvent& event);
    void onRunComplete(const QString& id, const CmdRunCompleteEvent& event);
    void onRunError(const QString& id, const CmdRunErrorEvent& event);

    /// Whether a status refresh is waiting to run.
    bool refreshPending() const { return m_refreshPending; }
    /// Recomputes every session's lastLine now; publishes the status when one changed.
    void refreshStatus();

Q_SIGNALS:
    /// Sessions, their states or the active one changed ("TERMINAL_PANEL").
    void panelChanged();
    /// Run states or last lines changed ("TERMINAL_STATUS").
    void statusChanged();

private:
    TerminalSession* createSession(const QString& id, const QString& title, const QString& workingDirectory);
    int indexOf(const QString& id) const;
    /// Gives the session's terminal what the panel gives it: the run callbacks, interactivity
    /// once a command has run, and the working folder.
    void syncTerminal(TerminalSession& session);
    void startCommand(TerminalSession& session, const QString& command);
    void dispose(TerminalSession& session);
    void publish();
    void scheduleRefresh();
    QCoro::Task<> refreshLater(quint64 generation);
    void cancelRefresh();

    std::vector<std::unique_ptr<TerminalSession>> m_sessions;
    int m_activeIndex = 0;
    Delay m_delay = realDelay();
    std::function<QCoro::Task<>()> m_frameWait;
    bool m_refreshPending = false;
    quint64 m_refreshGeneration = 0;
};

/// The text a shell reads as exactly `text`: single-quoted, with any single quote written as
/// '\''.
QString shellQuote(const QString& text);

/// An API address that may go into a command: "http" or "https", a host of letters, digits,
/// dots and dashes, an optional port and an optional path of plain characters. Anything else
/// (spaces, quotes, `$`, `;`, a query, user info) gives none.
std::optional<QString> plainApiUrl(const QString& text);

} // namespace Velmora
