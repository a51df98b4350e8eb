#pragma once

#include "pty/pty_session.h"

#include <QMap>

#include <chrono>

namespace Velmora {

/// The studio's PTY backend: a process on a pseudo-terminal whose whole process group is ended
/// when the session is killed.
///
/// The child's environment is built in layers, each overriding the one before: the studio's own
/// environment, the PATH overlay the caller passes in (the login shell's PATH, once known),
/// TERM=xterm-256color, then the options' environment.
///
/// kill() runs once: `kill -TERM -- -<pid>` for the whole group; if that fails, SIGTERM to the
/// child alone; else `kill -KILL -- -<pid>` after the escalation delay (3 s), on a timer that
/// outlives the session. After kill() writes and resizes are ignored.
class TolPtySession : public PtySession {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultKillEscalation { 3000 };

    /// Starts the process; throws PtyStartError.
    static std::unique_ptr<TolPtySession> start(const PtyStartOptions& options,
        const std::optional<QMap<QString, QString>>& pathOverlay = std::nullopt);
    /// The program, arguments and environment start() uses.
    static PtyLaunch launchFor(const PtyStartOptions& options,
        const std::optional<QMap<QString, QString>>& pathOverlay = std::nullopt);

    /// The child's process id; none when it could not be read.
    std::optional<qint64> pid() const { return m_pid; }
    bool isKilled() const { return m_killed; }

    void writeBytes(QByteArrayView bytes) override;
    void resize(int columns, int rows) override;
    void kill() override;
    void dispose() override;

    /// The wait between the group's SIGTERM and SIGKILL.
    static void setKillEscalationDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds killEscalationDelay();
    /// The system command that signals the group ("kill", found on PATH).
    static void setKillProgram(const QString& program);
    static QString killProgram();

private:
    explicit TolPtySession(std::unique_ptr<Internal::PtyProcess> process);

    std::optional<qint64> m_pid;
    bool m_killed = false;
};

} // namespace Velmora
