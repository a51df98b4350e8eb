/*
 * Works out the PATH a login shell would give and installs it as the ToolEnvironment overlay,
 * which path() then prefers over the process environment. loadShellPath drives the steps:
 * loginShell picks the shell, probeLoginShellPath runs probeCommand interactively and parses the
 * output with pathBetweenMarkers, and overlayEntries merges that with the process PATH and the
 * tool folders that exist. killTree reads a pid/parent-pid listing from ps and has killOrder put
 * the tree in post-order before signalling each process. Folders and files are shown through the
 * open command on macOS, and through desktop services or the freedesktop file-manager D-Bus
 * interface elsewhere.
 */
#include "services/host_os.h"

#include "core/process_runner.h"
#include "core/tool_environment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <qcoro/qcorodbuspendingcall.h>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace Velmora {

namespace {

// Appends each candidate not yet in `seen`, keeping first-seen order, and drops empty strings such
// as those that "a::b" or an empty PATH split into. Sharing `seen` across calls makes earlier
// lists win: "/a:/b" followed by "/b:/c" gives /a, /b, /c.
void addEntries(QStringList& entries, QSet<QString>& seen, const QStringList& candidates)
{
    for (const QString& entry : candidates) {
        if (entry.isEmpty() || seen.contains(entry))
            continue;
        seen.insert(entry);
        entries.append(entry);
    }
}

} // namespace

QString HostOs::loginShell()
{
    const QString shell = qEnvironmentVariable("SHELL");
    if (!shell.isEmpty())
        return shell;
    // getpwuid may return null, and pw_shell may be null or empty; each of these falls through to
    // the built-in default.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return QString::fromLocal8Bit(entry->pw_shell);
#ifdef Q_OS_MACOS
    return QStringLiteral("/bin/zsh");
#else
    return QStringLiteral("/bin/sh");
#endif
}

QString HostOs::probeCommand(const QString& shell)
{
    // fish keeps PATH as a list that "$PATH" would join with spaces, so string join rebuilds the
    // colon form; other shells quote $PATH so printf receives it as one argument.
    const bool fish = QFileInfo(shell).fileName() == QLatin1String("fish");
    const QString value = fish ? QStringLiteral("(string join : $PATH)") : QStringLiteral("\"$PATH\"");
    const QString marker = QLatin1String(kPathMarker);
    // The markers fence the value off from anything the rc files print; their text must match the
    // pattern in pathBetweenMarkers.
    return QStringLiteral("printf \"") + marker + QStringLiteral("%s") + marker + QStringLiteral("\" ")
        + value;
}

