// The line diff beside GNU diff on the same files: generated code of 10,000 and 50,000 lines with
// 1 % of its lines inserted, removed or changed, one edit in every stretch of 100 lines.
//
// Without arguments it runs the timings (Google Benchmark). The files come from the folder
// VELMORA_LINE_DIFF_FILES names, or are generated into a temporary folder. Other modes, for
// bench/line_diff/run.sh:
//   --files DIR        write before-N.txt and after-N.txt for both sizes into DIR
//   --once A B         read both files and diff them once (run under /usr/bin/time -v)
//   --read-only A B    only read both files and split them into lines (the same process's floor)
//   --check A B        compare the rows with the walk over the full table; exit 1 if they differ
#include "services/line_diff/line_diff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

const QList<int> kSizes { 10'000, 50'000 };

/// Code with many repeated lines: small functions sharing their braces, guards, returns and
/// blank lines, with numbered calls drawn from small sets.
QStringList generateCode(int lineCount)
{
    QRandomGenerator random(lineCount);
    QStringList code;
    for (int block = 1; code.size() < lineCount; ++block) {
        code << u"  Widget build%1(BuildContext context) {"_s.arg(block)
             << u"    final items = <Widget>[];"_s;
        for (int statements = 3 + random.bounded(8); statements > 0; --statements) {
            switch (random.bounded(6)) {
            case 0:
                code << u"    final value = compute(%1);"_s.arg(random.bounded(50));
                break;
            case 1:
                code << u"    if (value == null) {"_s << u"      return const SizedBox();"_s << u"    }"_s;
                break;
            case 2:
                code << u"    setState(() {});"_s;
                break;
            case 3:
                code << u"    items.add(Item(%1, '%2'));"_s.arg(random.bounded(200)).arg(random.bounded(10));
                break;
            default:
                code << u"    log('step');"_s;
            }
        }
        code << u"    return Column(children: items);"_s << u"  }"_s << QString();
    }
    code.resize(lineCount);
    return code;
}

/// One edit in every stretch of 100 lines, at a random place in it: inserted, removed and
/// changed lines in turn.
QStringList editCode(QStringList code)
{
    QRandomGenerator random(quint32(code.size()) + 1);
    for (qsizetype stretch = code.size() / 100 - 1; stretch >= 0; --stretch) {
        const qsizetype at = stretch * 100 + random.bounded(100);
        switch (stretch % 3) {
        case 0:
            code.insert(at, u"    debugPrint('inserted %1');"_s.arg(stretch));
            break;
        case 1:
            code.removeAt(at);
            break;
        default:
            code[at] = u"    changed(%1);"_s.arg(stretch);
        }
    }
    return code;
}

QString beforeFile(const QString& dir, int size)
{
    return QDir(dir).filePath(u"before-%1.txt"_s.arg(size));
}

QString afterFile(const QString& dir, int size)
{
    return QDir(dir).filePath(u"after-%1.txt"_s.arg(size));
}

void writeFile(const QString& path, const QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write((lines.join(u'\n') + u'\n').toUtf8()) < 0)
        qFatal("Cannot write %s", qPrintable(path));
}

