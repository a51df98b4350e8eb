#include "controllers/tool_check.h"

#include "core/process_runner.h"

namespace Velmora::ToolCheck {

QList<Tool> tools()
{
    return {
        { QStringLiteral("Node.js"), QStringLiteral("node") },
        { QStringLiteral("npm"), QStringLiteral("npm") },
        { QStringLiteral("Flutter"), QStringLiteral("flutter") },
        { QStringLiteral("Git"), QStringLiteral("git") },
    };
}

QCoro::Task<QStringList> missingTools()
{
    QStringList missing;
    const QStringList arguments { QStringLiteral("--version") };
    for (const Tool& tool : tools()) {
        ProcessOptions options;
        options.discardStandardError = true;
        options.timeout = kLimit;
        // In a session of its own: a tool that waits on a terminal cannot stop the check, and a
        // time-out takes down whatever it started.
        options.newSession = true;
        const ProcessResult result = co_await runProcess(tool.command, arguments, options);
        if (!result.succeeded())
            missing.append(tool.displayName);
    }
    co_return missing;
}

} // namespace Velmora::ToolCheck
