#pragma once

#include "controllers/app_files.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace Velmora::Test {

/// Writers of a built app's files that write nothing and record what the workspace asked for:
/// "scaffold", "rewriteRouter", "writeSchemaFiles", "writeApiEnv", "writeApiPort", "writeAuthFiles",
/// "writeBranding", "upgrade", "resetSignIn", "stop". `onCall` may
/// hold a call (await a gate), fail it (throw) or write a file of its own.
///
///     auto files = std::make_shared<Test::AppFilesLog>();
///     workspace.setAppFiles(std::make_unique<Test::RecordingAppFiles>(files));
struct AppFilesLog {
    QStringList calls;
    std::function<QCoro::Task<>(const QString& call, const VelmoraProject& project)> onCall;
};

class RecordingAppFiles : public AppFiles {
public:
    explicit RecordingAppFiles(std::shared_ptr<AppFilesLog> log)
        : m_log(std::move(log))
    { }

    QCoro::Task<> scaffold(VelmoraProject& project, Progress progress) override
    {
        progress(QStringLiteral("Writing the Express API"));
        co_await record(QStringLiteral("scaffold"), project);
        project.scaffolded = true;
        project.scaffoldVersion = 19;
    }
    QCoro::Task<> rewriteRouter(const VelmoraProject& project) override
    {
        co_await record(QStringLiteral("rewriteRouter"), project);
    }
    QCoro::Task<> writeSchemaFiles(const VelmoraProject& project) override
    {
        co_await record(QStringLiteral("writeSchemaFiles"), project);
    }
    QCoro::Task<> writeApiEnv(const VelmoraProject& project) override
    {
        co_await record(QStringLiteral("writeApiEnv"), project);
    }
    QCoro::Task<> writeApiPort(const VelmoraProject& project) override
    {
        co_await record(QStringLiteral("writeApiPort"), project);
    }
    QCoro::Task<> writeAuthFiles(const VelmoraProject& project) override
    {
        co_await record(QStringLiteral("writeAuthFiles"), project);
    }
    QCoro::Task<> writeBranding(const VelmoraProject& project) override
    {
        co_await record(QStringLiteral("writeBranding"), project);
    }
    QCoro::Task<> resetSignIn(VelmoraProject& project) override
    {
        co_await record(QStringLiteral("resetSignIn"), project);
    }
    bool signInIsDefault(const VelmoraProject&) override { return true; }
    void stop() override { m_log->calls << QStringLiteral("stop"); }
    QCoro::Task<> upgrade(VelmoraProject& project, Progress progress) override
    {
        progress(QStringLiteral("Updating the Express API"));
        co_await record(QStringLiteral("upgrade"), project);
        project.scaffoldVersion = 19;
    }

private:
    QCoro::Task<> record(const QString& call, const VelmoraProject& project)
    {
        // The log outlives the workspace that owns these writers.
        const std::shared_ptr<AppFilesLog> log = m_log;
        log->calls << call;
        if (log->onCall)
            co_await log->onCall(call, project);
    }

    std::shared_ptr<AppFilesLog> m_log;
};

} // namespace Velmora::Test
