// The build check's parser beside sed | grep on the same output: 200,000 mixed lines (about
// 18 MB) of analyzer, compiler and Node output with colour codes, and ten times that.
//
// Without arguments it runs the timings (Google Benchmark). The files come from the folder
// VELMORA_BUILD_ERRORS_FILES names, or are generated into a temporary folder. Other modes, for
// bench/build_errors/run.sh:
//   --files DIR     write mixed-200000.txt and mixed-2000000.txt into DIR
//   --once FILE     read the file and parse it once, printing what was found
#include "services/build_errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

const QList<int> kSizes { 200'000, 2'000'000 };

/// The parser's patterns as POSIX extended expressions, one per rule (grep counts a line once).
const QStringList kGrepPatterns {
    u"^[[:space:]]*([Ee][Rr][Rr][Oo][Rr]|[Ww][Aa][Rr][Nn][Ii][Nn][Gg])[[:space:]]+(-|\u2022)[[:space:]]+.+[[:space:]]+(-|\u2022)[[:space:]]+[^[:space:]]+\\.dart:[0-9]+:[0-9]+"_s,
    u"^[[:space:]]*[^[:space:]]+\\.dart:[0-9]+:[0-9]+:[[:space:]]*Error:"_s,
    u"^[[:space:]]*\\[routes\\] [^[:space:]]+\\.js failed to load"_s,
    u"imported from [^[:space:]]*[\\\\/]api[\\\\/]src[\\\\/][^[:space:]]+\\.js"_s,
    u"([A-Za-z]:)?[^[:space:]()]*[\\\\/]api[\\\\/]src[\\\\/][^[:space:]():]+\\.js:[0-9]+"_s,
    u"\\b(Error|error|Exception|Cannot find module|SyntaxError|TypeError|ReferenceError)\\b"_s,
};

QString fileFor(const QString& dir, int lines)
{
    return QDir(dir).filePath(u"mixed-%1.txt"_s.arg(lines));
}

/// Output as a failing check prints it: analyzer lines (coloured), compiler errors with their
/// context, Node's failures with stack lines, and the noise around them.
QByteArray mixedOutput(int lineCount)
{
    QRandomGenerator random(42);
    QByteArray out;
    out.reserve(qsizetype(lineCount) * 92);
    const char* severities[] = { "  error", "warning", "   info" };
    for (int i = 0; i < lineCount; ++i) {
        const int page = int(random.bounded(400));
        switch (random.bounded(10)) {
        case 0:
        case 1:
        case 2:
            out += QByteArray("\x1b[1m") + severities[random.bounded(3)]
                + "\x1b[0m \xe2\x80\xa2 Undefined name 'v" + QByteArray::number(i)
                + "' \xe2\x80\xa2 lib/features/page_" + QByteArray::number(page) + "/page_"
                + QByteArray::number(page) + "_page.dart:" + QByteArray::number(random.bounded(900) + 1) + ":"
                + QByteArray::number(random.bounded(80) + 1) + " \xe2\x80\xa2 undefined_identifier";
            break;
        case 3:
            out += "lib/features/page_" + QByteArray::number(page)
                + "/widgets/row.dart:" + QByteArray::number(random.bounded(900) + 1)
                + ":7: \x1b[31mError:\x1b[0m Expected ';' after this " + QByteArray::number(i);
            break;
        case 4:
            out += "    at file:///Users/ann/Projects/shop/api/src/routes/page_" + QByteArray::number(page)
                + ".js:" + QByteArray::number(random.bounded(300) + 1) + ":13";
            break;
        case 5:
            out += "    at Module._compile "
                   "(/Users/ann/Projects/shop/api/node_modules/express/lib/router/index.js:"
                + QByteArray::number(random.bounded(600) + 1) + ":5)";
            break;
        case 6:
            out += "[routes] page_" + QByteArray::number(page) + ".js failed to load: TypeError: cannot read "
                + QByteArray::number(i);
            break;
        default:
            out += "\x1b[2K\x1b[1G  Resolving dependencies of the app's packages and building the summary "
                + QByteArray::number(i) + " of the run";
        }
        out += '\n';
    }
    return out;
}

void writeFiles(const QString& dir)
{
    QDir().mkpath(dir);
    for (int size : kSizes) {
        QFile file(fileFor(dir, size));
        if (!file.open(QIODevice::WriteOnly) || file.write(mixedOutput(size)) < 0)
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
}

QString filesDir()
{
    static QTemporaryDir generated;
    static const QString dir = [] {
        const QString given = qEnvironmentVariable("VELMORA_BUILD_ERRORS_FILES");
        if (!given.isEmpty())
            return given;
        writeFiles(generated.path());
        return generated.path();
    }();
    return dir;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

/// Reading the file, decoding it and parsing it: what the check does with a tool's output.
void BM_Parse(benchmark::State& state)
{
    const QString path = fileFor(filesDir(), int(state.range(0)));
    for (auto _ : state) {
        const BuildErrors result = BuildErrors::parse(QString::fromUtf8(readBytes(path)));
        benchmark::DoNotOptimize(result.problems.data());
    }
}

/// sed removing the colour sequences, piped into grep counting the lines that match.
void BM_SedGrep(benchmark::State& state)
{
    const QString path = fileFor(filesDir(), int(state.range(0)));
    QString script = u"LC_ALL=C sed -E 's/\\x1b\\[[0-9;?]*[ -\\/]*[@-~]//g' \"$1\" | LC_ALL=C grep -cE"_s;
    for (int i = 0; i < kGrepPatterns.size(); ++i)
        script += u" -e \"$%1\""_s.arg(i + 2);
    const QStringList arguments = QStringList { u"-c"_s, script, u"sh"_s, path } + kGrepPatterns;
    for (auto _ : state) {
        QProcess shell;
        shell.setStandardOutputFile(QProcess::nullDevice());
        shell.start(u"/bin/sh"_s, arguments);
        if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
            state.SkipWithError("sed | grep failed");
    }
}

int runMode(const QStringList& arguments)
{
    const QString mode = arguments.value(1);
    if (mode == u"--files"_s) {
        writeFiles(arguments.value(2));
        return 0;
    }
    if (mode == u"--once"_s) {
        const BuildErrors result = BuildErrors::parse(QString::fromUtf8(readBytes(arguments.value(2))));
        std::printf("problems %lld files %lld log %lld\n", qlonglong(result.problems.size()),
            qlonglong(result.files.size()), qlonglong(result.log.size()));
        return 0;
    }
    std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
    return 2;
}

} // namespace

BENCHMARK(BM_Parse)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SedGrep)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() > 1 && arguments.value(1).startsWith(u"--"_s)
        && !arguments.value(1).startsWith(u"--benchmark"_s))
        return runMode(arguments);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
