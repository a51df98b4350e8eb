/*
 * Finds the Dart executable on PATH, finds or installs the TypeScript language server under the
 * app data folder, and builds and starts an LspClient for a file. Results are kept in one
 * process-wide Lookups value: the Dart path or its failure message, the resolved entry script, and
 * the TypeScript attempt in flight, which concurrent callers await instead of starting their own
 * npm run. An install copies a manifest and lockfile from Qt resources into a staging folder, runs
 * npm ci there and renames the folder into place. An existing install is reused only when its
 * lockfile bytes equal the shipped ones. forgetLookups clears every field.
 */
#include "services/language_servers/language_servers.h"

#include "core/process_runner.h"
#include "core/tool_environment.h"
#include "services/host_os.h"
#include "services/language_servers/lsp_client.h"
#include "services/language_servers/lsp_outcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace Velmora {

namespace {

// Used as the npm process timeout; the time-out message in install states the same 10 minutes, so
// the two must change together.
constexpr std::chrono::minutes kInstallLimit { 10 };
const QString kServerPackage = QStringLiteral("typescript-language-server");

// dartExecutable sets exactly one of dart and dartFailure; typescriptEntry caches the entry script
// path once an attempt succeeds.
struct Lookups {
    std::optional<QString> dart;
    std::optional<QString> dartFailure;
    std::optional<QString> typescriptEntry;
    /// The installation under way; every start waits on it.
    std::shared_ptr<Internal::LspOutcome> typescriptAttempt;
};

Lookups& lookups()
{
    // A function-local static is created on first use and shared by every caller in the process.
    static Lookups value;
    return value;
}

/// The pinned manifest and lockfile the studio installs the server from.
QByteArray shippedFile(const QString& name)
{
    // A missing or unreadable resource returns an empty array, which callers cannot tell apart
    // from an empty file.
    QFile file(QStringLiteral(":/language_servers/typescript/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // Returns true only when the file opens and every byte is written; a short write counts as a
    // failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so a missing lockfile never equals a non-empty
    // shipped one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString lookUpDart()
{
    const QStringList dirs = HostOs::pathDirs();
    bool flutterFound = false;
    for (const QString& dir : dirs) {
        // Only a regular file named flutter counts, and its Dart SDK is looked for in the cache
        // folder beside it.
        if (!QFileInfo(QDir(dir).filePath(QStringLiteral("flutter"))).isFile())
            continue;
        // flutterFound only chooses the error message: it records a flutter whose SDK is not
        // downloaded when no dart is on PATH either.
        flutterFound = true;
        const QString dart = QDir(dir).filePath(QStringLiteral("cache/dart-sdk/bin/dart"));
        if (QFileInfo(dart).isFile())
            return dart;
    }
    // The second pass, reached only when no flutter folder had an SDK, takes the first plain dart
    // in PATH order.
    for (const QString& dir : dirs) {
        const QString dart = QDir(dir).filePath(QStringLiteral("dart"));
        if (QFileInfo(dart).isFile())
            return dart;
    }
    throw LanguageServerUnavailable(flutterFound
            ? QStringLiteral(
                "Flutter was found, but its Dart SDK is not downloaded yet: run flutter once in a "
                "terminal.")
            : QStringLiteral("Flutter was not found on PATH."));
}

/// Installs the pinned packages into a fresh folder beside `folder`, and moves it into place once
/// the entry script is there, so an interrupted install never leaves a half-filled folder.
QCoro::Task<QString> install(QString folder)
{
    // npm is searched in the same dirs that path() gives, so it sees the login-shell PATH once
    // loadShellPath has run.
    const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"), HostOs::pathDirs());
    if (npm.isEmpty())
        throw LanguageServerUnavailable(QStringLiteral("npm was not found on PATH."));
    const QString parent = QFileInfo(folder).absolutePath();
    // The staging folder sits beside the target, so the parent must exist first; keeping both
    // under one parent is what lets the later rename work.
    QDir().mkpath(parent);
    QTemporaryDir staging(folder + QStringLiteral("-XXXXXX"));
    if (!staging.isValid()
        || !writeFile(
            staging.filePath(QStringLiteral("package.json")), shippedFile(QStringLiteral("package.json")))
        || !writeFile(staging.filePath(QStringLiteral("package-lock.json")),
            shippedFile(QStringLiteral("package-lock.json")))) {
        throw LanguageServerUnavailable(
            QStringLiteral("Could not make a folder for the JavaScript language service in %1.").arg(parent));
    }

    ProcessOptions options;
    options.workingDirectory = staging.path();
    options.newSession = true;
    options.timeout = kInstallLimit;
    // ci installs exactly what the lockfile lists, --ignore-scripts keeps package install scripts
    // from running, and the last two flags skip the audit and funding steps.
    const QStringList arguments { QStringLiteral("ci"), QStringLiteral("--ignore-scripts"),
        QStringLiteral("--no-audit"), QStringLiteral("--no-fund") };
    const ProcessResult result = co_await runProcess(npm, arguments, options);
    if (result.timedOut) {
        throw LanguageServerUnavailable(QStringLiteral(
            "Could not install the JavaScript language service (npm did not finish in 10 minutes)."));
    }
    if (!result.succeeded()) {
        throw LanguageServerUnavailable(
            QStringLiteral("Could not install the JavaScript language service (npm exit %1).")
                .arg(result.exitCode));
    }
    // This check runs in staging, before anything touches the existing folder, so a bad install
    // leaves the old one in place.
    if (!LanguageServers::entryScriptIn(staging.path()))
        throw LanguageServerUnavailable(
            QStringLiteral("The JavaScript language service installed without its entry script."));

    // The old install is removed only now; until the rename finishes the folder is absent.
    if (QFileInfo::exists(folder))
        QDir(folder).removeRecursively();
    if (!QDir().rename(staging.path(), folder)) {
        throw LanguageServerUnavailable(
            QStringLiteral("Could not put the JavaScript language service in place at %1.").arg(folder));
    }
    // After the rename the staging path no longer exists, and turning auto-removal off keeps the
    // destructor from acting on it.
    staging.setAutoRemove(false);
    // Looked up again under the final folder so the returned path points into it, not into the
    // staging name.
    const std::optional<QString> entry = LanguageServers::entryScriptIn(folder);
    if (!entry)
        throw LanguageServerUnavailable(
            QStringLiteral("The JavaScript language service installed without its entry script."));
    co_return *entry;
}

/// The installed server when it was installed from the lockfile this studio ships, else a new
/// installation.
QCoro::Task<QString> findOrInstall()
{
    const QString folder = LanguageServers::typescriptFolder();
    // Reuse needs both a valid entry script and a byte-for-byte lockfile match; any other lockfile
    // leads to a reinstall.
    if (const auto entry = LanguageServers::entryScriptIn(folder)) {
        if (readFile(QDir(folder).filePath(QStringLiteral("package-lock.json")))
            == shippedFile(QStringLiteral("package-lock.json")))
            co_return *entry;
    }
    co_return co_await install(folder);
}

} // namespace

QString labelOf(LanguageServerKind kind)
{
    switch (kind) {
    case LanguageServerKind::dart:
        return QStringLiteral("Dart analysis");
    case LanguageServerKind::javascript:
        return QStringLiteral("JavaScript language service");
    }
    // Reached only for a value outside the enum, which gets an empty label.
    return {};
}

std::optional<LanguageServerKind> LanguageServers::kindFor(const QString& path)
{
    // suffix() is the text after the last dot, so "a.test.JS" gives "js"; a name without a dot
    // gets no kind.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("dart"))
        return LanguageServerKind::dart;
    if (suffix == QLatin1String("js") || suffix == QLatin1String("mjs") || suffix == QLatin1String("cjs"))
        return LanguageServerKind::javascript;
    return std::nullopt;
}

QString LanguageServers::rootFor(const QString& filePath, const QString& marker)
{
    // By path, not QDir::cdUp: the file's folders need not exist yet.
    const QString own = QFileInfo(filePath).absolutePath();
    // At the root absolutePath returns the same path, which ends the loop. For
    // /p/app/lib/main.dart with /p/app/pubspec.yaml, /p/app/lib fails and /p/app is returned.
    QString dir = own;
    while (true) {
        if (QFileInfo(QDir(dir).filePath(marker)).isFile())
            return dir;
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir)
            return own;
        dir = parent;
    }
}

QString LanguageServers::dartExecutable()
{
    Lookups& memo = lookups();
    // A lookup runs only while neither field is set; after a failure, later calls rethrow the
    // remembered message without searching PATH again until forgetLookups.
    if (!memo.dart && !memo.dartFailure) {
        try {
            memo.dart = lookUpDart();
        } catch (const LanguageServerUnavailable& unavailable) {
            memo.dartFailure = unavailable.message();
        }
    }
    if (memo.dartFailure)
        throw LanguageServerUnavailable(*memo.dartFailure);
    return *memo.dart;
}

QString LanguageServers::typescriptFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("language-servers/typescript"));
}

