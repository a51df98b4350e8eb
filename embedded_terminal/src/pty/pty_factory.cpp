/*
 * Keeps one process-wide backend function and sends every start through it, falling back to
 * DefaultPtySession when none is set.
 */
#include "pty/pty_factory.h"

#include "pty/default_pty_session.h"
#include "pty/tol_pty_session.h"

namespace Velmora {

namespace {
PtyFactory::Backend& backend()
{
    // A function-local static is built on first use, so setBackend() works whatever the order of
    // static initialisation.
    static PtyFactory::Backend installed;
    return installed;
}
} // namespace

void PtyFactory::setBackend(Backend start)
{
    backend() = std::move(start);
}

bool PtyFactory::hasBackend()
{
    return bool(backend());
}

void PtyFactory::installTolBackend(std::function<std::optional<QMap<QString, QString>>()> pathOverlay)
{
    setBackend([pathOverlay](const PtyStartOptions& options) -> std::unique_ptr<PtySession> {
        // The overlay function is called at every start, not once at install; without one, no
        // overlay is passed.
        return TolPtySession::start(options, pathOverlay ? pathOverlay() : std::nullopt);
    });
}

std::unique_ptr<PtySession> PtyFactory::start(int columns, int rows,
    const std::optional<QString>& workingDirectory, const std::optional<QString>& command,
    const QMap<QString, QString>& environment)
{
    PtyStartOptions options;
    options.command = command;
    options.workingDirectory = workingDirectory;
    options.environment = environment;
    options.columns = columns;
    options.rows = rows;
    // An empty Backend falls through to the default session.
    if (const Backend& start = backend())
        return start(options);
    return DefaultPtySession::start(options);
}

} // namespace Velmora
