// The scaffold's cost beside what it cannot avoid:
// - writing the files that follow the schema (300 tables of 15 columns with foreign keys) when
//   every file changes, beside writeFileAtomically of the same bytes in a loop, and when nothing
//   changes, beside cat of the same files;
// - the first build of the base app (the flutter stand-in on PATH), beside npm install of the
//   same package.json with the same warm cache.
#include "io_utils.h"
#include "services/scaffold/scaffold_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

using namespace Velmora;

namespace {

constexpr int kTables = 300;

// Builds 300 tables of 15 columns each. id comes first, then parent_id linked to the previous
// table (t_000 links to itself), then root_id linked to t_000. Twelve fields follow whose names
// carry variant, so schema a and schema b differ in every table.
QList<TableInfo> tables(const QString& variant)
{
    QList<TableInfo> result;
    for (int i = 0; i < kTables; ++i) {
        TableInfo table;
        // Zero-padded to three digits, so table 7 is t_007 and the names sort in numeric order.
        table.name = QStringLiteral("t_%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString parent = QStringLiteral("t_%1").arg(i == 0 ? 0 : i - 1, 3, 10, QLatin1Char('0'));
        table.columns << ColumnInfo { QStringLiteral("id"), QStringLiteral("int"), false, true, true, false, {} };
        table.columns << ColumnInfo { QStringLiteral("parent_id"), QStringLiteral("int"), true, false, false, false,
            ColumnRef { parent, QStringLiteral("id") } };
        table.columns << ColumnInfo { QStringLiteral("root_id"), QStringLiteral("int"), true, false, false, false,
            ColumnRef { QStringLiteral("t_000"), QStringLiteral("id") } };
        const QStringList types { QStringLiteral("varchar(200)"), QStringLiteral("text"), QStringLiteral("decimal(10,2)"),
            QStringLiteral("datetime"), QStringLiteral("tinyint(1)"), QStringLiteral("bigint") };
        // Field types cycle through the six listed, so field c gets types[c % 6]. For example,
        // field 7 of variant b is field_7_b of type text.
        for (int c = 0; c < 12; ++c)
            table.columns << ColumnInfo { QStringLiteral("field_%1_%2").arg(c).arg(variant), types[c % types.size()],
                c % 2 == 0, false, false, c % 3 == 0, {} };
        result << table;
    }
    return result;
}

// One project in a temporary folder, with both schemas prebuilt. dir is declared first because
// project is created in its path.
struct Bed {
    QTemporaryDir dir;
    VelmoraProject project = VelmoraProject::create(dir.path());
    QList<TableInfo> a = tables(QStringLiteral("a"));
    QList<TableInfo> b = tables(QStringLiteral("b"));

    // Replaces the project's tables, then blocks the caller until the writeSchemaFiles task has
    // completed.
    void write(const QList<TableInfo>& schema)
    {
        project.tables = schema;
        ScaffoldService service(project);
        QCoro::waitFor(service.writeSchemaFiles());
    }
    // Lists every file under the project's api folder, recursively. The baselines use it to find
    // what writeSchemaFiles produced.
    QStringList files() const
    {
        QStringList found;
        QDirIterator it(project.resolve(QStringLiteral("api")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
};

// Built once on first use and shared by every benchmark, so the files one benchmark leaves are
// there when the next begins.
Bed& bed()
{
    static Bed instance;
    return instance;
}

void BM_SchemaFilesAllChanged(benchmark::State& state)
{
    // Alternating between schema b and schema a makes every write change every schema file. The
    // first iteration writes b.
    bool flip = false;
    for (auto _ : state) {
        bed().write(flip ? bed().a : bed().b);
        flip = !flip;
    }
}

void BM_AtomicWritesOfTheSameBytes(benchmark::State& state)
{
    // Untimed setup: writes each schema once and captures the resulting paths and bytes. The loop
    // then rewrites exactly what the service produced for a and for b.
    bed().write(bed().a);
    QList<std::pair<QString, QByteArray>> a;
    for (const QString& file : bed().files()) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        a << std::pair { file, f.readAll() };
    }
    bed().write(bed().b);
    QList<std::pair<QString, QByteArray>> b;
    for (const QString& file : bed().files()) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        b << std::pair { file, f.readAll() };
    }
    bool flip = false;
    for (auto _ : state) {
        // Each iteration rewrites all files of one schema with writeBytesAtomically, alternating
        // like BM_SchemaFilesAllChanged.
        for (const auto& [file, bytes] : flip ? a : b)
            writeBytesAtomically(file, bytes);
        flip = !flip;
    }
}

void BM_SchemaFilesNothingChanged(benchmark::State& state)
{
    // This first write makes the files match schema a, so every timed write below finds nothing to
    // change.
    bed().write(bed().a);
    for (auto _ : state)
        bed().write(bed().a);
}

void BM_CatOfTheSameFiles(benchmark::State& state)
{
    bed().write(bed().a);
    const QStringList files = bed().files();
    // One cat over every file, with its output discarded, gives the cost of reading them all once.
    for (auto _ : state) {
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        cat.start(QStringLiteral("cat"), files);
        cat.waitForFinished(-1);
    }
}

void BM_ScaffoldAll(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration scaffolds a new project in a fresh temporary folder, so no run reuses the
        // previous run's output. The progress callback ignores its messages.
        QTemporaryDir dir;
        VelmoraProject project = VelmoraProject::create(dir.filePath(QStringLiteral("shop")));
        QDir().mkpath(project.folder);
        project.name = QStringLiteral("Shop");
        project.apiPort = 8810;
        ScaffoldService service(project);
        QCoro::waitFor(service.scaffoldAll([](const QString&) { }));
    }
}

void BM_NpmInstallOfTheSamePackage(benchmark::State& state)
{
    QTemporaryDir scratch;
    VelmoraProject source = VelmoraProject::create(scratch.path());
    source.name = QStringLiteral("Shop");
    ScaffoldService writer(source);
    // writeApi runs once, outside the loop, only to produce the api's package.json.
    QCoro::waitFor(writer.writeApi());
    for (auto _ : state) {
        // A fresh folder per iteration holds only package.json, so npm install fetches and
        // installs everything each time. Only npm's own cache carries over between runs.
        QTemporaryDir dir;
        QFile::copy(source.resolve(QStringLiteral("api/package.json")), dir.filePath(QStringLiteral("package.json")));
        QProcess npm;
        npm.setWorkingDirectory(dir.path());
        // npm's errors are forwarded to this process's stderr, while its normal output is
        // discarded.
        npm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        npm.setStandardOutputFile(QProcess::nullDevice());
        npm.start(QStringLiteral("npm"), { QStringLiteral("install"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund") });
        npm.waitForFinished(-1);
    }
}

} // namespace

BENCHMARK(BM_SchemaFilesAllChanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AtomicWritesOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SchemaFilesNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatOfTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
// The full scaffold and npm install run five fixed iterations each.
BENCHMARK(BM_ScaffoldAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_NpmInstallOfTheSamePackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
