#include "pty/tol_pty_session.h"

#include "pty/pty_process.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <csignal>
#include <functional>

namespace Velmora {

namespace {

std::chrono::milliseconds& escalationDelay()
{
    static std::chrono::milliseconds delay = TolPtySession::kDefaultKillEscalation;
    return delay;
}

QString& killCommand()
{
    static QString program = QStringLiteral("kill");
    return program;
}

// Runs the system `kill` and reports whether it exited with 0. The process belongs to no
// session, so the group still gets its signals after the session is gone; it deletes itself.
void runKill(const QStringList& arguments, std::function<void(bool)> done)
{
    auto* process = new QProcess();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(
        process, &QProcess::finished, process, [process, done](int exitCode, QProcess::ExitStatus status) {
            process->deleteLater();
            if (done)
                done(status == QProcess::NormalExit && exitCode == 0);
        });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            process->deleteLater();
            if (done)
                done(false);
        });
    process->start(killCommand(), arguments);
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
    m_killed = true;
    if (!m_pid)
        return;
    const QString group = QStringLiteral("-%1").arg(*m_pid);
    const QPointer<Internal::PtyProcess> child(process());
    const QStringList terminate { QStringLiteral("-TERM"), QStringLiteral("--"), group };
    runKill(terminate, [group, child](bool signalled) {
        if (!signalled) {
            // Only while the child is still ours: a reaped pid may already belong to another process.
            if (child)
                child->signal(SIGTERM);
            return;
        }
        QTimer::singleShot(escalationDelay(), QCoreApplication::instance(), [group] {
            const QStringList forceKill { QStringLiteral("-KILL"), QStringLiteral("--"), group };
            runKill(forceKill, {});
        });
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
