// Load and save of a large project (200 pages, 100 tables of 20 columns, 200 prompts), against
// parsing and dumping the same bytes with nlohmann alone.
#include "core/credential_store.h"
#include "io_utils.h"
#include "models/project.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Velmora;

namespace {

VelmoraProject largeProject(const QString& folder)
{
    // VelmoraProject::create is given the same folder that the fixture later writes velmora.json
    // into.
    VelmoraProject p = VelmoraProject::create(folder);
    p.name = QStringLiteral("Large Project");
    p.conceptText = QString(QStringLiteral("A description of a large business application. ")).repeated(20);
    for (int t = 0; t < 100; ++t) {
        TableInfo table { QStringLiteral("table_%1").arg(t), {} };
        for (int c = 0; c < 20; ++c) {
            ColumnInfo column;
            column.name = c == 0 ? QStringLiteral("id") : QStringLiteral("column_%1").arg(c);
            column.type = c == 0 ? QStringLiteral("int") : QStringLiteral("varchar(255)");
            column.primaryKey = c == 0;
            column.autoIncrement = c == 0;
            column.nullable = c > 5;
            // Column 0 of every table is the auto-incremented int primary key named id, and the
            // rest are varchar(255). Columns 6 to 19 are nullable. hasDefault is set only for c =
            // 0, 3, ..., 18 (seven columns) and left empty otherwise, so the file holds both the
            // present and the absent optional.
            column.hasDefault = c % 3 == 0 ? std::optional<bool>(true) : std::nullopt;
            // Column 1 of every table but table_0 links to the id of the table before it:
            // table_5.column_1 points at table_4.id, and the chain runs back to table_0.
            if (c == 1 && t > 0)
                column.references = ColumnRef { QStringLiteral("table_%1").arg(t - 1), QStringLiteral("id") };
            table.columns.append(column);
        }
        p.tables.append(table);
    }
    for (int i = 0; i < 200; ++i) {
        PageSpec page;
        page.id = QStringLiteral("page_%1").arg(i);
        page.title = QStringLiteral("Page %1").arg(i);
        page.route = QStringLiteral("/page-%1").arg(i);
        page.purpose
            = QStringLiteral("Lists, filters and edits the records of table %1 for the staff.").arg(i % 100);
        // Odd page numbers use the list pattern and even ones the form pattern, 100 of each. Page
        // i works on table i % 100, so every table serves two pages.
        page.pattern = i % 2 ? PagePattern::list : PagePattern::form;
        page.tables = { QStringLiteral("table_%1").arg(i % 100) };
        page.endpoints
            = { { QStringLiteral("GET"), QStringLiteral("/page-%1").arg(i), QStringLiteral("List") },
                  { QStringLiteral("POST"), QStringLiteral("/page-%1").arg(i), QStringLiteral("Create") } };
        page.status = PageStatus::generated;
        p.pages.append(page);
        p.addPrompt(
            QStringLiteral("PAGE-CODE"), QString(QStringLiteral("Write the page. ")).repeated(10), page.id);
    }
    return p;
}

// Built once and shared by every benchmark: a temporary folder holding velmora.json for the large
// project, plus the same bytes kept in memory for the throughput figures.
struct Fixture {
    QTemporaryDir dir;
    // Needs dir to be constructed first, which the member order ensures. Moving folder above dir
    // would read a QTemporaryDir that is not yet built.
    QString folder = dir.filePath(QStringLiteral("large"));
    QByteArray bytes;
    Fixture()
    {
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        bytes = largeProject(folder).toFileBytes();
        writeBytesAtomically(folder + QStringLiteral("/velmora.json"), bytes);
    }
};

// A function-local static, so the fixture is built on the first call and its temporary folder is
// removed at program exit.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void BM_NlohmannParse(benchmark::State& state)
{
    const QString file = fixture().folder + QStringLiteral("/velmora.json");
    // The file read stays inside the timed loop, so each iteration pays for the disk read as well
    // as the parse.
    for (auto _ : state) {
        const QByteArray bytes = readBytes(file);
        benchmark::DoNotOptimize(Json::parse(bytes.begin(), bytes.end()));
    }
    // Every benchmark reports throughput against the fixture's byte count, so the bytes-per-second
    // columns compare directly. For example, 40 iterations of a 3 MB file report 120 MB processed.
    state.SetBytesProcessed(state.iterations() * fixture().bytes.size());
}

void BM_ProjectLoad(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(VelmoraProject::readFile(fixture().folder));
    state.SetBytesProcessed(state.iterations() * fixture().bytes.size());
}

void BM_NlohmannDump(benchmark::State& state)
{
    // Parsed once before the loop, so only dump(2) with two-space indentation is timed.
    const Json json = Json::parse(fixture().bytes.begin(), fixture().bytes.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(json.dump(2));
    state.SetBytesProcessed(state.iterations() * fixture().bytes.size());
}

void BM_ProjectSerialise(benchmark::State& state)
{
    const VelmoraProject project = VelmoraProject::readFile(fixture().folder).project;
    for (auto _ : state)
        benchmark::DoNotOptimize(project.toFileBytes());
    state.SetBytesProcessed(state.iterations() * fixture().bytes.size());
}

/// The whole save: serialise, write to a temporary file, flush to disk, rename.
void BM_ProjectSave(benchmark::State& state)
{
    VelmoraProject project = VelmoraProject::readFile(fixture().folder).project;
    for (auto _ : state) {
        bool done = false;
        // The lambda is invoked at once and its Task is held in task. done turns true only after
        // save() has finished.
        auto task = [&]() -> QCoro::Task<> {
            co_await project.save();
            done = true;
        }();
        // The event loop is pumped until the save completes. WaitForMoreEvents sleeps between
        // events instead of spinning, so the waiting adds no busy CPU work of its own.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetBytesProcessed(state.iterations() * fixture().bytes.size());
}

/// The same bytes written the same way, without the record.
void BM_NlohmannDumpAndWriteAtomically(benchmark::State& state)
{
    const Json json = Json::parse(fixture().bytes.begin(), fixture().bytes.end());
    const QString file = fixture().folder + QStringLiteral("/velmora.json");
    for (auto _ : state) {
        const std::string text = json.dump(2);
        // The std::string is wrapped in a QByteArrayView over its own buffer and written to the
        // same velmora.json path the fixture made.
        writeBytesAtomically(file, QByteArrayView(text.data(), qsizetype(text.size())));
    }
    state.SetBytesProcessed(state.iterations() * fixture().bytes.size());
}

} // namespace

BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectSerialise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDumpAndWriteAtomically)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The application object must exist before any benchmark runs, because BM_ProjectSave drives
    // its coroutine with processEvents.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
