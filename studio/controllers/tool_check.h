#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>

/// Whether the developer tools the studio starts are on the PATH: Node.js, npm, Flutter and Git,
/// each run as "<command> --version" with the tool environment (the login shell's PATH laid over
/// the studio's own environment). A tool is missing when it cannot start or does not exit with 0.
namespace Velmora::ToolCheck {

struct Tool {
    QString displayName; // "Node.js"
    QString command; // "node"
};

/// The tools in the order they are checked and named.
QList<Tool> tools();

/// A tool that does not answer within this time counts as missing (and is killed).
inline constexpr std::chrono::seconds kLimit { 120 };

/// The display names of the missing tools, in the order of tools().
QCoro::Task<QStringList> missingTools();

} // namespace Velmora::ToolCheck
