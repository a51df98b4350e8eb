// refreshProjects over 1,000 projects of realistic size (8 tables, 10 pages, 40 prompts each):
// how long until the list is ready, and the longest the UI thread stalled meanwhile (measured
// by a 1 ms timer on the UI thread), against reading and parsing the same files with nlohmann
// alone in a loop. The screen's variant also builds the cards.
//
//     bench_projects_list [--benchmark_repetitions=5]

#include "controllers/projects_controller.h"
#include "core/credential_store.h"
#include "io_utils.h"
#include "naming.h"
#include "pages/projects/project_card.h"
#include "pages/projects_page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace Velmora;

namespace {

// Both refresh benchmarks fail an iteration unless the list or the grid holds exactly this many
// entries.
constexpr int kProjects = 1000;

VelmoraProject realisticProject(const QString& root, int n)
{
    const QString name = QStringLiteral("Business App %1").arg(n);
    // Each project lives in a folder under root named by slugify of its name, so the 1,000 folders
    // differ only by the number.
    VelmoraProject p = VelmoraProject::create(QDir(root).filePath(slugify(name)));
    p.name = name;
    p.conceptText
        = QStringLiteral("A booking system for a small co-working space. Members book meeting rooms by "
                         "the hour, staff see today's bookings on a dashboard and record payments.");
    p.db.database = slugify(name);
    // Eight tables of eight columns. Column 0 is the int id key, and columns 4 to 7 are nullable.
    // hasDefault is set for columns 0, 3 and 6 only. Column 1 of table_1 to table_7 links to the
    // id of the table before it.
    for (int t = 0; t < 8; ++t) {
        TableInfo table { QStringLiteral("table_%1").arg(t), {} };
        for (int c = 0; c < 8; ++c) {
            ColumnInfo column;
            column.name = c == 0 ? QStringLiteral("id") : QStringLiteral("column_%1").arg(c);
            column.type = c == 0 ? QStringLiteral("int") : QStringLiteral("varchar(255)");
            column.primaryKey = c == 0;
            column.autoIncrement = c == 0;
            column.nullable = c > 3;
            column.hasDefault = c % 3 == 0 ? std::optional<bool>(true) : std::nullopt;
            if (c == 1 && t > 0)
                column.references = ColumnRef { QStringLiteral("table_%1").arg(t - 1), QStringLiteral("id") };
            table.columns.append(column);
        }
        p.tables.append(table);
    }
    p.scaffolded = true;
    p.scaffoldVersion = 19;
    for (int i = 0; i < 10; ++i) {
        PageSpec page;
        page.id = QStringLiteral("page_%1").arg(i);
        page.title = QStringLiteral("Page %1").arg(i);
        page.route = QStringLiteral("/page-%1").arg(i);
        page.purpose
            = QStringLiteral("Lists, filters and edits the records of table %1 for the staff.").arg(i % 8);
        page.pattern = i % 2 ? PagePattern::list : PagePattern::form;
        page.tables = { QStringLiteral("table_%1").arg(i % 8) };
        page.endpoints
            = { { QStringLiteral("GET"), QStringLiteral("/page-%1").arg(i), QStringLiteral("List") },
                  { QStringLiteral("POST"), QStringLiteral("/page-%1").arg(i), QStringLiteral("Create") } };
        // Pages 0 to 6 are generated and pages 7 to 9 are planned, so both statuses appear in
        // every project.
        page.status = i < 7 ? PageStatus::generated : PageStatus::planned;
        p.pages.append(page);
    }
    // The 40 prompts cycle over page_0 to page_9, four per page. Each text ends with its own
    // number, so no two are equal.
    for (int i = 0; i < 40; ++i) {
        p.addPrompt(QStringLiteral("PAGE-CODE"),
            QStringLiteral("Write the page that lists the bookings of today with their rooms and members, "
                           "newest first, with a filter by room and a button to record a payment. %1")
                .arg(i),
            QStringLiteral("page_%1").arg(i % 10));
    }
    // updatedAt is a fixed base in microseconds plus n minutes (60,000,000 µs each). Project 2 is
    // therefore 120 s newer than project 0, and every project has a distinct time.
    p.updatedAt = Timestamp::fromMicroseconds(1'700'000'000'000'000LL + qint64(n) * 60'000'000LL);
    return p;
}

// Writes the 1,000 project files once into a temporary folder and sums their sizes in bytes. Every
// benchmark reports that sum as the bytes processed per iteration.
struct Fixture {
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("Projects"));
    qint64 bytes = 0;
    Fixture()
    {
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        for (int n = 0; n < kProjects; ++n) {
            const VelmoraProject project = realisticProject(root, n);
            const QByteArray file = project.toFileBytes();
            bytes += file.size();
            writeBytesAtomically(project.projectFile(), file);
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

/// The longest gap between ticks of a 1 ms timer on the UI thread, less the interval.
class StallMonitor {
public:
    // Starts the clock and a 1 ms PreciseTimer together. Each tick records how late it came, so a
    // tick arriving 13 ms after the last one logs a 12 ms stall.
    StallMonitor()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        // The timer itself is the context object, so the connection ends when the monitor and its
        // timer are destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed() - 1'000'000);
            m_clock.restart();
        });
        m_clock.start();
        m_timer.start();
    }
    /// Counts the time since the last tick too.
    double longestMs()
    {
        // Without this, a stall at the very end that no tick has closed would go unseen. For
        // example, 5 ms since the last tick yields 4 ms.
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - 1'000'000);
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    // Held in nanoseconds. It starts at 0, so the maximum never drops below zero even when ticks
    // come early.
    qint64 m_longest = 0;
};

void BM_NlohmannLoop(benchmark::State& state)
{
    // Folders are listed once, outside the timed loop. Files that fail to open are skipped. Adding
    // json.size() into parsed keeps the parse from being optimised away.
    const QStringList folders = QDir(fixture().root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (auto _ : state) {
        size_t parsed = 0;
        for (const QString& folder : folders) {
            QFile file(fixture().root + QLatin1Char('/') + folder + QStringLiteral("/velmora.json"));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end());
            parsed += json.size();
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * fixture().bytes);
}

void BM_RefreshProjects(benchmark::State& state)
{
    // One controller is reused, so every iteration after the first refreshes a list it has already
    // filled.
    ProjectsController controller(fixture().root);
    double stall = 0;
    for (auto _ : state) {
        // A fresh monitor per iteration measures only that refresh. The worst value across all
        // iterations becomes the max_ui_stall_ms counter.
        StallMonitor monitor;
        bool done = false;
        auto task = [&]() -> QCoro::Task<> {
            co_await controller.refreshProjects();
            done = true;
        }();
        // Pumping the event loop here both lets the refresh finish and lets the monitor's ticks
        // fire.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        stall = std::max(stall, monitor.longestMs());
        if (controller.projects().size() != kProjects)
            state.SkipWithError("not every project was listed");
    }
    state.counters["max_ui_stall_ms"] = stall;
    state.SetBytesProcessed(state.iterations() * fixture().bytes);
}

/// The same with the projects screen showing the list: until the last card is made.
void BM_RefreshWithScreen(benchmark::State& state)
{
    ProjectsController controller(fixture().root);
    QWidget window;
    window.resize(1500, 950);
    // The page is a child of window, which deletes it, and it is sized to fill the 1500×950
    // window.
    auto* page = new ProjectsPage(controller, nullptr, &window);
    page->resize(window.size());
    window.show();
    double stall = 0;
    for (auto _ : state) {
        StallMonitor monitor;
        bool done = false;
        auto task = [&]() -> QCoro::Task<> {
            co_await controller.refreshProjects();
            done = true;
        }();
        // The loop keeps pumping after the refresh has ended, until the page reports its cards
        // complete, so card building falls inside the timing.
        while (!done || !page->cardsComplete())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        stall = std::max(stall, monitor.longestMs());
        if (page->grid()->cards().size() != kProjects)
            state.SkipWithError("not every card was made");
    }
    state.counters["max_ui_stall_ms"] = stall;
}

} // namespace

// Real time is used because the main thread spends its waits asleep in processEvents, where CPU
// time would not count them.
BENCHMARK(BM_NlohmannLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshProjects)->Unit(benchmark::kMillisecond)->UseRealTime();
// The screen variant runs only three iterations, each building 1,000 cards.
BENCHMARK(BM_RefreshWithScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless one is already set, so the widgets can be made without a
    // display. This must happen before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Builds the fixture before any benchmark starts, so the 1,000 files are written once up
    // front.
    fixture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
