#pragma once

#include "pty/pty_session.h"

namespace Velmora {

/// The fallback backend, used only when no backend is installed: the user's shell on a
/// pseudo-terminal with the studio's environment and the options' entries laid over it.
/// kill() sends SIGTERM to the child alone.
class DefaultPtySession : public PtySession {
    Q_OBJECT
public:
    /// Starts the process; throws PtyStartError.
    static std::unique_ptr<DefaultPtySession> start(const PtyStartOptions& options);
    static PtyLaunch launchFor(const PtyStartOptions& options);

    void writeBytes(QByteArrayView bytes) override;
    void resize(int columns, int rows) override;
    void kill() override;
    void dispose() override;

private:
    explicit DefaultPtySession(std::unique_ptr<Internal::PtyProcess> process);
};

} // namespace Velmora
