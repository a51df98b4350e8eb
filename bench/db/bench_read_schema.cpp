// readSchema on a database of 300 tables of 15 columns with foreign keys, beside the same
// catalog queries run by the servers' own command-line clients (psql, mariadb).
// Needs VELMORA_TEST_PG and/or VELMORA_TEST_MYSQL (bench/db/run.sh starts the servers).
#include "core/secure_random.h"
#include "services/db/database_client.h"
#include "services/db/mysql_client.h"
#include "services/db/postgres_client.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <list>

using namespace Velmora;

namespace {

// Used both to build the schema and to check that readSchema returns this many tables.
constexpr int kTables = 300;

struct Server {
    DbType kind;
    DbSettings settings; // with the benchmark's database selected
};

// The URL gives host, port, user and password; the port falls back to defaultPort(kind), and the
// database name is left for prepare to set.
DbSettings settingsFrom(DbType kind, const QUrl& url)
{
    DbSettings settings;
    settings.type = kind;
    settings.host = url.host();
    settings.port = url.port(defaultPort(kind));
    settings.user = url.userName();
    settings.password = url.password();
    return settings;
}

/// 300 tables, each with an integer key, two links (to the table before it and to the first
/// table) and twelve other columns of the usual types: 15 columns in all.
QStringList schemaStatements(DbType kind)
{
    const bool pg = kind == DbType::postgres;
    QStringList statements;
    for (int i = 0; i < kTables; ++i) {
        // Names are zero-padded to three digits, t_000 to t_299, and created in that order, so
        // each referenced table already exists.
        const QString table = QStringLiteral("t_%1").arg(i, 3, 10, QLatin1Char('0'));
        // Each table's parent is the one before it: t_005 points to t_004, and t_000, having none
        // before it, points to itself.
        const QString parent = QStringLiteral("t_%1").arg(i == 0 ? 0 : i - 1, 3, 10, QLatin1Char('0'));
        // %1 is the table name, %2 the key type, %3 to %5 the floating-point, boolean and
        // boolean-default spellings of the dialect, %6 the parent; counting id through label gives
        // the 15 columns prepare checks.
        statements.append(
            QStringLiteral("CREATE TABLE %1 (id %2 PRIMARY KEY, parent_id INT NULL, root_id INT NULL,"
                           " name VARCHAR(120) NOT NULL, email VARCHAR(255) NULL, note TEXT NULL,"
                           " price DECIMAL(10,2) NOT NULL DEFAULT 0, qty INT NOT NULL DEFAULT 1,"
                           " ratio %3 NULL, active %4 NOT NULL DEFAULT %5, born DATE NULL,"
                           " created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, code CHAR(8) NULL,"
                           " big BIGINT NULL, label VARCHAR(40) NULL,"
                           " CONSTRAINT fk_%1_parent FOREIGN KEY (parent_id) REFERENCES %6 (id),"
                           " CONSTRAINT fk_%1_root FOREIGN KEY (root_id) REFERENCES t_000 (id))")
                .arg(table, pg ? QStringLiteral("SERIAL") : QStringLiteral("INT AUTO_INCREMENT"),
                    pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("DOUBLE"),
                    pg ? QStringLiteral("BOOLEAN") : QStringLiteral("TINYINT(1)"),
                    pg ? QStringLiteral("true") : QStringLiteral("1"), parent));
    }
    return statements;
}

// Blocks until the coroutine finishes and returns its value, so the rest of main can run as plain
// sequential code.
template<typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Returns nothing when the environment variable is unset; otherwise makes a fresh database, builds
// the schema and reads it back, and any failure ends the process through qFatal.
std::optional<Server> prepare(DbType kind, const char* variable)
{
    const QString address = qEnvironmentVariable(variable);
    if (address.isEmpty()) {
        std::fprintf(stderr, "%s is not set: skipping %s.\n", variable, qPrintable(enumLabel(kind)));
        return std::nullopt;
    }
    Server server { kind, settingsFrom(kind, QUrl(address)) };
    // A random suffix gives each run its own database, which drop removes at the end.
    server.settings.database = QStringLiteral("velmora_bench_") + SecureRandom::hex(4);
    const auto client = DatabaseClient::of(server.settings);
    // The database must exist before the CREATE TABLE statements can run in it.
    wait(client->createDatabaseIfMissing());
    const ScriptResult result = wait(client->runStatements(schemaStatements(kind)));
    if (!result.ok())
        qFatal("Could not build the benchmark schema: %s", qPrintable(*result.failure()->error));
    const QList<TableInfo> tables = wait(client->readSchema());
    // Only the table count and the first table's column count are checked, and the message reports
    // only the table count.
    if (tables.size() != kTables || tables.first().columns.size() != 15)
        qFatal("The benchmark schema reads back wrong: %d tables.", int(tables.size()));
    return server;
}

// Connects to an administrative database, postgres for PostgreSQL and none for MySQL, because
// PostgreSQL cannot drop the database a session is connected to.
void drop(const Server& server)
{
    DbSettings admin = server.settings;
    admin.database = server.kind == DbType::postgres ? QStringLiteral("postgres") : QString();
    const auto client = DatabaseClient::of(admin);
    wait(client->runStatements(QStringList {
        QStringLiteral("DROP DATABASE IF EXISTS ") + client->quote(server.settings.database) }));
}

/// The command line that runs readSchema's own queries with the server's client, and its environment.
QProcess* cliProcess(const Server& server)
{
    // The QProcess is created with new; the caller owns it, and the benchmark loop wraps it in a
    // unique_ptr.
    const DbSettings& s = server.settings;
    auto* process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList arguments;
    if (server.kind == DbType::postgres) {
        // The password travels in PGPASSWORD, keeping it out of the argument list.
        environment.insert(QStringLiteral("PGPASSWORD"), s.password);
        // -X skips psqlrc, -q quiets notices, and -A with -t prints unaligned rows without
        // headers.
        arguments = { QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
            QStringLiteral("-h"), s.host, QStringLiteral("-p"), QString::number(s.port), QStringLiteral("-U"),
            s.user, QStringLiteral("-d"), s.database };
        // Each catalog query is passed as its own -c, so psql runs them one after another.
        for (const QString& query : Internal::postgresSchemaQueries())
            arguments << QStringLiteral("-c") << query;
        process->setProgram(QStringLiteral("psql"));
    } else {
        environment.insert(QStringLiteral("MYSQL_PWD"), s.password);
        // The MySQL queries use ? for the schema name; each ? becomes the quoted database name,
        // for example 'velmora_bench_…'.
        QStringList queries = Internal::mysqlSchemaQueries();
        for (QString& query : queries)
            query.replace(QLatin1Char('?'), QLatin1Char('\'') + s.database + QLatin1Char('\''));
        // --no-defaults ignores option files, --protocol=TCP forces a network connection to the
        // given host and port, and --batch with --raw prints tab-separated rows without escaping.
        arguments = { QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"), QStringLiteral("-h"),
            s.host, QStringLiteral("-P"), QString::number(s.port), QStringLiteral("-u"), s.user,
            QStringLiteral("-D"), s.database, QStringLiteral("--batch"), QStringLiteral("--raw"),
            QStringLiteral("-e"), queries.join(QStringLiteral(";\n")) };
        process->setProgram(QStringLiteral("mariadb"));
    }
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    return process;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // Elements of a std::list keep their addresses, which the [&server] captures in the registered
    // lambdas rely on.
    std::list<Server> servers;
    if (auto server = prepare(DbType::postgres, "VELMORA_TEST_PG"))
        servers.push_back(*server);
    if (auto server = prepare(DbType::mysql, "VELMORA_TEST_MYSQL"))
        servers.push_back(*server);

    for (const Server& server : servers) {
        const std::string kind = enumName(server.kind).toStdString();
        benchmark::RegisterBenchmark(("readSchema/" + kind).c_str(),
            [&server](benchmark::State& state) {
                // One client per benchmark run, made outside the timed loop, so only readSchema
                // itself is measured.
                const auto client = DatabaseClient::of(server.settings);
                for (auto _ : state) {
                    const QList<TableInfo> tables = wait(client->readSchema());
                    benchmark::DoNotOptimize(tables.size());
                }
            })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("commandLine/" + kind).c_str(),
            [&server](benchmark::State& state) {
                for (auto _ : state) {
                    // A fresh process is built and started each iteration, so the client's
                    // start-up and connection are part of the timing.
                    std::unique_ptr<QProcess> process(cliProcess(server));
                    process->start();
                    process->waitForFinished(-1);
                    const QByteArray output = process->readAllStandardOutput();
                    // A non-zero exit or empty output marks the run as failed with the client's
                    // error text.
                    if (process->exitCode() != 0 || output.isEmpty())
                        state.SkipWithError(process->readAllStandardError().constData());
                    benchmark::DoNotOptimize(output.size());
                }
            })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Each benchmark database is dropped only after all benchmarks have finished.
    for (const Server& server : servers)
        drop(server);
    return 0;
}