std::optional<QString> LanguageServers::entryScriptIn(const QString& folder)
{
    const QString packageDir = QDir(folder).filePath(QStringLiteral("node_modules/") + kServerPackage);
    const QJsonDocument manifest
        = QJsonDocument::fromJson(readFile(QDir(packageDir).filePath(QStringLiteral("package.json"))));
    if (!manifest.isObject())
        return std::nullopt;
    const QJsonValue bin = manifest.object().value(QLatin1String("bin"));
    const QJsonValue script = bin.isObject() ? bin.toObject().value(kServerPackage) : bin;
    if (!script.isString() || script.toString().isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(QDir(packageDir).filePath(script.toString()));
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

QCoro::Task<QString> LanguageServers::typescriptEntry()
{
    Lookups& memo = lookups();
    // The cached entry is reused only while its file still exists; a deleted install falls through
    // to a new attempt.
    if (memo.typescriptEntry && QFileInfo(*memo.typescriptEntry).isFile())
        co_return *memo.typescriptEntry;
    // The local copy keeps the shared outcome alive even if finish resets the memo meanwhile.
    // Waiters receive the value the first caller passed to succeed, and a failure reaches them as
    // std::runtime_error, rethrown here as LanguageServerUnavailable.
    if (auto attempt = memo.typescriptAttempt) {
        try {
            const QJsonValue entry = co_await Internal::settledValue(attempt);
            co_return entry.toString();
        } catch (const std::runtime_error& failure) {
            throw LanguageServerUnavailable(QString::fromStdString(failure.what()));
        }
    }

    auto attempt = std::make_shared<Internal::LspOutcome>();
    // Registered before the first co_await, so callers arriving while findOrInstall is suspended
    // find the attempt and wait on it.
    memo.typescriptAttempt = attempt;
    // Ends this attempt; a later one (after forgetLookups) is left alone.
    const auto finish = [attempt] {
        Lookups& current = lookups();
        if (current.typescriptAttempt == attempt)
            current.typescriptAttempt.reset();
    };
    try {
        const QString entry = co_await findOrInstall();
        finish();
        // Caching the entry lets later calls skip the attempt entirely while the file exists.
        lookups().typescriptEntry = entry;
        attempt->succeed(entry);
        co_return entry;
    } catch (const LanguageServerUnavailable& unavailable) {
        finish();
        attempt->fail(unavailable.message());
        throw;
    } catch (const std::exception& failure) {
        finish();
        attempt->fail(QString::fromStdString(failure.what()));
        throw LanguageServerUnavailable(QString::fromStdString(failure.what()));
    }
}

QCoro::Task<std::unique_ptr<LspClient>> LanguageServers::start(LanguageServerKind kind, QString filePath)
{
    LspClient::Launch launch;
    launch.environment = ToolEnvironment::environment();
    switch (kind) {
    case LanguageServerKind::dart:
        // dartExecutable may throw here; the exception reaches whoever awaits start.
        launch.program = dartExecutable();
        launch.arguments = { QStringLiteral("language-server"), QStringLiteral("--protocol=lsp"),
            QStringLiteral("--client-id=velmora"), QStringLiteral("--client-version=1") };
        // Dart runs from the nearest folder holding pubspec.yaml, JavaScript from the nearest
        // holding package.json.
        launch.workingDirectory = rootFor(filePath, QStringLiteral("pubspec.yaml"));
        break;
    case LanguageServerKind::javascript: {
        const QString entry = co_await typescriptEntry();
        launch.program = QStringLiteral("node");
        launch.arguments = { entry, QStringLiteral("--stdio") };
        launch.workingDirectory = rootFor(filePath, QStringLiteral("package.json"));
        break;
    }
    }
    auto client = std::make_unique<LspClient>(std::move(launch));
    client->start();
    co_return client;
}

void LanguageServers::forgetLookups()
{
    // Waiters that already hold the old outcome still receive its result; only the shared memo is
    // reset.
    lookups() = {};
}

} // namespace Velmora
