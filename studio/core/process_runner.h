#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace Velmora {

/// Stops the runs started with it: stop() kills each one still running (with everything it
/// started, when it runs in a session of its own) and refuses to start more. Its owner keeps it;
/// the runs only hold a guarded pointer.
class ProcessStopper : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void stop();
    bool isStopped() const { return m_stopped; }

Q_SIGNALS:
    void stopRequested();

private:
    bool m_stopped = false;
};

struct ProcessOptions {
    QString workingDirectory;
    /// Laid over the tool environment (which already carries the login shell's PATH).
    QMap<QString, QString> environment;
    /// Written to standard input, which is then closed. Standard input is always closed.
    QByteArray input;
    bool mergeChannels = false;
    bool discardStandardError = false;
    /// Killed (SIGKILL, with its process group) when it runs longer. None: no limit.
    std::optional<std::chrono::milliseconds> timeout;
    /// Started in a session of its own, so it has no controlling terminal and can be killed
    /// with everything it started.
    bool newSession = false;
    /// Stops the run early; the result then says `stopped`.
    QPointer<ProcessStopper> stopper;
};

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    bool stopped = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorString;

    bool succeeded() const { return started && !timedOut && !stopped && !crashed && exitCode == 0; }
};

/// Runs a tool non-interactively with the tool environment and collects its output. A bare
/// program name is looked up on the tool environment's PATH. Never throws: a program that
/// cannot start gives started == false.
QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments, ProcessOptions options = {});

} // namespace Velmora
