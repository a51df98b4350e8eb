// The UI thread while every planned page is written: generateAll() on a large project (100
// tables, PAGES planned list pages) against the local service answering each page at once with
// three files, the workspace screen showing the plan view in a 1500x950 main window. A 1 ms
// timer on the UI thread notes every gap between its ticks; the longest, the 99th percentile
// and the median are printed, with how long the writing took and how many pages ended written.
//
// With VELMORA_BENCH_SLOWEST=N it also prints the N longest event deliveries of the UI thread
// (receiver class, event type), to see which work makes the stalls.
//
//     bench_workspace_writing [PAGES]
//
// VELMORA_SERVICE_BINARY names the velmora-service program (run.sh sets it).

#include "big_project.h"
#include "controllers/terminal_controller.h"
#include "controllers/theme_controller.h"
#include "core/toasts.h"
#include "local_service.h"
#include "pages/workspace/workspace_page.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Velmora;

namespace {

/// Times each event delivered from the UI thread's event loop (not the nested ones).
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Delivery {
        qint64 ns;
        QString what;
    };
    bool recording = false;
    std::vector<Delivery> deliveries;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!recording || m_depth > 0)
            return QApplication::notify(receiver, event);
        // The receiver may be gone afterwards (a deferred delete): name it first.
        const char* className = receiver->metaObject()->className();
        const QEvent::Type eventType = event->type();
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 ns = clock.nsecsElapsed();
        --m_depth;
        if (ns > 4'000'000) {
            const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(eventType);
            deliveries.push_back({ ns,
                QStringLiteral("%1 to %2")
                    .arg(QString::fromLatin1(type ? type : "?"), QString::fromLatin1(className)) });
        }
        return result;
    }

private:
    int m_depth = 0;
};

/// Every gap between ticks of a 1 ms timer on the UI thread.
class StallMonitor {
public:
    StallMonitor()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            gaps.push_back(m_clock.nsecsElapsed());
            m_clock.restart();
        });
        m_clock.start();
        m_timer.start();
    }
    void stop()
    {
        gaps.push_back(m_clock.nsecsElapsed());
        m_timer.stop();
    }

    std::vector<qint64> gaps;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

Json pageAnswer(const QString& id)
{
    Json files = Json::array();
    for (const QString& path : Bench::writtenPageFiles(id))
        files.push_back(
            Json { { "path", path.toStdString() }, { "content", Bench::sourceText(id, 120).toStdString() } });
    return Json { { "data", { { "notes", "" }, { "files", files } } } };
}

double percentile(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size())));
    return values[at] / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    TimingApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    Test::IsolatedStores stores;
    const int pages = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 200;
    const int slowest = qEnvironmentVariableIntValue("VELMORA_BENCH_SLOWEST");

    Test::LocalService service;
    if (!service.isRunning()) {
        std::fprintf(stderr, "the local service did not start: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    const QString token = service.issueToken(QStringLiteral("bench"));
    for (int n = 0; n < pages; ++n)
        service.writeScript(
            QStringLiteral("page-code/%1.json").arg(Bench::pageId(n)), pageAnswer(Bench::pageId(n)));

    QTemporaryDir dir;
    WorkspaceController workspace(
        Bench::bigProject(dir.filePath(QStringLiteral("project")), pages, PageStatus::planned));
    AiClient::Options options;
    options.baseUrl = service.baseAddress();
    options.token = [token]() -> QCoro::Task<QString> { co_return token; };
    options.delay = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
    workspace.setAiOptions(options);
    // The workspace keeps its real delay: the progress ticks on it.
    QStringList errors;
    QObject::connect(&Toasts::instance(), &Toasts::posted, &workspace,
        [&errors](Toasts::Kind kind, const QString& title, const QString& text) {
            if (kind == Toasts::Kind::error)
                errors << title + QStringLiteral(": ") + text;
        });
    workspace.showPlan();

    TerminalController terminals;
    ThemeController theme;
    QMainWindow window;
    window.resize(1500, 950);
    WorkspacePageParts parts;
    parts.terminals = &terminals;
    parts.theme = &theme;
    window.setCentralWidget(new WorkspacePage(workspace, parts));
    window.show();
    {
        // Settle: the first frame and whatever the screen does after it.
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
    }

    application.recording = slowest > 0;
    StallMonitor monitor;
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(workspace.generateAll());
    const double took = clock.nsecsElapsed() / 1e6;
    monitor.stop();
    application.recording = false;

    int written = 0;
    for (const PageSpec& page : workspace.project().pages)
        written += page.status == PageStatus::generated ? 1 : 0;
    int over = 0;
    for (qint64 gap : monitor.gaps)
        over += gap > 16'000'000 ? 1 : 0;
    std::printf("pages: %d planned, %d written in %.0f ms (%s)\n", pages, written, took,
        qPrintable(QGuiApplication::platformName()));
    std::printf("ticks: %zu, over 16 ms: %d\n", monitor.gaps.size(), over);
    std::printf("longest gap: %.2f ms\n", percentile(monitor.gaps, 1.0));
    std::printf("p99 gap: %.2f ms\n", percentile(monitor.gaps, 0.99));
    std::printf("median gap: %.2f ms\n", percentile(monitor.gaps, 0.5));
    for (const QString& error : std::as_const(errors))
        std::printf("error toast: %s\n", qPrintable(error));
    if (slowest > 0) {
        auto& deliveries = application.deliveries;
        std::sort(
            deliveries.begin(), deliveries.end(), [](const auto& a, const auto& b) { return a.ns > b.ns; });
        for (size_t i = 0; i < deliveries.size() && i < size_t(slowest); ++i)
            std::printf(
                "slow delivery: %7.2f ms  %s\n", deliveries[i].ns / 1e6, qPrintable(deliveries[i].what));
    }
    return 0;
}
