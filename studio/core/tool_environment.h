#pragma once

#include <QMap>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace Velmora::ToolEnvironment {

/// The environment overlay that every tool process receives on top of the studio's own
/// environment. Until the login shell has been asked (HostOs::loadShellPath) there is none.
std::optional<QMap<QString, QString>> overlay();
void setOverlay(std::optional<QMap<QString, QString>> overlay);

/// The studio's environment with the overlay laid over it.
QProcessEnvironment environment();
/// Lays the overlay (and then `extra`) over `base`.
QProcessEnvironment layered(QProcessEnvironment base, const QMap<QString, QString>& extra = {});

} // namespace Velmora::ToolEnvironment
