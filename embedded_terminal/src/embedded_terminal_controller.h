#pragma once

#include "embedded_terminal_events.h"
#include "terminal_emulator.h"
#include "terminal_selection.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace Velmora {

class PtySession;

/// A request the terminal cannot take in its present state. The message is a finished sentence.
class TerminalStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// Runs one command at a time on a PTY and mirrors its output into an emulator model.
///
/// States: idle without a shell (not interactive), idle with a background shell (interactive),
/// and running (a command started by runCommand). A run ends by itself (its output ends and its
/// exit code arrives: `onRunComplete`), fails (`onRunError`, exit code -1), or is stopped
/// (`onRunComplete` with exit code -1). After a run an interactive terminal starts the user's
/// shell again, below the run's output.
///
/// Keys typed in the view reach the process only while the terminal is interactive; Ctrl+C with
/// text selected copies instead. Answers the emulator gives to the program's queries always reach
/// it. The PTY follows the view's size through the model's resize callback.
class EmbeddedTerminalController : public QObject {
    Q_OBJECT
public:
    /// Asks where to save: title, proposed file name and extension; none when cancelled.
    using SaveDialog = std::function<std::optional<QString>(
        const QString& title, const QString& proposedName, const QString& extension)>;

    explicit EmbeddedTerminalController(QObject* parent = nullptr);
    ~EmbeddedTerminalController() override;

    TerminalEmulator* terminal() const { return m_terminal; }
    TerminalSelection* selection() const { return m_selection; }
    PtySession* session() const { return m_session; }
    bool isRunning() const { return m_isRunning; }
    QString currentCommand() const { return m_currentCommand; }
    std::optional<QString> workingDirectory() const { return m_workingDirectory; }
    bool isInteractive() const { return m_isInteractive; }
    std::optional<QDateTime> startTime() const { return m_startTime; }
    bool isDisposed() const { return m_disposed; }

    void setInteractive(bool interactive);
    void setWorkingDirectory(const std::optional<QString>& folder);

    /// Starts `command` through the user's shell. Throws TerminalStateError while a command runs,
    /// and PtyStartError (after reporting it through `onRunError`) when the PTY cannot start.
    void runCommand(const QString& command, const QMap<QString, QString>& environment = {},
        const std::optional<QString>& workingDirectory = std::nullopt);
    /// Kills the running command and reports it complete with exit code -1.
    void stopCommand();

    void write(const QString& text);
    void resize(int columns, int rows);
    /// Clears the screen of the model (the process is not told).
    void clear();

    bool hasSelection() const;
    /// The selection's text; without a selection the whole buffer, history included.
    QString getTerminalText() const;
    void copyToClipboard() const;
    /// Asks for a file and writes getTerminalText() to it. False when cancelled or on failure.
    bool exportTerminalText();
    void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }

    /// Kills any process and stops all notifications. Runs once; the destructor calls it.
    void dispose();

    std::function<void(const CmdRunStartEvent&)> onRunStart;
    std::function<void(const CmdRunCompleteEvent&)> onRunComplete;
    std::function<void(const CmdRunErrorEvent&)> onRunError;

signals:
    /// Any of the observable fields changed.
    void changed();
    void isRunningChanged(bool running);
    void isInteractiveChanged(bool interactive);
    void workingDirectoryChanged();

private:
    void setRunning(bool running);
    void handleKeystrokes(const QByteArray& bytes);
    void attach(std::unique_ptr<PtySession> session, bool backgroundShell);
    void cleanUp();
    void onCommandOutputDone(quint64 generation);
    void finishRun(int exitCode);
    void failRun(const QString& message);
    void startBackgroundShell();
    void afterRun();
    int startColumns() const;
    int startRows() const;
    std::chrono::milliseconds elapsed() const;
    void fillEvent(EmbeddedTerminalEvent& event) const;

    TerminalEmulator* m_terminal;
    TerminalSelection* m_selection;
    PtySession* m_session = nullptr;
    QList<QMetaObject::Connection> m_subscription;
    quint64 m_generation = 0;
    bool m_isRunning = false;
    QString m_currentCommand;
    std::optional<QString> m_workingDirectory;
    bool m_isInteractive = true;
    std::optional<QDateTime> m_startTime;
    bool m_disposed = false;
    SaveDialog m_saveDialog;
};

} // namespace Velmora
