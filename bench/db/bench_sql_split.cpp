// splitSqlStatements over a 50 MB script of mixed statements, comments and quoted semicolons,
// beside a plain scan that only counts the semicolons of the same text. Each dialect gets a
// script in its own quoting: MySQL with "#" comments, backticks and backslash escapes;
// PostgreSQL with E'' strings, double-quoted names and dollar-quoted function bodies.
#include "services/db/sql_splitter.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

using Velmora::DbType;

// The generators compare QString length in UTF-16 units against this, so the UTF-8 form is
// slightly larger because of the accented letters.
constexpr qsizetype kScriptBytes = 50 * 1024 * 1024;

// Each round adds one table's comment, CREATE, INSERT, SELECT and UPDATE, and the loop stops at
// the first round that reaches the size, so the text overshoots by less than one round.
QString makeMySqlScript()
{
    QString script;
    script.reserve(kScriptBytes + 1024);
    for (int n = 0; script.size() < kScriptBytes; ++n) {
        const QString t = QStringLiteral("t_%1").arg(n);
        script += QStringLiteral("-- %1: the table; its rows and a query\n").arg(t);
        script += QStringLiteral("CREATE TABLE %1 (\n  id INT PRIMARY KEY,\n  name VARCHAR(80) NOT NULL,\n"
                                 "  note TEXT /* free text; may hold anything */\n) ENGINE=InnoDB;\n")
                      .arg(t);
        // The semicolons here sit inside a single-quoted string, a doubled quote, a backslash
        // escape and a double-quoted string, and none of them ends a statement.
        script += QStringLiteral("INSERT INTO %1 (id, name, note) VALUES (1, 'a;b', 'it''s here; really'), "
                                 "(2, \"x;y\", 'back\\'slash; ok'), (3, 'Zoë; naïve café', NULL);\n")
                      .arg(t);
        // The backticked name holds a semicolon, and the # comment follows the real statement end
        // on the same line.
        script += QStringLiteral(
            "SELECT `odd;name`, COUNT(*) FROM %1 WHERE note LIKE '%;%' GROUP BY 1; # why not\n")
                      .arg(t);
        script += QStringLiteral(
            "/* a block comment;\n   over two lines */\nUPDATE %1 SET name = 'done' WHERE id = 3;\n\n")
                      .arg(t);
    }
    return script;
}

QString makePostgresScript()
{
    QString script;
    script.reserve(kScriptBytes + 1024);
    for (int n = 0; script.size() < kScriptBytes; ++n) {
        const QString t = QStringLiteral("t_%1").arg(n);
        script += QStringLiteral("-- %1: the table; its rows and a query\n").arg(t);
        script += QStringLiteral("CREATE TABLE %1 (\n  id int PRIMARY KEY,\n  name varchar(80) NOT NULL,\n"
                                 "  note text /* free text; may hold anything */\n);\n")
                      .arg(t);
        // 'C:\' ends in a backslash inside an ordinary string, while the E'' string uses the
        // backslash as an escape.
        script += QStringLiteral("INSERT INTO %1 (id, name, note) VALUES (1, 'a;b', 'it''s here; really'), "
                                 "(2, 'x;y', E'back\\'slash; ok'), (3, 'Zoë; naïve café', 'C:\\');\n")
                      .arg(t);
        script += QStringLiteral(
            "SELECT \"odd;name\", COUNT(*) FROM %1 WHERE note LIKE '%;%' GROUP BY 1; -- why not\n")
                      .arg(t);
        // The dollar-quoted $body$ function holds two semicolons that belong to the function body,
        // not to the script.
        script
            += QStringLiteral("CREATE FUNCTION %1_touch() RETURNS trigger AS $body$\nBEGIN\n"
                              "  NEW.name := 'done; again';\n  RETURN NEW;\nEND;\n$body$ LANGUAGE plpgsql;\n")
                   .arg(t);
        // $$done$$ is an empty-tag dollar quote, while $1 is a parameter and opens no quote.
        script += QStringLiteral(
            "/* a block comment;\n   over two lines */\nUPDATE %1 SET name = $$done$$ WHERE id = $1;\n\n")
                      .arg(t);
    }
    return script;
}

// Both statics are initialised on the first call whatever the kind, so both scripts are built once
// before any timing.
const QString& script(DbType kind)
{
    static const QString mysql = makeMySqlScript();
    static const QString postgres = makePostgresScript();
    return kind == DbType::postgres ? postgres : mysql;
}

// UTF-8 copies made once; they size the byte counts and feed the plain scan.
const QByteArray& scriptBytes(DbType kind)
{
    static const QByteArray mysql = script(DbType::mysql).toUtf8();
    static const QByteArray postgres = script(DbType::postgres).toUtf8();
    return kind == DbType::postgres ? postgres : mysql;
}

void splitSqlStatements(benchmark::State& state, DbType kind)
{
    const QString& text = script(kind);
    qsizetype statements = 0;
    for (auto _ : state) {
        // The statement count from the last iteration is kept for the counter reported after the
        // loop.
        const QStringList result = Velmora::splitSqlStatements(text, kind);
        statements = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    // Bytes are counted on the UTF-8 form for all three benchmarks, so their throughputs compare
    // directly.
    state.SetBytesProcessed(state.iterations() * scriptBytes(kind).size());
    state.counters["statements"] = double(statements);
}

// The scanner alone, over the same text: quotes and comments recognised, no statement copied out.
void splitScanOnly(benchmark::State& state, DbType kind)
{
    const QString& text = script(kind);
    // DoNotOptimize on the result keeps the scan from being removed as unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(Velmora::Internal::endsInLineComment(text, kind));
    state.SetBytesProcessed(state.iterations() * scriptBytes(kind).size());
}

// The floor: every byte of the UTF-8 text looked at once, counting semicolons.
void plainSemicolonScan(benchmark::State& state, DbType kind)
{
    const QByteArray& bytes = scriptBytes(kind);
    for (auto _ : state) {
        const char* data = bytes.constData();
        qsizetype count = 0;
        // The comparison yields 0 or 1, so the count grows by one for each semicolon without a
        // branch.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            count += data[i] == ';';
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void configure(benchmark::internal::Benchmark* b)
{
    // Every benchmark runs at least one second per repetition, five repetitions, and reports only
    // the aggregates.
    b->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

// The MySQL runs keep their plain names; the PostgreSQL ones carry the dialect.
BENCHMARK_CAPTURE(splitSqlStatements, mysql, DbType::mysql)->Apply(configure)->Name("splitSqlStatements");
BENCHMARK_CAPTURE(splitScanOnly, mysql, DbType::mysql)->Apply(configure)->Name("splitScanOnly");
BENCHMARK_CAPTURE(plainSemicolonScan, mysql, DbType::mysql)->Apply(configure)->Name("plainSemicolonScan");
// Without a Name call, the PostgreSQL runs keep BENCHMARK_CAPTURE's default names, such as
// splitSqlStatements/postgres.
BENCHMARK_CAPTURE(splitSqlStatements, postgres, DbType::postgres)->Apply(configure);
BENCHMARK_CAPTURE(splitScanOnly, postgres, DbType::postgres)->Apply(configure);
BENCHMARK_CAPTURE(plainSemicolonScan, postgres, DbType::postgres)->Apply(configure);
// BENCHMARK_MAIN supplies main, which parses the benchmark flags and runs every benchmark
// registered above.
BENCHMARK_MAIN();
