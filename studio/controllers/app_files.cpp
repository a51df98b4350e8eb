#include "controllers/app_files.h"

#include <stdexcept>

namespace Velmora {

namespace {

class UnavailableAppFiles final : public AppFiles {
public:
    QCoro::Task<> rewriteRouter(const VelmoraProject&) override { co_await cannotWrite(); }
    QCoro::Task<> writeSchemaFiles(const VelmoraProject&) override { co_await cannotWrite(); }
    QCoro::Task<> writeApiEnv(const VelmoraProject&) override { co_await cannotWrite(); }
    QCoro::Task<> writeApiPort(const VelmoraProject&) override { co_await cannotWrite(); }
    QCoro::Task<> upgrade(VelmoraProject&, std::function<void(const QString&)>) override
    {
        co_await cannotWrite();
    }

private:
    static QCoro::Task<> cannotWrite()
    {
        throw std::runtime_error("This studio cannot rewrite the base app's files.");
        co_return;
    }
};

} // namespace

std::unique_ptr<AppFiles> AppFiles::unavailable()
{
    return std::make_unique<UnavailableAppFiles>();
}

} // namespace Velmora
