// What resolving the login shell's PATH adds to start-up, against the shell's own start
// (the same shell, run the same way, doing nothing).
#include "core/process_runner.h"
#include "services/host_os.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

using namespace Velmora;

namespace {

// Starts the coroutine that make returns and pumps the event loop until it has finished, so each
// iteration times one complete run. WaitForMoreEvents sleeps between events rather than spinning.
template<typename Make> void runToEnd(Make make)
{
    bool done = false;
    auto task = [&]() -> QCoro::Task<> {
        co_await make();
        done = true;
    }();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_ShellStart(benchmark::State& state)
{
    const QString shell = HostOs::loginShell();
    for (auto _ : state) {
        runToEnd([&]() -> QCoro::Task<> {
            // -ilc starts an interactive login shell that runs the command true and exits, so the
            // time is the shell's start-up and exit alone.
            const QStringList arguments { QStringLiteral("-ilc"), QStringLiteral("true") };
            co_await runProcess(shell, arguments);
        });
    }
    // The label shows which shell was measured, since the figures depend on the host's login
    // shell.
    state.SetLabel(shell.toStdString());
}

void BM_LoadShellPath(benchmark::State& state)
{
    for (auto _ : state)
        runToEnd([]() -> QCoro::Task<> { co_await HostOs::loadShellPath(); });
    state.SetLabel(HostOs::loginShell().toStdString());
}

} // namespace

BENCHMARK(BM_ShellStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadShellPath)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
