/*
 * Builds the studio backend's launch and ends a session's whole process group with the system kill
 * command, run through QProcess. The delay, the kill program and the PendingKills record live in
 * function-local statics owned by no session, so a group's SIGKILL still follows after its session
 * is destroyed. A post routine, registered on the first kill, waits for running kill commands and
 * hands the remaining escalations to a detached shell when the application shuts down.
 */
#include "pty/tol_pty_session.h"

#include "pty/pty_process.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTimer>

#include <csignal>
#include <functional>

namespace Velmora {

namespace {

std::chrono::milliseconds& escalationDelay()
{
    // Shared by all sessions; escalateLater() and finishAtExit() read it when they run, so a
    // change reaches escalations not yet scheduled.
    static std::chrono::milliseconds delay = TolPtySession::kDefaultKillEscalation;
    return delay;
}

QString& killCommand()
{
    static QString program = QStringLiteral("kill");
    return program;
}

// The kill commands still running and the groups still waiting for their SIGKILL. They belong
// to no session, so a group gets its signals even after its session is gone.
struct PendingKills {
    QList<QProcess*> processes;
    // Group arguments such as "-1234"; a timer sends SIGKILL only if its group is still in this
    // set when it fires.
    QSet<QString> escalations;
};

PendingKills& pending()
{
    static PendingKills kills;
    return kills;
}

void finishAtExit();

void registerExitHook()
{
    // The lambda runs once per program, so finishAtExit is added to the post routines one time
    // however many kills run.
    static const bool registered = [] {
        qAddPostRoutine(&finishAtExit);
        return true;
    }();
    Q_UNUSED(registered);
}

// Runs the system `kill` and reports whether it exited with 0.
void runKill(const QStringList& arguments, std::function<void(bool)> done)
{
    registerExitHook();
    auto* process = new QProcess();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(QProcess::nullDevice());
    pending().processes.append(process);
    auto finish = [process, done](bool signalled) {
        pending().processes.removeOne(process);
        process->deleteLater();
        if (done)
            done(signalled);
    };
    QObject::connect(
        process, &QProcess::finished, process, [finish](int exitCode, QProcess::ExitStatus status) {
            finish(status == QProcess::NormalExit && exitCode == 0);
        });
    // A start failure emits errorOccurred with FailedToStart and no finished; other errors such as
    // a crash are followed by finished, so reacting to FailedToStart alone keeps finish to one
    // call.
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    process->start(killCommand(), arguments);
}

void escalateLater(const QString& group)
{
    pending().escalations.insert(group);
    // The application object is the timer's context, not the session, so the timer survives the
    // session.
    QTimer::singleShot(escalationDelay(), QCoreApplication::instance(), [group] {
        // remove() is false when finishAtExit already took the group or an earlier timer for the
        // same group already fired, and then nothing more is sent.
        if (!pending().escalations.remove(group))
            return;
        const QStringList forceKill { QStringLiteral("-KILL"), QStringLiteral("--"), group };
        runKill(forceKill, {});
    });
}

// When the application ends, no event loop runs again: the kill commands are waited for, and the
// groups still due a SIGKILL get it from a detached shell after the same delay.
void finishAtExit()
{
    const QList<QProcess*> processes = pending().processes;
    for (QProcess* process : processes) {
        // No event loop will deliver finished any more, so each command gets up to 2 s and is
        // removed and deleted here.
        process->waitForFinished(2000);
        pending().processes.removeOne(process);
        delete process;
    }
    // With the default 3000 ms, seconds is 3, and a group "-1234" gives the script "sleep 3; "$0"
    // -KILL -- -1234".
    const double seconds = double(escalationDelay().count()) / 1000.0;
    for (const QString& group : std::as_const(pending().escalations)) {
        const QString script
            = QStringLiteral("sleep %1; \"$0\" -KILL -- %2 2>/dev/null").arg(seconds).arg(group);
        // The kill program is passed as $0 instead of being written into the script text, so the
        // shell does not parse it as script.
        QProcess::startDetached(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script, killCommand() });
    }
    pending().escalations.clear();
}

} // namespace

TolPtySession::TolPtySession(std::unique_ptr<Internal::PtyProcess> process)
    : PtySession(std::move(process))
{
    if (const qint64 pid = this->process()->pid(); pid > 0)
        m_pid = pid;
    subscribe();
}

PtyLaunch TolPtySession::launchFor(
    const PtyStartOptions& options, const std::optional<QMap<QString, QString>>& pathOverlay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (pathOverlay) {
        for (auto it = pathOverlay->cbegin(); it != pathOverlay->cend(); ++it)
            environment.insert(it.key(), it.value());
    }
    // TERM comes after the PATH overlay and before options.environment, so an overlay's TERM is
    // replaced and a caller's TERM wins.
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    for (auto it = options.environment.cbegin(); it != options.environment.cend(); ++it)
        environment.insert(it.key(), it.value());

    PtyLaunch launch;
    launch.program = userShell();
    launch.arguments = shellArguments(options.command);
    launch.workingDirectory = options.workingDirectory;
    launch.environment = environment.toStringList();
    launch.columns = options.columns;
    launch.rows = options.rows;
    return launch;
}

std::unique_ptr<TolPtySession> TolPtySession::start(
    const PtyStartOptions& options, const std::optional<QMap<QString, QString>>& pathOverlay)
{
    return std::unique_ptr<TolPtySession>(
        new TolPtySession(Internal::PtyProcess::start(launchFor(options, pathOverlay))));
}

void TolPtySession::writeBytes(QByteArrayView bytes)
{
    if (!m_killed)
        process()->write(bytes);
}

void TolPtySession::resize(int columns, int rows)
{
    if (!m_killed)
        process()->resize(columns, rows);
}

void TolPtySession::kill()
{
    if (m_killed)
        return;
    // Set before the command runs, so a second kill() returns here even while the first is still
    // in flight.
    m_killed = true;
    if (!m_pid)
        return;
    // The leading minus makes kill address the process group: pid 1234 gives "-1234", and "--"
    // keeps that from being read as an option.
    const QString group = QStringLiteral("-%1").arg(*m_pid);
    // The callback runs after kill() returns, when the process may already have been destroyed
    // with the session; the QPointer then reads null.
    const QPointer<Internal::PtyProcess> child(process());
    const QStringList terminate { QStringLiteral("-TERM"), QStringLiteral("--"), group };
    runKill(terminate, [group, child](bool signalled) {
        if (!signalled) {
            // Only while the child is still ours: a reaped pid may already belong to another process.
            if (child)
                child->signal(SIGTERM);
            return;
        }
        // Only a delivered group SIGTERM leads to SIGKILL; the fallback to the child alone never
        // escalates.
        escalateLater(group);
    });
}

void TolPtySession::dispose()
{
    cancelSubscription();
    closeOutput();
    kill();
}

void TolPtySession::setKillEscalationDelay(std::chrono::milliseconds delay)
{
    escalationDelay() = delay;
}
std::chrono::milliseconds TolPtySession::killEscalationDelay()
{
    return escalationDelay();
}
void TolPtySession::setKillProgram(const QString& program)
{
    killCommand() = program;
}
QString TolPtySession::killProgram()
{
    return killCommand();
}

} // namespace Velmora
