/*
 * Holds one process-wide optional environment overlay and lays it, then any per-call additions,
 * over a base environment for tool processes.
 */
#include "core/tool_environment.h"

namespace Velmora::ToolEnvironment {

namespace {
std::optional<QMap<QString, QString>>& storedOverlay()
{
    static std::optional<QMap<QString, QString>> value;
    return value;
}
} // namespace

std::optional<QMap<QString, QString>> overlay()
{
    return storedOverlay();
}

void setOverlay(std::optional<QMap<QString, QString>> overlay)
{
    storedOverlay() = std::move(overlay);
}

QProcessEnvironment layered(QProcessEnvironment base, const QMap<QString, QString>& extra)
{
    // Later insertions win: a key in extra replaces the same key from the overlay, which in turn
    // replaces the base value.
    if (const auto& over = storedOverlay()) {
        for (auto it = over->cbegin(); it != over->cend(); ++it)
            base.insert(it.key(), it.value());
    }
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

QProcessEnvironment environment()
{
    return layered(QProcessEnvironment::systemEnvironment());
}

} // namespace Velmora::ToolEnvironment
