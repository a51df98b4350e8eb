#pragma once

#include "pty/pty_session.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace Velmora::Internal {

/// A child process on a new pseudo-terminal (forkpty): the handle the PTY sessions wrap.
///
/// The master side is non-blocking and read on the event loop, in batches, so a flood of output
/// neither blocks the loop nor reaches listeners one small read at a time. Reading the master
/// fails with EIO once no process holds the terminal any more: that is the end of the output.
/// The exit is watched separately (a pidfd on Linux, else a short poll) and the child is reaped.
class PtyProcess : public QObject {
    Q_OBJECT
public:
    using Launch = PtyLaunch;

    /// Starts the process. Throws PtyStartError when the program cannot be found or run, or the
    /// working folder cannot be entered.
    static std::unique_ptr<PtyProcess> start(const Launch& launch);
    ~PtyProcess() override;

    qint64 pid() const { return m_pid; }
    /// Writes everything, queueing what the terminal cannot take yet. False on a write error.
    bool write(QByteArrayView bytes);
    bool resize(int columns, int rows);
    /// Sends the signal to the child alone. False once the child has been reaped.
    bool signal(int signalNumber);

    bool hasExited() const { return m_exitCode.has_value(); }
    std::optional<int> exitCode() const { return m_exitCode; }
    QFuture<int> exitFuture() const { return m_exitFuture; }

signals:
    void output(const QByteArray& chunk);
    void outputError(const QString& message);
    void outputDone();
    void exited(int exitCode);

private:
    PtyProcess(int master, qint64 pid);
    void readAvailable();
    void flushPendingWrites();
    void endOutput();
    void checkExit();
    void watchExit();

    int m_master = -1;
    qint64 m_pid = -1;
    int m_pidFd = -1;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer* m_exitPoll = nullptr;
    QByteArray m_pendingWrite;
    bool m_outputEnded = false;
    std::optional<int> m_exitCode;
    std::shared_ptr<QPromise<int>> m_exitPromise;
    QFuture<int> m_exitFuture;
};

} // namespace Velmora::Internal
