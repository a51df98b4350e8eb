// splitSqlStatements over a 50 MB script of mixed statements, comments and quoted semicolons,
// beside a plain scan that only counts the semicolons of the same text.
#include "services/db/sql_splitter.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr qsizetype kScriptBytes = 50 * 1024 * 1024;

QString makeScript()
{
    QString script;
    script.reserve(kScriptBytes + 1024);
    for (int n = 0; script.size() < kScriptBytes; ++n) {
        const QString t = QStringLiteral("t_%1").arg(n);
        script += QStringLiteral("-- %1: the table; its rows and a query\n").arg(t);
        script += QStringLiteral("CREATE TABLE %1 (\n  id INT PRIMARY KEY,\n  name VARCHAR(80) NOT NULL,\n"
                                 "  note TEXT /* free text; may hold anything */\n) ENGINE=InnoDB;\n")
                      .arg(t);
        script += QStringLiteral("INSERT INTO %1 (id, name, note) VALUES (1, 'a;b', 'it''s here; really'), "
                                 "(2, \"x;y\", 'back\\'slash; ok'), (3, 'Zoë; naïve café', NULL);\n")
                      .arg(t);
        script += QStringLiteral(
            "SELECT `odd;name`, COUNT(*) FROM %1 WHERE note LIKE '%;%' GROUP BY 1; # why not\n")
                      .arg(t);
        script += QStringLiteral(
            "/* a block comment;\n   over two lines */\nUPDATE %1 SET name = 'done' WHERE id = 3;\n\n")
                      .arg(t);
    }
    return script;
}

const QString& script()
{
    static const QString text = makeScript();
    return text;
}

const QByteArray& scriptBytes()
{
    static const QByteArray bytes = script().toUtf8();
    return bytes;
}

void splitSqlStatements(benchmark::State& state)
{
    const QString& text = script();
    qsizetype statements = 0;
    for (auto _ : state) {
        const QStringList result = Velmora::splitSqlStatements(text, Velmora::DbType::mysql);
        statements = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    state.SetBytesProcessed(state.iterations() * scriptBytes().size());
    state.counters["statements"] = double(statements);
}

// The scanner alone, over the same text: quotes and comments recognised, no statement copied out.
void splitScanOnly(benchmark::State& state)
{
    const QString& text = script();
    for (auto _ : state)
        benchmark::DoNotOptimize(Velmora::Internal::endsInLineComment(text));
    state.SetBytesProcessed(state.iterations() * scriptBytes().size());
}

// The floor: every byte of the UTF-8 text looked at once, counting semicolons.
void plainSemicolonScan(benchmark::State& state)
{
    const QByteArray& bytes = scriptBytes();
    for (auto _ : state) {
        const char* data = bytes.constData();
        qsizetype count = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            count += data[i] == ';';
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(splitSqlStatements)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(splitScanOnly)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(plainSemicolonScan)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
