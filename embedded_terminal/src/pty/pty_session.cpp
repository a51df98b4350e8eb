/*
 * Holds the parts every PTY backend shares: the session owns the PtyProcess, forwards its exit
 * code from construction on, and forwards output only once a subclass calls subscribe(). Forwarded
 * chunks and errors pass only while m_outputClosed is false, so after closeOutput() anything the
 * process still sends is dropped.
 */
#include "pty/pty_session.h"

#include "pty/pty_process.h"

#include <pwd.h>
#include <unistd.h>

namespace Velmora {

PtySession::PtySession(std::unique_ptr<Internal::PtyProcess> process, QObject* parent)
    : QObject(parent)
    , m_process(std::move(process))
{
    // Exit codes are not part of the output stream: they are reported even after dispose().
    connect(m_process.get(), &Internal::PtyProcess::exited, this, &PtySession::exited);
}

PtySession::~PtySession() = default;

void PtySession::write(const QString& text)
{
    writeBytes(text.toUtf8());
}

QFuture<int> PtySession::waitForExit() const
{
    return m_process->exitFuture();
}

std::optional<int> PtySession::exitCode() const
{
    return m_process->exitCode();
}

void PtySession::subscribe()
{
    Internal::PtyProcess* source = m_process.get();
    // The three connections are kept so that cancelSubscription() cuts exactly these and leaves
    // the exited connection made in the constructor in place.
    m_subscription = {
        connect(source, &Internal::PtyProcess::output, this,
            [this](const QByteArray& chunk) {
                if (!m_outputClosed)
                    emit output(chunk);
            }),
        connect(source, &Internal::PtyProcess::outputError, this,
            [this](const QString& message) {
                if (!m_outputClosed)
                    emit outputError(message);
            }),
        connect(source, &Internal::PtyProcess::outputDone, this, [this] { closeOutput(); }),
    };
}

void PtySession::cancelSubscription()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_subscription))
        disconnect(connection);
    m_subscription.clear();
}

void PtySession::closeOutput()
{
    // This guard lets outputDone fire at most once, whether the process reports outputDone first
    // or dispose() closes the stream first.
    if (m_outputClosed)
        return;
    m_outputClosed = true;
    emit outputDone();
}

QString userShell()
{
    const QString shell = qEnvironmentVariable("SHELL");
    if (!shell.isEmpty())
        return shell;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return QString::fromLocal8Bit(entry->pw_shell);
#ifdef Q_OS_MACOS
    return QStringLiteral("/bin/zsh");
#else
    return QStringLiteral("/bin/sh");
#endif
}

QStringList shellArguments(const std::optional<QString>& command)
{
    // A command of only whitespace, such as "   ", counts as blank and gives no arguments, so the
    // shell starts interactive.
    if (!command || command->trimmed().isEmpty())
        return {};
    return { QStringLiteral("-c"), *command };
}

} // namespace Velmora
