/*
 * Drives one PTY session at a time and mirrors its output into the emulator model, switching
 * between a background shell and a command run. runCommand() replaces any shell with a command
 * session. Its end arrives through attach()'s connections as outputDone followed by an exit code,
 * leading to finishRun(); failures go through failRun(), and stopCommand() ends a run early. Each
 * of these calls cleanUp() first, which disconnects the session and raises m_generation so signals
 * from a replaced session are ignored, then afterRun() restarts the shell when interactive.
 */
#include "embedded_terminal_controller.h"

#include "pty/pty_factory.h"
#include "terminal_save_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSaveFile>

namespace Velmora {

namespace {

// Written into the model before each run, when the shell is dropped and on clear(), so earlier
// output does not mix with the next.
const QByteArray kClearScreen = QByteArrayLiteral("\x1b[2J\x1b[H");

} // namespace

EmbeddedTerminalController::EmbeddedTerminalController(QObject* parent)
    : QObject(parent)
    , m_terminal(new TerminalEmulator(TerminalEmulator::kDefaultHistoryLines, this))
    , m_selection(new TerminalSelection(this))
    , m_saveDialog(&askForSaveFile)
{
    // Bytes the view produces from keys go through handleKeystrokes(), which may turn a Ctrl+C
    // into a copy.
    m_terminal->onOutput = [this](const QByteArray& bytes) { handleKeystrokes(bytes); };
    // Answers to the program's own queries (cursor position, device attributes) are not keys:
    // the program waits for them, so they go to it whether or not the user may type.
    m_terminal->onReply = [this](const QByteArray& bytes) {
        if (m_session)
            m_session->writeBytes(bytes);
    };
    // Size changes of the model reach the current session, if any.
    m_terminal->onResize = [this](int columns, int rows) { resize(columns, rows); };
}

EmbeddedTerminalController::~EmbeddedTerminalController()
{
    dispose();
}

void EmbeddedTerminalController::setRunning(bool running)
{
    // No signals are emitted when the value does not change.
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged(running);
    emit changed();
}

void EmbeddedTerminalController::setInteractive(bool interactive)
{
    if (m_isInteractive == interactive)
        return;
    m_isInteractive = interactive;
    emit isInteractiveChanged(interactive);
    emit changed();
    // A running command keeps its session; the new mode takes effect when afterRun() runs after
    // it.
    if (m_disposed || m_isRunning)
        return;
    if (interactive) {
        startBackgroundShell();
    } else {
        cleanUp();
        m_terminal->write(kClearScreen);
    }
}

void EmbeddedTerminalController::setWorkingDirectory(const std::optional<QString>& folder)
{
    if (m_workingDirectory == folder)
        return;
    m_workingDirectory = folder;
    emit workingDirectoryChanged();
    emit changed();
    // startBackgroundShell() drops the old shell first, so the shell restarts in the new folder.
    // During a run, the folder is only used by the shell started after it.
    if (!m_disposed && m_isInteractive && !m_isRunning)
        startBackgroundShell();
}

int EmbeddedTerminalController::startColumns() const
{
    // Before the view has a size, the PTY starts at 80 columns by 25 rows.
    return m_terminal->viewWidth() > 0 ? m_terminal->viewWidth() : 80;
}

int EmbeddedTerminalController::startRows() const
{
    return m_terminal->viewHeight() >= 1 ? m_terminal->viewHeight() : 25;
}

void EmbeddedTerminalController::fillEvent(EmbeddedTerminalEvent& event) const
{
    event.command = m_currentCommand;
    event.workingDirectory = m_workingDirectory;
    // Without a recorded start time, the current time is used.
    event.startTime = m_startTime.value_or(QDateTime::currentDateTime());
}

std::chrono::milliseconds EmbeddedTerminalController::elapsed() const
{
    const QDateTime start = m_startTime.value_or(QDateTime::currentDateTime());
    // With no start time this comes out as about zero.
    return std::chrono::milliseconds(start.msecsTo(QDateTime::currentDateTime()));
}

void EmbeddedTerminalController::runCommand(const QString& command, const QMap<QString, QString>& environment,
    const std::optional<QString>& workingDirectory)
{
    // Both checks come before any state changes, so a refused call leaves the terminal as it was.
    if (m_disposed)
        throw TerminalStateError("This terminal session has been closed.");
    if (m_isRunning)
        throw TerminalStateError("A command is already running in this terminal session.");

    // Drops the background shell; the command's session takes its place.
    cleanUp();
    m_currentCommand = command;
    m_startTime = QDateTime::currentDateTime();
    setRunning(true);
    if (onRunStart) {
        CmdRunStartEvent event;
        event.command = command;
        // The start event carries the folder given here, while later events of the run carry
        // m_workingDirectory through fillEvent().
        event.workingDirectory = workingDirectory;
        event.startTime = *m_startTime;
        onRunStart(event);
    }
    m_terminal->write(kClearScreen);

    try {
        // On a start failure, failRun() reports onRunError and marks the run over (which may
        // restart the shell), and the exception is then rethrown to the caller.
        attach(PtyFactory::start(startColumns(), startRows(), workingDirectory, command, environment), false);
    } catch (const std::exception& error) {
        failRun(QString::fromUtf8(error.what()));
        throw;
    }
}

void EmbeddedTerminalController::stopCommand()
{
    if (!m_isRunning)
        return;
    // The subscription goes first, so the dying process cannot complete the run a second time.
    cleanUp();
    setRunning(false);
    if (onRunComplete) {
        CmdRunCompleteEvent event;
        fillEvent(event);
        // An exit code of -1 marks a run that was stopped rather than one that ended.
        event.exitCode = -1;
        event.duration = elapsed();
        event.isSuccess = false;
        onRunComplete(event);
    }
    afterRun();
}

void EmbeddedTerminalController::attach(std::unique_ptr<PtySession> session, bool backgroundShell)
{
    // The session becomes a QObject child of the controller; cleanUp() deletes it later.
    m_session = session.release();
    m_session->setParent(this);
    // Each attach gets a new generation, which the handlers capture; they act only while it is
    // still current, so late signals from a session that cleanUp() replaced do nothing.
    const quint64 generation = ++m_generation;
    m_subscription = {
        connect(m_session, &PtySession::output, this,
            [this](const QByteArray& chunk) { m_terminal->write(chunk); }),
        connect(m_session, &PtySession::outputError, this,
            [this, generation, backgroundShell](const QString& message) {
                // Output errors of the background shell are ignored; during a run they fail it.
                if (generation == m_generation && !backgroundShell)
                    failRun(message);
            }),
        connect(m_session, &PtySession::outputDone, this,
            [this, generation, backgroundShell] {
                if (generation != m_generation)
                    return;
                if (!backgroundShell) {
                    onCommandOutputDone(generation);
                } else if (!m_isRunning && m_session) {
                    // The user left the shell (exit): it stays closed.
                    cleanUp();
                }
            }),
    };
}

void EmbeddedTerminalController::cleanUp()
{
    // Disconnecting before dispose() keeps signals the dying session still emits from reaching the
    // controller.
    for (const QMetaObject::Connection& connection : std::as_const(m_subscription))
        disconnect(connection);
    m_subscription.clear();
    ++m_generation;
    if (PtySession* session = std::exchange(m_session, nullptr)) {
        try {
            // Errors while disposing are ignored. Deletion is deferred because cleanUp() can run
            // inside a signal of this very session (outputDone leading to finishRun()).
            session->dispose();
        } catch (...) { }
        session->deleteLater();
    }
}

void EmbeddedTerminalController::onCommandOutputDone(quint64 generation)
{
    // The run may already have been stopped or failed.
    if (!m_isRunning)
        return;
    // With no session left, the run counts as ended with exit code 0.
    if (!m_session) {
        finishRun(0);
        return;
    }
    // The exit code may already be known when the output ends; otherwise the exited signal is
    // awaited, joined to the subscription so cleanUp() drops it too.
    if (const std::optional<int> code = m_session->exitCode()) {
        finishRun(*code);
        return;
    }
    m_subscription.append(connect(m_session, &PtySession::exited, this, [this, generation](int code) {
        if (generation == m_generation && m_isRunning)
            finishRun(code);
    }));
}

void EmbeddedTerminalController::finishRun(int exitCode)
{
    cleanUp();
    setRunning(false);
    if (onRunComplete) {
        CmdRunCompleteEvent event;
        fillEvent(event);
        event.exitCode = exitCode;
        event.duration = elapsed();
        // Only exit code 0 counts as success.
        event.isSuccess = exitCode == 0;
        onRunComplete(event);
    }
    afterRun();
}

void EmbeddedTerminalController::failRun(const QString& message)
{
    // A second error, or one after a stop, reports nothing.
    if (!m_isRunning)
        return;
    cleanUp();
    setRunning(false);
    if (onRunError) {
        CmdRunErrorEvent event;
        fillEvent(event);
        event.errorMessage = message;
        event.exitCode = -1;
        event.duration = elapsed();
        onRunError(event);
    }
    afterRun();
}

void EmbeddedTerminalController::afterRun()
{
    // A listener may have started the next run already.
    if (m_isInteractive && !m_isRunning && !m_disposed)
        startBackgroundShell();
}

void EmbeddedTerminalController::startBackgroundShell()
{
    cleanUp();
    try {
        // The background shell gets no command and no extra environment; if it cannot start, the
        // exception is swallowed.
        attach(PtyFactory::start(startColumns(), startRows(), m_workingDirectory), true);
    } catch (...) {
        // Without a shell the terminal simply stays idle.
    }
}

void EmbeddedTerminalController::handleKeystrokes(const QByteArray& bytes)
{
    // A lone Ctrl+C byte with text selected copies the selection and is not sent to the process.
    if (bytes.size() == 1 && bytes.at(0) == '\x03' && hasSelection()) {
        copyToClipboard();
        return;
    }
    // Outside interactive mode typed bytes are dropped; write() below does not check the mode.
    if (m_isInteractive && m_session)
        m_session->writeBytes(bytes);
}

void EmbeddedTerminalController::write(const QString& text)
{
    if (m_session)
        m_session->write(text);
}

void EmbeddedTerminalController::resize(int columns, int rows)
{
    if (m_session)
        m_session->resize(columns, rows);
}

void EmbeddedTerminalController::clear()
{
    m_terminal->write(kClearScreen);
}

bool EmbeddedTerminalController::hasSelection() const
{
    const std::optional<TerminalRange> range = m_selection->range();
    // A selection whose text is empty counts as no selection.
    return range && !m_terminal->text(*range).isEmpty();
}

QString EmbeddedTerminalController::getTerminalText() const
{
    if (const std::optional<TerminalRange> range = m_selection->range())
        return m_terminal->text(*range);
    return m_terminal->bufferText();
}

void EmbeddedTerminalController::copyToClipboard() const
{
    QGuiApplication::clipboard()->setText(getTerminalText());
}

bool EmbeddedTerminalController::exportTerminalText()
{
    try {
        const QString text = getTerminalText();
        // Without a dialog installed, the export is treated as cancelled.
        const std::optional<QString> path = m_saveDialog
            ? m_saveDialog(QStringLiteral("Export Terminal Output"), QStringLiteral("terminal_export.txt"),
                QStringLiteral("txt"))
            : std::nullopt;
        if (!path || path->isEmpty())
            return false;
        // QSaveFile replaces the target only on commit(), so a failed write leaves any existing
        // file as it was.
        QSaveFile file(*path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QByteArray bytes = text.toUtf8();
        if (file.write(bytes) != bytes.size())
            return false;
        return file.commit();
    } catch (...) {
        return false;
    }
}

void EmbeddedTerminalController::dispose()
{
    if (m_disposed)
        return;
    // Set before cleanUp() so that no setter or afterRun() starts a shell again.
    m_disposed = true;
    cleanUp();
    onRunStart = {};
    onRunComplete = {};
    onRunError = {};
    // From here on the object emits no Qt signals at all.
    blockSignals(true);
}

} // namespace Velmora
