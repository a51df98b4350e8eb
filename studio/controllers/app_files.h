#pragma once

#include "models/project.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace Velmora {

/// The files of a built app that follow the project record: the router and access table, what
/// the schema decides (the API's environment file, its models, the sign-in options) and the
/// API's port. The workspace asks for them after it changed the record; the scaffold writes
/// them, and tests give their own to see what was asked. Each call gets the record as it is
/// now and throws a finished sentence when a file cannot be written.
class AppFiles {
public:
    using Progress = std::function<void(const QString&)>;

    virtual ~AppFiles() = default;

    /// The first build of the base app: writes the API and app shells, runs the tools, marks
    /// the project scaffolded at the studio's version and saves it. `progress` gets a line
    /// before each step.
    virtual QCoro::Task<> scaffold(VelmoraProject& project, Progress progress) = 0;

    /// Rewrites the app's router and the API's access table from the page plan.
    virtual QCoro::Task<> rewriteRouter(const VelmoraProject& project) = 0;
    /// Rewrites what follows the schema: the API's environment file, its models and the
    /// sign-in options.
    virtual QCoro::Task<> writeSchemaFiles(const VelmoraProject& project) = 0;
    /// Rewrites the API's environment file (the database connection and the port among its
    /// settings).
    virtual QCoro::Task<> writeApiEnv(const VelmoraProject& project) = 0;
    /// Writes the API's port where the app and the API read it.
    virtual QCoro::Task<> writeApiPort(const VelmoraProject& project) = 0;
    /// Rewrites what follows the accounts table and the sign-in options: the API's environment
    /// file, then the sign-in options of the API and the app.
    virtual QCoro::Task<> writeAuthFiles(const VelmoraProject& project) = 0;
    /// Rewrites the app's package manifest, theme and icons from the design.
    virtual QCoro::Task<> writeBranding(const VelmoraProject& project) = 0;
    /// Brings an older base app up to the studio's scaffold version, records that version in
    /// the project and saves it. `progress` gets a line before each step.
    virtual QCoro::Task<> upgrade(VelmoraProject& project, Progress progress) = 0;
    /// Puts the sign-in screens and routes back to the default ones and saves the project.
    virtual QCoro::Task<> resetSignIn(VelmoraProject& project) = 0;
    /// Whether the sign-in screens and routes are still the default ones.
    virtual bool signInIsDefault(const VelmoraProject& project) = 0;
    /// The workspace is closing: commands still running are stopped.
    virtual void stop() { }

    /// What a workspace has while no writer is given: every call fails with a sentence, so no
    /// flow reports a file as written that is not.
    static std::unique_ptr<AppFiles> unavailable();
    /// The scaffold: the real files in the project's folder.
    static std::unique_ptr<AppFiles> scaffold();
};

} // namespace Velmora
