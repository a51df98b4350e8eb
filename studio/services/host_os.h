#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace Velmora {

struct RunDevice {
    QString id;
    QString label;
    bool operator==(const RunDevice&) const = default;
};

/// What the studio needs from the host system: the PATH that the user's login shell would have
/// (a desktop program does not inherit it, so flutter, node and npm would not be found), the
/// devices an app can run on, killing a process tree, and showing files in the file manager.
///
/// loadShellPath runs once at start-up and sets the tool environment's overlay; every tool
/// process the studio starts gets it (see ToolEnvironment).
class HostOs {
public:
    static constexpr std::chrono::seconds kShellProbeLimit { 8 };
    static constexpr const char* kPathMarker = "__VELMORA_PATH__";

    /// Asks the login shell for its PATH, widens it with the usual tool folders and installs
    /// the overlay. Never fails.
    static QCoro::Task<> loadShellPath();

    /// The overlay's PATH once loaded; else the process environment's "PATH", else its "Path".
    static QString path();
    /// path() split at ":", empty parts dropped.
    static QStringList pathDirs();

    static QList<RunDevice> runDevices();

    /// Sends SIGTERM to the process and all its descendants, deepest first. Never fails.
    static QCoro::Task<> killTree(qint64 pid);
    /// Shows the file selected in the file manager. Errors are ignored.
    static QCoro::Task<> revealFile(QString path);
    /// Opens the folder (or file) with the system's default program. Errors are ignored.
    static QCoro::Task<> openFolder(QString path);

    // The steps of the above, open for tests and benchmarks.

    /// SHELL; else the user's shell from the password database; else the system's default shell.
    static QString loginShell();
    /// The command that makes `shell` print its PATH between two markers.
    static QString probeCommand(const QString& shell);
    /// Runs the login-shell probe; none on time-out, failure or output without the markers.
    static QCoro::Task<std::optional<QString>> probeLoginShellPath(
        QString shell, std::chrono::milliseconds limit = kShellProbeLimit);
    /// The text between the first two markers, trimmed; none without them.
    static std::optional<QString> pathBetweenMarkers(const QString& output);
    /// Login-shell entries, then the process's own, then the tool folders that exist; each once.
    static QStringList overlayEntries(
        const std::optional<QString>& loginShellPath, const QString& processPath, const QString& home);
    /// The order in which killTree signals: every descendant before its parent, `pid` last.
    static QList<qint64> killOrder(const QByteArray& psOutput, qint64 pid);
};

} // namespace Velmora
