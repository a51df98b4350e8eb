// The studio's start-up, as the host runs it, until the first frames of the gate ("/") and of
// the sign-in screen ("/login"). Prints when each start-up step finished and when each screen
// was first painted, in milliseconds from main().

#include "first_frame.h"
#include "startup.h"

#include <QMainWindow>
#include <qcoro/qcorotask.h>

int main(int argc, char* argv[])
{
    QElapsedTimer clock;
    clock.start();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QMainWindow window;
    FirstFrames frames(clock, { QStringLiteral("screen:/"), QStringLiteral("screen:/login") });

    QList<QPair<QString, double>> steps;
    Velmora::StartupOptions options;
    options.trace = [&](const QString& step) { steps.append({ step, clock.nsecsElapsed() / 1e6 }); };
    if (qEnvironmentVariableIsSet("VELMORA_BENCH_SKIP_SHELL_PROBE"))
        options.loadShellPath = []() -> QCoro::Task<> { co_return; };
    Velmora::Studio* studio = nullptr;
    auto starting = [&]() -> QCoro::Task<> { studio = co_await Velmora::Studio::start(window, options); }();
    application.exec();

    for (const auto& [step, at] : steps)
        std::printf("step %-20s %8.1f ms\n", qPrintable(step), at);
    std::printf("first frame of /: %.1f ms\n", frames.painted.value(QStringLiteral("screen:/")));
    std::printf("first frame: %.1f ms\n", frames.painted.value(QStringLiteral("screen:/login")));
    delete studio;
    return 0;
}