std::optional<QString> HostOs::pathBetweenMarkers(const QString& output)
{
    // The lazy `.*?` stops at the second marker, and DotMatchesEverything lets a value containing
    // line breaks still match.
    static const QRegularExpression pattern(QStringLiteral("__VELMORA_PATH__(.*?)__VELMORA_PATH__"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    // A probe that printed nothing between the markers yields an empty string, not none.
    return match.captured(1).trimmed();
}

QCoro::Task<std::optional<QString>> HostOs::probeLoginShellPath(
    QString shell, std::chrono::milliseconds limit)
{
    ProcessOptions options;
    options.timeout = limit;
    options.discardStandardError = true;
    // A session of its own: the interactive shell cannot take over the studio's terminal, and a
    // hung probe is killed together with whatever its rc files started.
    options.newSession = true;
    // -i makes the shell read its interactive rc files, -l its login profile, and -c runs the
    // probe command.
    const QStringList arguments { QStringLiteral("-ilc"), probeCommand(shell) };
    const ProcessResult result = co_await runProcess(shell, arguments, options);
    // A probe that started and exited with an error still counts when its output holds the
    // markers; only a start failure or a time-out gives none.
    if (!result.started || result.timedOut)
        co_return std::nullopt;
    co_return pathBetweenMarkers(QString::fromUtf8(result.standardOutput));
}

QStringList HostOs::overlayEntries(
    const std::optional<QString>& loginShellPath, const QString& processPath, const QString& home)
{
    QStringList entries;
    QSet<QString> seen;
    // Order sets precedence: login-shell entries first, then the process's own, then the tool
    // folders, with duplicates kept at their first place.
    if (loginShellPath)
        addEntries(entries, seen, loginShellPath->split(QLatin1Char(':')));
    addEntries(entries, seen, processPath.split(QLatin1Char(':')));

    QStringList folders { QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin"), QStringLiteral("/usr/local/bin"),
        QStringLiteral("/snap/bin") };
    // Without HOME the home-relative folders are skipped rather than resolved from the root.
    if (!home.isEmpty()) {
        folders << home + QStringLiteral("/.local/bin") << home + QStringLiteral("/flutter/bin")
                << home + QStringLiteral("/development/flutter/bin");
    }
    QStringList existing;
    for (const QString& folder : std::as_const(folders)) {
        // Only folders that exist now are added; a fixed folder that was already in either PATH is
        // not repeated.
        if (QFileInfo(folder).isDir())
            existing.append(folder);
    }
    addEntries(entries, seen, existing);
    return entries;
}

QCoro::Task<> HostOs::loadShellPath()
{
    std::optional<QString> loginPath;
    // Any exception from the probe counts as a failed probe, so the overlay is still built from
    // the process PATH and tool folders.
    try {
        loginPath = co_await probeLoginShellPath(loginShell());
    } catch (...) {
        loginPath.reset();
    }
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList entries = overlayEntries(
        loginPath, environment.value(QStringLiteral("PATH")), environment.value(QStringLiteral("HOME")));
    ToolEnvironment::setOverlay(
        QMap<QString, QString> { { QStringLiteral("PATH"), entries.join(QLatin1Char(':')) } });
}

QString HostOs::path()
{
    // The mixed-case "Path" is read only when "PATH" is absent; when both are missing the result
    // is empty.
    if (const auto overlay = ToolEnvironment::overlay(); overlay && overlay->contains(QStringLiteral("PATH")))
        return overlay->value(QStringLiteral("PATH"));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains(QStringLiteral("PATH")))
        return environment.value(QStringLiteral("PATH"));
    return environment.value(QStringLiteral("Path"));
}

QStringList HostOs::pathDirs()
{
    // The split is always at ':', the Unix separator.
    return path().split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QList<RunDevice> HostOs::runDevices()
{
#ifdef Q_OS_MACOS
    RunDevice desktop { QStringLiteral("macos"), QStringLiteral("macOS desktop") };
#else
    RunDevice desktop { QStringLiteral("linux"), QStringLiteral("Linux desktop") };
#endif
    return { desktop, { QStringLiteral("chrome"), QStringLiteral("Chrome (web)") },
        { QStringLiteral("android"), QStringLiteral("Android device or emulator") } };
}

QList<qint64> HostOs::killOrder(const QByteArray& psOutput, qint64 pid)
{
    QHash<qint64, QList<qint64>> children;
    const QList<QByteArray> lines = psOutput.split('\n');
    for (const QByteArray& line : lines) {
        // simplified() collapses the column padding of ps, so each line reads "pid ppid"; lines
        // with fewer than two fields or non-numeric ones, such as the trailing empty line, are
        // skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        bool childOk = false;
        bool parentOk = false;
        const qint64 child = fields[0].toLongLong(&childOk);
        const qint64 parent = fields[1].toLongLong(&parentOk);
        if (childOk && parentOk)
            children[parent].append(child);
    }

    // Depth first, iteratively (a long chain must not exhaust the stack): children, then the pid.
    QList<qint64> order;
    QSet<qint64> visited;
    struct Frame {
        qint64 pid;
        qsizetype next = 0;
    };
    // Each frame remembers which child it visits next, so a pid is emitted only after all its
    // children. `visited` stops a pid listed twice, or a loop, from being walked again. With
    // 10→11, 11→12 and 10→13 the order is 12, 11, 13, 10. A pid that is absent from the listing is
    // still returned alone.
    QList<Frame> stack { { pid } };
    visited.insert(pid);
    while (!stack.isEmpty()) {
        // `top` refers into `stack` and must not be used after stack.append, which can reallocate.
        Frame& top = stack.last();
        const QList<qint64> kids = children.value(top.pid);
        if (top.next < kids.size()) {
            const qint64 child = kids[top.next++];
            if (!visited.contains(child)) {
                visited.insert(child);
                stack.append(Frame { child });
            }
            continue;
        }
        order.append(top.pid);
        stack.removeLast();
    }
    return order;
}

QCoro::Task<> HostOs::killTree(qint64 pid)
{
    try {
        // -A lists every process, and the trailing "=" on each column suppresses the header line.
        const QStringList arguments { QStringLiteral("-A"), QStringLiteral("-o"),
            QStringLiteral("pid=,ppid=") };
        const ProcessResult ps = co_await runProcess(QStringLiteral("ps"), arguments);
        if (!ps.started)
            co_return;
        for (const qint64 target : killOrder(ps.standardOutput, pid)) {
            // kill with 0 or a negative pid would signal a whole process group, or every process
            // for -1, so only positive pids are signalled.
            if (target > 0)
                ::kill(pid_t(target), SIGTERM);
        }
    } catch (...) {
        // Killing is best effort: a process that is already gone is what the caller wanted.
    }
}

QCoro::Task<> HostOs::openFolder(QString path)
{
#ifdef Q_OS_MACOS
    const QStringList arguments { path };
    co_await runProcess(QStringLiteral("open"), arguments);
#else
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    co_return;
#endif
}

QCoro::Task<> HostOs::revealFile(QString path)
{
#ifdef Q_OS_MACOS
    const QStringList arguments { QStringLiteral("-R"), path };
    co_await runProcess(QStringLiteral("open"), arguments);
#else
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, sent here as an empty string.
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    // The call times out after 5000 ms. An error reply, for example when no file manager provides
    // the service, falls back to opening the containing folder without selecting the file.
    const QDBusMessage reply = co_await QDBusConnection::sessionBus().asyncCall(call, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        co_await openFolder(QFileInfo(path).absolutePath());
#endif
}

} // namespace Velmora
