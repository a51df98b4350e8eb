#pragma once

#include "core/process_runner.h"
#include "models/project.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace Velmora {

class ScaffoldWriter;

/// Writes and maintains a project's base app: the Express API shell in `api/`, the Flutter app
/// shell in `app/` on top of what `flutter create` makes, the API's environment file and the
/// files generated from the project record (router and access table, models, sign-in options,
/// theme and icons). Runs the base app's three tool commands and brings an older base app up to
/// the current version.
///
/// Short-lived: made for one job on a project the caller keeps alive, then dropped. The files
/// are written off the UI thread through one ScaffoldWriter, so every write of the job follows
/// the same rules (no needless writes, changed files backed up, links never followed).
class ScaffoldService {
public:
    static constexpr int kVersion = 19;
    using Progress = std::function<void(const QString&)>;

    /// `stopper` stops the job's commands (the workspace closing).
    explicit ScaffoldService(VelmoraProject& project, QPointer<ProcessStopper> stopper = {});
    ~ScaffoldService();
    ScaffoldService(const ScaffoldService&) = delete;
    ScaffoldService& operator=(const ScaffoldService&) = delete;

    /// The longest a tool command may run before it is stopped (15 minutes).
    void setCommandTimeout(std::chrono::milliseconds timeout) { m_commandTimeout = timeout; }

    /// The first build: API, npm install, flutter create, app shell, pub get; then the project
    /// is marked scaffolded at this version and saved.
    QCoro::Task<> scaffoldAll(Progress progress);
    /// Rewrites an older base app with this version's (flutter create is not run again).
    QCoro::Task<> upgrade(Progress progress);

    QCoro::Task<> writeApi();
    QCoro::Task<> writeAppShell();
    QCoro::Task<> createFlutterApp();
    QCoro::Task<> npmInstall();
    QCoro::Task<> pubGet();
    QCoro::Task<> writeApiEnv();
    /// writeApiEnv, then the app's config with the current API port.
    QCoro::Task<> writeApiPort();
    QCoro::Task<> writeAuthOptions();
    /// writeApiEnv, then writeAuthOptions: what changes with the accounts table and options.
    QCoro::Task<> writeAuthFiles();
    QCoro::Task<> writeModels();
    /// The environment file, the models and the sign-in options: what follows the schema.
    QCoro::Task<> writeSchemaFiles();
    /// The router, then the access table.
    QCoro::Task<> writeRouter();
    QCoro::Task<> writeApiAccess();
    /// The package manifest, theme and icons, then the launcher icons and the native names.
    QCoro::Task<> writeBranding();
    /// The launcher icons of the platform projects, from the logo or the app's monogram.
    QCoro::Task<> writeAppIcons();
    /// The app's name in the native Android, iOS, web and Windows projects.
    QCoro::Task<> writeNativeNames();
    /// Puts the sign-in screens and routes back to the default ones.
    QCoro::Task<> resetSignIn();
    /// Whether the sign-in screens and routes are still exactly the default ones.
    bool signInIsDefault() const;

    /// The project's name as a package name ("My Shop!" -> "my-shop").
    static QString slug(const VelmoraProject& project);
    /// The app's name, or the project's when it has none.
    static QString title(const VelmoraProject& project);
    /// The app's organisation for flutter create ("com.myshop").
    static QString organisation(const VelmoraProject& project);
    /// A template's text, by its path below the templates folder.
    static QString templateText(const QString& name);
    static QString apiAuthOptions(const VelmoraProject& project);
    static QString appAuthOptions(const VelmoraProject& project);
    /// The default sign-in routes and screens (leading whitespace removed).
    static QString defaultAuthRoutes();
    static QString defaultAuthScreens();

private:
    struct Job;
    /// Runs `work` off the UI thread on a snapshot of the project, through the writer.
    QCoro::Task<> files(std::function<void(ScaffoldWriter&, const VelmoraProject&)> work);
    QCoro::Task<> run(QString label, QString failure, QString program, QStringList arguments, QString folder);
    void ensureSignInPage();
    void announceBackups();

    VelmoraProject& m_project;
    QPointer<ProcessStopper> m_stopper;
    std::shared_ptr<ScaffoldWriter> m_writer;
    std::chrono::milliseconds m_commandTimeout = std::chrono::minutes(15);
    int m_depth = 0;
    qsizetype m_announced = 0;
};

} // namespace Velmora
