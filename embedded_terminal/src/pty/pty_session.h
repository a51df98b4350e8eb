#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace Velmora {

namespace Internal {
class PtyProcess;
}

/// A process that could not be started on a pseudo-terminal. The message is a finished sentence.
class PtyStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What to start on a new pseudo-terminal. A command that is missing or blank gives an
/// interactive shell; any other command runs through the user's shell with "-c".
struct PtyStartOptions {
    std::optional<QString> command;
    std::optional<QString> workingDirectory;
    /// Laid over the environment last.
    QMap<QString, QString> environment;
    int columns = 80;
    int rows = 25;
};

/// What a backend runs: the program, its arguments, the child's whole environment ("NAME=value"
/// entries), its working folder and the terminal size.
struct PtyLaunch {
    QString program;
    QStringList arguments;
    std::optional<QString> workingDirectory;
    QStringList environment;
    int columns = 80;
    int rows = 25;
};

/// One process running on a pseudo-terminal.
///
/// Output arrives on the event loop as `output` chunks, then `outputDone` once the terminal is
/// closed on the process side (an `outputError` may come first); together they are the output
/// stream, closed for good by dispose(). `exited` reports the exit code (a process ended by a
/// signal reports 128 plus the signal's number, as shells do).
class PtySession : public QObject {
    Q_OBJECT
public:
    ~PtySession() override;

    /// Encodes the text as UTF-8 and writes it to the terminal.
    virtual void write(const QString& text);
    virtual void writeBytes(QByteArrayView bytes) = 0;
    /// Columns first, then rows.
    virtual void resize(int columns, int rows) = 0;
    virtual void kill() = 0;
    /// The exit code, once the process has ended.
    QFuture<int> waitForExit() const;
    std::optional<int> exitCode() const;
    /// Stops forwarding output, closes the output stream, then kills the process.
    virtual void dispose() = 0;

    bool isOutputClosed() const { return m_outputClosed; }

signals:
    void output(const QByteArray& chunk);
    void outputError(const QString& message);
    void outputDone();
    void exited(int exitCode);

protected:
    PtySession(std::unique_ptr<Internal::PtyProcess> process, QObject* parent = nullptr);

    Internal::PtyProcess* process() const { return m_process.get(); }
    /// Forwards the process's output to this session's stream while the stream is open.
    void subscribe();
    void cancelSubscription();
    void closeOutput();

private:
    std::unique_ptr<Internal::PtyProcess> m_process;
    QList<QMetaObject::Connection> m_subscription;
    bool m_outputClosed = false;
};

/// The user's shell: SHELL, else the shell of the user's account, else the system's shell.
QString userShell();
/// The shell's arguments for a command: "-c" and the command, or none for a blank command.
QStringList shellArguments(const std::optional<QString>& command);

} // namespace Velmora