void writeFiles(const QString& dir)
{
    for (const int size : kSizes) {
        const QStringList code = generateCode(size);
        writeFile(beforeFile(dir, size), code);
        writeFile(afterFile(dir, size), editCode(code));
    }
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

/// The rows the plain way: every cell of the (n+1) × (m+1) table of suffix LCS lengths, filled
/// from the bottom right over all lines, nothing trimmed and no band. Each cell keeps only the
/// comparison the walk makes there, so 50,000 lines fit in memory.
QList<DiffLine> fullTableWalk(const QString& before, const QString& after)
{
    const QStringList a = before.isEmpty() ? QStringList() : before.split(u'\n');
    const QStringList b = after.isEmpty() ? QStringList() : after.split(u'\n');
    const qsizetype n = a.size(), m = b.size();
    QHash<QString, int> ids;
    const auto idOf = [&ids](const QString& line) {
        auto it = ids.constFind(line);
        return it != ids.constEnd() ? *it : *ids.insert(line, int(ids.size()));
    };
    std::vector<int> ia, ib;
    for (const QString& line : a)
        ia.push_back(idOf(line));
    for (const QString& line : b)
        ib.push_back(idOf(line));
    std::vector<bool> adds(size_t(n * m));
    std::vector<int> below(size_t(m + 1), 0), row(size_t(m + 1), 0);
    for (qsizetype i = n - 1; i >= 0; --i) {
        row[size_t(m)] = 0;
        for (qsizetype j = m - 1; j >= 0; --j) {
            if (ia[size_t(i)] == ib[size_t(j)]) {
                row[size_t(j)] = below[size_t(j + 1)] + 1;
            } else if (below[size_t(j)] < row[size_t(j + 1)]) {
                row[size_t(j)] = row[size_t(j + 1)];
                adds[size_t(i * m + j)] = true;
            } else {
                row[size_t(j)] = below[size_t(j)];
            }
        }
        std::swap(row, below);
    }
    QList<DiffLine> lines;
    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        if (ia[size_t(i)] == ib[size_t(j)]) {
            lines.append({ DiffKind::unchanged, b[j], int(j + 1) });
            ++i, ++j;
        } else if (adds[size_t(i * m + j)]) {
            lines.append({ DiffKind::added, b[j], int(j + 1) });
            ++j;
        } else {
            lines.append({ DiffKind::removed, a[i], std::nullopt });
            ++i;
        }
    }
    for (; i < n; ++i)
        lines.append({ DiffKind::removed, a[i], std::nullopt });
    for (; j < m; ++j)
        lines.append({ DiffKind::added, b[j], int(j + 1) });
    return lines;
}

QString filesDir()
{
    static QTemporaryDir generated;
    static const QString dir = [] {
        const QString given = qEnvironmentVariable("VELMORA_LINE_DIFF_FILES");
        if (!given.isEmpty())
            return given;
        writeFiles(generated.path());
        return generated.path();
    }();
    return dir;
}

void BM_DiffLines(benchmark::State& state)
{
    const int size = int(state.range(0));
    const QString before = beforeFile(filesDir(), size), after = afterFile(filesDir(), size);
    for (auto _ : state) {
        const DiffResult result = compareLines(readText(before), readText(after));
        if (result.tooLarge)
            state.SkipWithError("shown replaced whole");
        benchmark::DoNotOptimize(result.lines.data());
    }
}

void BM_GnuDiff(benchmark::State& state)
{
    const int size = int(state.range(0));
    const QStringList arguments { beforeFile(filesDir(), size), afterFile(filesDir(), size) };
    for (auto _ : state) {
        QProcess diff;
        diff.setStandardOutputFile(QProcess::nullDevice());
        diff.start(u"diff"_s, arguments);
        if (!diff.waitForFinished(-1) || diff.exitCode() != 1)
            state.SkipWithError("diff did not report differences");
    }
}

// What starting a program costs here, to read diff's time without it.
void BM_ProcessStart(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(u"true"_s);
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            state.SkipWithError("true failed");
    }
}

int runMode(const QStringList& arguments)
{
    const QString mode = arguments.value(1);
    if (mode == u"--files"_s) {
        writeFiles(arguments.value(2));
        return 0;
    }
    const QString before = readText(arguments.value(2)), after = readText(arguments.value(3));
    if (mode == u"--read-only"_s) {
        const QStringList a = before.split(u'\n'), b = after.split(u'\n');
        std::printf("lines %lld %lld\n", qlonglong(a.size()), qlonglong(b.size()));
        return 0;
    }
    const DiffResult result = compareLines(before, after);
    const DiffSummary summary = DiffSummary::of(result.lines);
    if (mode == u"--once"_s) {
        std::printf("rows %lld added %d removed %d too large %d\n", qlonglong(result.lines.size()),
            summary.added, summary.removed, int(result.tooLarge));
        return 0;
    }
    if (mode == u"--check"_s) {
        const QList<DiffLine> expected = fullTableWalk(before, after);
        if (result.lines == expected) {
            std::printf("identical to the full-table walk: %lld rows, +%d -%d\n", qlonglong(expected.size()),
                summary.added, summary.removed);
            return 0;
        }
        qsizetype at = 0;
        while (at < expected.size() && at < result.lines.size() && expected[at] == result.lines[at])
            ++at;
        std::printf("DIFFERENT from the full-table walk at row %lld\n", qlonglong(at));
        return 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
    return 2;
}

} // namespace

BENCHMARK(BM_DiffLines)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GnuDiff)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]).startsWith("--") && !QByteArray(argv[1]).startsWith("--benchmark"))
        return runMode(app.arguments());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
