#pragma once

#include <QString>

/// The names of the studio's routes. The table that gives each its screen, guard and binding
/// is AppPages (routes.h).
namespace Velmora::Routes {

inline const QString gate = QStringLiteral("/");
inline const QString login = QStringLiteral("/login");
inline const QString projects = QStringLiteral("/projects");
inline const QString workspace = QStringLiteral("/workspace");

} // namespace Velmora::Routes
