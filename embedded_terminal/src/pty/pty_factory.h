#pragma once

#include "pty/pty_session.h"

#include <functional>

namespace Velmora {

/// Where every PTY of the terminals comes from: one replaceable backend.
///
/// The studio installs its backend (TolPtySession with the tool environment's PATH overlay)
/// before its first screen; without one, DefaultPtySession is used.
class PtyFactory {
public:
    using Backend = std::function<std::unique_ptr<PtySession>(const PtyStartOptions&)>;

    static void setBackend(Backend backend);
    static bool hasBackend();
    /// Installs TolPtySession; `pathOverlay` is asked for the PATH overlay at every start.
    static void installTolBackend(std::function<std::optional<QMap<QString, QString>>()> pathOverlay = {});

    /// Starts a process: columns, rows, working folder, then the optional command (blank for an
    /// interactive shell) and environment. Throws PtyStartError.
    static std::unique_ptr<PtySession> start(int columns, int rows,
        const std::optional<QString>& workingDirectory, const std::optional<QString>& command = std::nullopt,
        const QMap<QString, QString>& environment = {});
};

} // namespace Velmora
