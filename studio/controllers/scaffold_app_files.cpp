#include "controllers/app_files.h"
#include "core/process_runner.h"
#include "services/scaffold/scaffold_service.h"

namespace Velmora {

namespace {

/// The base app's files, written by the scaffold in the project's folder. Calls that only read
/// the record work on a copy of it, which lives as long as the call.
class ScaffoldAppFiles final : public AppFiles {
public:
    QCoro::Task<> scaffold(VelmoraProject& project, Progress progress) override
    {
        ScaffoldService service(project, &m_stopper);
        co_await service.scaffoldAll(std::move(progress));
    }
    QCoro::Task<> upgrade(VelmoraProject& project, Progress progress) override
    {
        ScaffoldService service(project, &m_stopper);
        co_await service.upgrade(std::move(progress));
    }
    QCoro::Task<> rewriteRouter(const VelmoraProject& project) override
    {
        co_await onCopy(project, &ScaffoldService::writeRouter);
    }
    QCoro::Task<> writeSchemaFiles(const VelmoraProject& project) override
    {
        co_await onCopy(project, &ScaffoldService::writeSchemaFiles);
    }
    QCoro::Task<> writeApiEnv(const VelmoraProject& project) override
    {
        co_await onCopy(project, &ScaffoldService::writeApiEnv);
    }
    QCoro::Task<> writeApiPort(const VelmoraProject& project) override
    {
        co_await onCopy(project, &ScaffoldService::writeApiPort);
    }
    QCoro::Task<> writeAuthFiles(const VelmoraProject& project) override
    {
        co_await onCopy(project, &ScaffoldService::writeAuthFiles);
    }
    QCoro::Task<> writeBranding(const VelmoraProject& project) override
    {
        co_await onCopy(project, &ScaffoldService::writeBranding);
    }
    QCoro::Task<> resetSignIn(VelmoraProject& project) override
    {
        ScaffoldService service(project);
        co_await service.resetSignIn();
    }
    bool signInIsDefault(const VelmoraProject& project) override
    {
        VelmoraProject copy = project;
        return ScaffoldService(copy).signInIsDefault();
    }
    void stop() override { m_stopper.stop(); }

private:
    /// Runs one write of the scaffold on a copy of the record, which lives as long as the write.
    static QCoro::Task<> onCopy(const VelmoraProject& project, QCoro::Task<> (ScaffoldService::*write)())
    {
        VelmoraProject copy = project;
        ScaffoldService service(copy);
        co_await (service.*write)();
    }

    ProcessStopper m_stopper;
};

} // namespace

std::unique_ptr<AppFiles> AppFiles::scaffold()
{
    return std::make_unique<ScaffoldAppFiles>();
}

} // namespace Velmora
