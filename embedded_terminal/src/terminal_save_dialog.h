#pragma once

#include <QString>

#include <optional>

namespace Velmora {

/// The system's save dialog: the chosen path (with the extension added when the name has none),
/// or none when cancelled.
std::optional<QString> askForSaveFile(
    const QString& title, const QString& proposedName, const QString& extension);

} // namespace Velmora
