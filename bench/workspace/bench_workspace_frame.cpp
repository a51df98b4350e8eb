// The workspace screen's first painted frame on a large project: 200 written list pages (three
// endpoints each), 100 tables and a check result with 2,000 problems over the pages' files,
// against the same project without pages, in a 1500x950 main window. Measured on the plan
// view (every page a card) and on one page's view; the page view's baseline keeps only the
// shown page. Each round times, from the making of the controller:
//
//   controller   the WorkspaceController with its check result and view
//   problems     counting the problems by page (the screens share the count)
//   page         constructing the WorkspacePage (top bar, sidebar, stage, status bar, terminal)
//   show         show(): polish and layout of what is visible
//   first paint  the main window's first paint event
//   painted      the frame done: every widget of that first update painted and flushed
//
// A first round of each variant warms the process up and is not printed.
//
//     bench_workspace_frame [ROUNDS [VARIANT]]
//
// VARIANT (plan-200, plan-0, page-200, page-1) measures that one alone, e.g. under perf.

#include "big_project.h"
#include "controllers/terminal_controller.h"
#include "controllers/theme_controller.h"
#include "core/credential_store.h"
#include "pages/workspace/workspace_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>

using namespace Velmora;

namespace {

struct Variant {
    const char* name;
    const VelmoraProject* project;
    BuildErrors problems;
    std::optional<QString> shownPage; // none: the plan view
};

/// Notes the first paint event of a window, then the end of the update it belongs to.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* window, const QElapsedTimer& clock, QEventLoop& loop)
        : m_window(window)
        , m_clock(clock)
        , m_loop(loop)
    {
        qApp->installEventFilter(this);
    }

    double firstPaint = -1;
    double painted = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == m_window && firstPaint < 0) {
            firstPaint = m_clock.nsecsElapsed() / 1e6;
            // The children of that update are painted and the frame flushed before this runs.
            QTimer::singleShot(0, this, [this] {
                painted = m_clock.nsecsElapsed() / 1e6;
                m_loop.quit();
            });
        }
        return false;
    }

private:
    QWidget* m_window;
    const QElapsedTimer& m_clock;
    QEventLoop& m_loop;
};

bool measure(
    const Variant& variant, TerminalController& terminals, ThemeController& theme, bool print, int round)
{
    QElapsedTimer clock;
    clock.start();
    auto workspace = std::make_unique<WorkspaceController>(*variant.project);
    if (!variant.problems.problems.isEmpty()) {
        workspace->check().setBuildErrors(variant.problems);
        workspace->check().setCheckedAt(Timestamp::now());
    }
    if (variant.shownPage)
        workspace->selectPage(*variant.shownPage);
    else
        workspace->showPlan();
    const double controller = clock.nsecsElapsed() / 1e6;
    workspace->problemsByPage();
    const double problems = clock.nsecsElapsed() / 1e6;

    auto window = std::make_unique<QMainWindow>();
    window->resize(1500, 950);
    WorkspacePageParts parts;
    parts.terminals = &terminals;
    parts.theme = &theme;
    window->setCentralWidget(new WorkspacePage(*workspace, parts));
    const double page = clock.nsecsElapsed() / 1e6;

    QEventLoop loop;
    PaintWatch watch(window.get(), clock, loop);
    window->show();
    const double shown = clock.nsecsElapsed() / 1e6;
    // Only a window that never gets painted ends here.
    QTimer::singleShot(30'000, &loop, [&loop] { loop.quit(); });
    loop.exec();
    if (watch.painted < 0) {
        std::fprintf(stderr, "%s: the window was never painted\n", variant.name);
        return false;
    }
    if (print) {
        std::printf("round %d %s: controller %.2f ms, problems %.2f ms, page %.2f ms, show %.2f ms, "
                    "first paint %.2f ms, painted %.2f ms\n",
            round, variant.name, controller, problems - controller, page - problems, shown - page,
            watch.firstPaint, watch.painted);
        std::fflush(stdout);
    }
    window.reset();
    workspace.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 11;

    QTemporaryDir dir;
    const VelmoraProject full
        = Bench::bigProject(dir.filePath(QStringLiteral("full")), 200, PageStatus::generated);
    const VelmoraProject empty
        = Bench::bigProject(dir.filePath(QStringLiteral("empty")), 0, PageStatus::generated);
    const VelmoraProject single
        = Bench::bigProject(dir.filePath(QStringLiteral("single")), 1, PageStatus::generated);
    const QString shown = Bench::pageId(0);
    const BuildErrors fullProblems = Bench::problemsOver(full, 2000);
    // The one page has as many problems as each page of the full project.
    const BuildErrors singleProblems = Bench::problemsOver(single, 2000 / int(full.pages.size()));

    const Variant variants[] = {
        { "plan-200", &full, fullProblems, std::nullopt },
        { "plan-0", &empty, {}, std::nullopt },
        { "page-200", &full, fullProblems, shown },
        { "page-1", &single, singleProblems, shown },
    };
    TerminalController terminals;
    ThemeController theme;
    std::printf("platform: %s, %d rounds, %lld problems over %d pages\n",
        qPrintable(QGuiApplication::platformName()), rounds, qlonglong(fullProblems.problems.size()),
        int(full.pages.size()));
    for (int round = 0; round <= rounds; ++round) {
        for (const Variant& variant : variants) {
            if (argc > 2 && QLatin1String(variant.name) != QLatin1String(argv[2]))
                continue;
            if (!measure(variant, terminals, theme, round > 0, round))
                return 1;
        }
    }
    return 0;
}
