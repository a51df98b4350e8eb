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
    virtual ~AppFiles() = default;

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
    /// Brings an older base app up to the studio's scaffold version, records that version in
    /// the project and saves it. `progress` gets a line before each step.
    virtual QCoro::Task<> upgrade(VelmoraProject& project, std::function<void(const QString&)> progress) = 0;

    /// What a workspace has while no writer is given: every call fails with a sentence, so no
    /// flow reports a file as written that is not.
    static std::unique_ptr<AppFiles> unavailable();
};

} // namespace Velmora
