/*
 * Runs an external tool as a coroutine and reports every outcome in a ProcessResult instead of
 * throwing. runProcess builds the environment through ToolEnvironment, resolves a bare program
 * name on that environment's PATH, and starts the process. It then wires an optional
 * ProcessStopper, whose stopRequested signal kills the run, writes standard input and waits, with
 * an optional timeout. killRun is shared by the stopper, the start-up stop check and the timeout,
 * and takes the whole process group with it when the child runs in a session of its own.
 */
#include "core/process_runner.h"

#include "core/tool_environment.h"

#include <QProcess>
#include <QStandardPaths>
#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

#include <csignal>
#include <unistd.h>

namespace Velmora {

void ProcessStopper::stop()
{
    // Repeated calls emit stopRequested only once.
    if (m_stopped)
        return;
    m_stopped = true;
    Q_EMIT stopRequested();
}

namespace {
void killRun(QProcess& process, bool ownSession)
{
    const qint64 pid = process.processId();
    if (ownSession && pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.kill();
}
} // namespace

QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments, ProcessOptions options)
{
    ProcessResult result;
    const QProcessEnvironment environment
        = ToolEnvironment::layered(QProcessEnvironment::systemEnvironment(), options.environment);
    // QProcess looks a bare name up on the studio's own PATH; tools must be found on theirs.
    if (!program.contains(QLatin1Char('/'))) {
        // PATH is split on ':' with empty entries dropped, so "/usr/bin::/opt/bin" searches only
        // /usr/bin and /opt/bin.
        const QStringList dirs = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        const QString found = QStandardPaths::findExecutable(program, dirs);
        if (found.isEmpty()) {
            result.errorString = QStringLiteral("%1 was not found on the PATH.").arg(program);
            co_return result;
        }
        program = found;
    }
    // A stopper that is already stopped means no process is created at all, and started stays
    // false.
    if (options.stopper && options.stopper->isStopped()) {
        result.stopped = true;
        result.errorString = QStringLiteral("Stopped before it started.");
        co_return result;
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    process.setProcessChannelMode(
        options.mergeChannels ? QProcess::MergedChannels : QProcess::SeparateChannels);
    if (options.discardStandardError && !options.mergeChannels)
        process.setStandardErrorFile(QProcess::nullDevice());
    if (options.newSession)
        process.setChildProcessModifier([] { ::setsid(); });

    // Starting ends in either Running or NotRunning (a program that cannot be executed).
    process.start(program, arguments);
    // Waits on stateChanged until start-up has settled one way or the other.
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged);
    if (process.state() != QProcess::Running) {
        result.errorString = process.errorString();
        co_return result;
    }
    auto coProcess = qCoro(process);
    result.started = true;
    if (options.stopper) {
        // The connection's context is the local process, so it is dropped when the process is
        // destroyed at the end of the coroutine; the captured references to process and result are
        // used only while both exist.
        QObject::connect(options.stopper.data(), &ProcessStopper::stopRequested, &process,
            [&process, &result, ownSession = options.newSession] {
                result.stopped = true;
                killRun(process, ownSession);
            });
        // A stop asked for while the process was starting.
        if (options.stopper->isStopped()) {
            result.stopped = true;
            killRun(process, options.newSession);
        }
    }
    if (!options.input.isEmpty())
        process.write(options.input);
    // Standard input is closed even when no input was given, so a tool that reads it sees end of
    // file instead of waiting.
    process.closeWriteChannel();

    // With no timeout set, -1 ms is passed, the value QProcess uses for waiting without a limit.
    const auto limit = options.timeout.value_or(std::chrono::milliseconds(-1));
    if (!co_await coProcess.waitForFinished(limit)) {
        result.timedOut = true;
        killRun(process, options.newSession);
        // After the kill, up to five more seconds are allowed for the process to end before its
        // exit status and output are read.
        co_await coProcess.waitForFinished(std::chrono::seconds(5));
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // errorString is filled only for abnormal ends; a plain non-zero exit code leaves it empty.
    if (result.crashed || result.timedOut || result.stopped)
        result.errorString = process.errorString();
    co_return result;
}

} // namespace Velmora
