/*
 * Gives the writer a workspace gets when it has no real one: every writing call fails with the
 * same sentence, and signInIsDefault answers false.
 */
#include "controllers/app_files.h"

#include <stdexcept>

namespace Velmora {

namespace {

class UnavailableAppFiles final : public AppFiles {
public:
    QCoro::Task<> scaffold(VelmoraProject&, Progress) override { co_await cannotWrite(); }
    QCoro::Task<> writeAuthFiles(const VelmoraProject&) override { co_await cannotWrite(); }
    QCoro::Task<> writeBranding(const VelmoraProject&) override { co_await cannotWrite(); }
    QCoro::Task<> resetSignIn(VelmoraProject&) override { co_await cannotWrite(); }
    // Answers without looking at the project.
    bool signInIsDefault(const VelmoraProject&) override { return false; }
    QCoro::Task<> rewriteRouter(const VelmoraProject&) override { co_await cannotWrite(); }
    QCoro::Task<> writeSchemaFiles(const VelmoraProject&) override { co_await cannotWrite(); }
    QCoro::Task<> writeApiEnv(const VelmoraProject&) override { co_await cannotWrite(); }
    QCoro::Task<> writeApiPort(const VelmoraProject&) override { co_await cannotWrite(); }
    QCoro::Task<> upgrade(VelmoraProject&, Progress) override
    {
        co_await cannotWrite();
    }

private:
    static QCoro::Task<> cannotWrite()
    {
        throw std::runtime_error("This studio cannot rewrite the base app's files.");
        // This unreachable co_return makes the function a coroutine, so the throw is stored in the
        // task and rethrown where each override awaits it.
        co_return;
    }
};

} // namespace

// Each call gives a new instance; it holds no state.
std::unique_ptr<AppFiles> AppFiles::unavailable()
{
    return std::make_unique<UnavailableAppFiles>();
}

} // namespace Velmora
