/*
 * Runs the user's shell on a pseudo-terminal through PtyProcess and passes writes, resizes and
 * signals on to it. launchFor() builds the launch: the studio's environment with the options'
 * entries overriding variables of the same name, the program from userShell() and its arguments
 * from shellArguments(). dispose() stops listening, closes the output and then sends SIGTERM.
 */
#include "pty/default_pty_session.h"

#include "pty/pty_process.h"

#include <QProcessEnvironment>

#include <csignal>

namespace Velmora {

DefaultPtySession::DefaultPtySession(std::unique_ptr<Internal::PtyProcess> process)
    : PtySession(std::move(process))
{
    subscribe();
}

PtyLaunch DefaultPtySession::launchFor(const PtyStartOptions& options)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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

std::unique_ptr<DefaultPtySession> DefaultPtySession::start(const PtyStartOptions& options)
{
    return std::unique_ptr<DefaultPtySession>(
        new DefaultPtySession(Internal::PtyProcess::start(launchFor(options))));
}

void DefaultPtySession::writeBytes(QByteArrayView bytes)
{
    process()->write(bytes);
}

void DefaultPtySession::resize(int columns, int rows)
{
    process()->resize(columns, rows);
}

void DefaultPtySession::kill()
{
    // The process is not waited for; once an exit is recorded, PtyProcess::signal() sends nothing.
    process()->signal(SIGTERM);
}

void DefaultPtySession::dispose()
{
    cancelSubscription();
    closeOutput();
    kill();
}

} // namespace Velmora
