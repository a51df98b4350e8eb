// SeedWriter::write of 100,000 sample rows into an accounts table and three linked tables that
// already hold rows (so every id is shifted and every link follows), beside the same final rows
// sent as plain INSERTs of 50 rows in one transaction by the servers' own command-line clients
// (psql, mariadb). Each timed run starts from the same ten rows per table.
// Needs VELMORA_TEST_PG and/or VELMORA_TEST_MYSQL (bench/seed/run.sh starts the servers).
#include "core/secure_random.h"
#include "services/db/database_client.h"
#include "services/db/seed_writer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <list>

using namespace Velmora;

namespace {

constexpr int kExisting = 10; // rows per table before each run
// 1,000 + 9,000 + 40,000 + 50,000 gives 100,000 new rows per run.
constexpr int kAccounts = 1'000, kAuthors = 9'000, kBooks = 40'000, kReviews = 50'000; // 100,000 rows
// baselineScript writes this same value into every password_hash it sends, in place of the seed's
// plain value.
constexpr auto kHash
    = "$2a$10$abcdefghijklmnopqrstuu5Bx0fKcy8lA0V3s0tCUVtQ0uW5yGd6e"; // the baseline's stand-in

// One server under test. It holds the settings, the schema read back after setup (which SeedWriter
// is given), and the SQL script that the command-line baseline runs.
struct Server {
    DbType kind;
    DbSettings settings; // with the benchmark's database selected
    QList<TableInfo> tables;
    QString script; // the baseline's SQL
};

// Host, user and password come from the URL. When the URL has no port, defaultPort for the kind is
// used. The database is left empty for the caller to set.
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

// Blocks until the task finishes and returns its value. All database work in this benchmark is run
// this way.
template<typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Runs the statements and aborts the whole program with qFatal on the first failure, printing that
// statement and its error.
void run(const DbSettings& settings, const QStringList& statements)
{
    const ScriptResult result = wait(DatabaseClient::of(settings)->runStatements(statements));
    if (!result.ok())
        qFatal("%s -> %s", qPrintable(result.failure()->statement), qPrintable(*result.failure()->error));
}

QStringList schemaStatements(DbType kind)
{
    // Ids use each server's auto-numbering (SERIAL or AUTO_INCREMENT), and booleans use its own
    // type. The REFERENCES clauses mean parents must be filled before children.
    const QString key = kind == DbType::postgres ? QStringLiteral("SERIAL PRIMARY KEY")
                                                 : QStringLiteral("INT AUTO_INCREMENT PRIMARY KEY");
    const QString flag = kind == DbType::postgres ? QStringLiteral("BOOLEAN") : QStringLiteral("TINYINT(1)");
    return {
        QStringLiteral(
            "CREATE TABLE accounts (id %1, email VARCHAR(120) NOT NULL, password_hash VARCHAR(100) NOT "
            "NULL, name VARCHAR(80) NOT NULL)")
            .arg(key),
        QStringLiteral("CREATE TABLE authors (id %1, name VARCHAR(80) NOT NULL, born DATE NULL)").arg(key),
        QStringLiteral("CREATE TABLE books (id %1, author_id INT NOT NULL REFERENCES authors (id), title "
                       "VARCHAR(120) NOT NULL, price DECIMAL(10,2) NOT NULL, in_stock %2 NOT NULL)")
            .arg(key, flag),
        QStringLiteral(
            "CREATE TABLE reviews (id %1, book_id INT NOT NULL REFERENCES books (id), account_id INT "
            "NOT NULL REFERENCES accounts (id), stars INT NOT NULL, body TEXT NULL)")
            .arg(key),
    };
}

/// The ten rows every table holds before a run, with ids 1..10.
QStringList existingRows(DbType kind)
{
    // Booleans are written as each server takes them: true on PostgreSQL, 1 on MySQL.
    const QString yes = kind == DbType::postgres ? QStringLiteral("true") : QStringLiteral("1");
    QStringList statements;
    // Each i inserts one row per table in parent order, so book i links to author i, and review i
    // links to book i and account i. This yields ids 1 to 10 only in freshly created tables.
    for (int i = 1; i <= kExisting; ++i) {
        statements
            << QStringLiteral(
                   "INSERT INTO accounts (email, password_hash, name) VALUES ('old%1@example.com', "
                   "'x', 'Old %1')")
                   .arg(i)
            << QStringLiteral("INSERT INTO authors (name) VALUES ('Old author %1')").arg(i)
            << QStringLiteral("INSERT INTO books (author_id, title, price, in_stock) VALUES (%1, 'Old', "
                              "1.00, %2)")
                   .arg(i)
                   .arg(yes)
            << QStringLiteral("INSERT INTO reviews (book_id, account_id, stars) VALUES (%1, %1, 3)").arg(i);
    }
    return statements;
}

QStringList resetStatements(DbType kind)
{
    QStringList statements;
    // Rows above 10 are deleted children first, so no remaining row ever links to a deleted one.
    for (const char* table : { "reviews", "books", "authors", "accounts" })
        statements << QStringLiteral("DELETE FROM %1 WHERE id > %2").arg(QLatin1String(table)).arg(kExisting);
    // The numbering is reset so the next id is 11 again: setval to 10 on PostgreSQL,
    // AUTO_INCREMENT = 11 on MySQL.
    for (const char* table : { "accounts", "authors", "books", "reviews" }) {
        statements << (kind == DbType::postgres
                ? QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), %2)")
                      .arg(QLatin1String(table))
                      .arg(kExisting)
                : QStringLiteral("ALTER TABLE %1 AUTO_INCREMENT = %2")
                      .arg(QLatin1String(table))
                      .arg(kExisting + 1));
    }
    return statements;
}

using Row = QList<std::optional<QString>>;

/// The AI's rows: ids from 1, links to those ids.
QList<SeedTable> seedTables()
{
    SeedTable accounts { QStringLiteral("accounts"),
        { QStringLiteral("id"), QStringLiteral("email"), QStringLiteral("password_hash"),
            QStringLiteral("name") },
        {} };
    // Accounts get ids 1 to 1,000. The apostrophe in each name makes every row need quote
    // escaping.
    for (int i = 1; i <= kAccounts; ++i)
        accounts.rows.append(Row { QString::number(i), QStringLiteral("user%1@example.com").arg(i),
            QStringLiteral("secret"), QStringLiteral("User O'Neil %1").arg(i) });
    SeedTable authors { QStringLiteral("authors"),
        { QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("born") }, {} };
    // Authors are born on 1970-01-DD with DD = 1 + i % 28, except every third author (i % 3 == 0),
    // whose born is NULL. For example, author 1 is born 1970-01-02 and author 3 has no date.
    for (int i = 1; i <= kAuthors; ++i)
        authors.rows.append(Row { QString::number(i), QStringLiteral("Author %1").arg(i),
            i % 3 ? std::optional<QString>(
                QStringLiteral("1970-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')))
                  : std::nullopt });
    SeedTable books { QStringLiteral("books"),
        { QStringLiteral("id"), QStringLiteral("author_id"), QStringLiteral("title"), QStringLiteral("price"),
            QStringLiteral("in_stock") },
        {} };
    // Book i belongs to author 1 + i % 9,000, which stays inside 1..9,000. Titles carry double
    // quotes, and the price is i % 90 followed by .99, so book 95 costs 5.99.
    for (int i = 1; i <= kBooks; ++i)
        books.rows.append(Row { QString::number(i), QString::number(1 + i % kAuthors),
            QStringLiteral("Book \"%1\" of the series").arg(i), QStringLiteral("%1.99").arg(i % 90),
            i % 2 ? QStringLiteral("true") : QStringLiteral("false") });
    SeedTable reviews { QStringLiteral("reviews"),
        { QStringLiteral("id"), QStringLiteral("book_id"), QStringLiteral("account_id"),
            QStringLiteral("stars"), QStringLiteral("body") },
        {} };
    // Review i links to book 1 + i % 40,000 and account 1 + i % 1,000, and has 1 + i % 5 stars.
    // Its body holds an apostrophe.
    for (int i = 1; i <= kReviews; ++i)
        reviews.rows.append(Row { QString::number(i), QString::number(1 + i % kBooks),
            QString::number(1 + i % kAccounts), QString::number(1 + i % 5),
            QStringLiteral("It's a fine read, number %1; would read again.").arg(i) });
    // Children first, as an AI may answer: the writer orders them.
    return { reviews, books, authors, accounts };
}

// Turns a value into an SQL literal: NULL for an empty optional, otherwise a single-quoted string
// with each quote doubled. On MySQL each backslash is doubled first. For example, O'Neil becomes
// 'O''Neil'.
QString literal(DbType kind, const std::optional<QString>& value)
{
    if (!value)
        return QStringLiteral("NULL");
    QString text = *value;
    if (kind == DbType::mysql)
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

/// The same final rows (ids and links shifted by ten, the hash in place, booleans as the
/// server takes them) as INSERTs of 50 rows in one transaction.
QString baselineScript(DbType kind, QList<SeedTable> tables)
{
    const bool pg = kind == DbType::postgres;
    QString script = pg ? QStringLiteral("BEGIN;\n") : QStringLiteral("START TRANSACTION;\n");
    std::reverse(tables.begin(), tables.end()); // parents first
    for (const SeedTable& table : tables) {
        // One INSERT head per table, listing the seed's columns with the explicit ids included.
        const QString head = QStringLiteral("INSERT INTO %1 (%2) %3VALUES ")
                                 .arg(table.table, table.columns.join(QStringLiteral(", ")),
                                     pg ? QStringLiteral("OVERRIDING SYSTEM VALUE ") : QString());
        // Rows go in batches of 50 per INSERT, so 1,000 accounts give 20 statements and 50,000
        // reviews give 1,000.
        for (qsizetype start = 0; start < table.rows.size(); start += 50) {
            QStringList rows;
            for (qsizetype r = start; r < std::min<qsizetype>(start + 50, table.rows.size()); ++r) {
                Row row = table.rows.at(r);
                for (qsizetype c = 0; c < row.size(); ++c) {
                    const QString& column = table.columns.at(c);
                    // id and every column ending in _id are shifted past the ten existing rows.
                    // Review 1, linking to book 2 and account 2, becomes id 11 linking to book 12
                    // and account 12.
                    if (column == QLatin1String("id") || column.endsWith(QLatin1String("_id")))
                        row[c] = QString::number(row[c]->toLongLong() + kExisting);
                    else if (column == QLatin1String("password_hash"))
                        row[c] = QString::fromLatin1(kHash);
                    else if (column == QLatin1String("in_stock") && !pg)
                        row[c] = *row[c] == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0");
                }
                QStringList values;
                for (const auto& value : row)
                    values.append(literal(kind, value));
                rows.append(QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')'));
            }
            script += head + rows.join(QStringLiteral(", ")) + QStringLiteral(";\n");
        }
        // Explicit ids do not advance a PostgreSQL serial sequence, so after each table's inserts
        // the sequence is set to that table's highest id.
        if (pg)
            script += QStringLiteral(
                "SELECT setval(pg_get_serial_sequence('%1', 'id'), (SELECT MAX(id) FROM %1));\n")
                          .arg(table.table);
    }
    return script + QStringLiteral("COMMIT;\n");
}

// Returns nothing, with a note on stderr, when the environment variable is empty. Otherwise it
// creates a database with a random suffix, creates the tables, adds ten rows to each, reads the
// schema back and builds the baseline script.
std::optional<Server> prepare(DbType kind, const char* variable, const QList<SeedTable>& seed)
{
    const QString address = qEnvironmentVariable(variable);
    if (address.isEmpty()) {
        std::fprintf(stderr, "%s is not set: skipping %s.\n", variable, qPrintable(enumLabel(kind)));
        return std::nullopt;
    }
    Server server { kind, settingsFrom(kind, QUrl(address)), {}, {} };
    server.settings.database = QStringLiteral("velmora_bench_") + SecureRandom::hex(4);
    const auto client = DatabaseClient::of(server.settings);
    wait(client->createDatabaseIfMissing());
    run(server.settings, schemaStatements(kind) + existingRows(kind));
    server.tables = wait(client->readSchema());
    server.script = baselineScript(kind, seed);
    return server;
}

void drop(const Server& server)
{
    DbSettings admin = server.settings;
    // The admin connection uses the postgres database on PostgreSQL, since a session cannot drop
    // the database it is connected to, and no database on MySQL. WITH (FORCE) ends other sessions
    // on PostgreSQL first.
    admin.database = server.kind == DbType::postgres ? QStringLiteral("postgres") : QString();
    const auto client = DatabaseClient::of(admin);
    QString sql = QStringLiteral("DROP DATABASE IF EXISTS ") + client->quote(server.settings.database);
    if (server.kind == DbType::postgres)
        sql += QStringLiteral(" WITH (FORCE)");
    wait(client->runStatements(QStringList { sql }));
}

/// Checks that a run left the expected rows: 100,010 in all.
void checkRows(benchmark::State& state, const Server& server)
{
    // Sums the counts of all four tables in one query. A full run leaves 100,000 new rows plus 4 ×
    // 10 existing ones, 100,040 in all.
    const QueryRows rows
        = wait(DatabaseClient::of(server.settings)
                   ->query(QStringLiteral(
                       "SELECT (SELECT COUNT(*) FROM accounts) + (SELECT COUNT(*) FROM authors) + "
                       "(SELECT COUNT(*) FROM books) + (SELECT COUNT(*) FROM reviews) AS n")));
    const qlonglong n = rows.value(0).value(QStringLiteral("n")).toString().toLongLong();
    if (n != kAccounts + kAuthors + kBooks + kReviews + 4 * kExisting)
        state.SkipWithError(qPrintable(QStringLiteral("%1 rows after the run").arg(n)));
}

// Builds, but does not start, a psql or mariadb process that runs the script; the caller owns it.
// Passwords go through PGPASSWORD or MYSQL_PWD in the environment rather than the command line.
QProcess* cliProcess(const Server& server, const QString& scriptFile)
{
    const DbSettings& s = server.settings;
    auto* process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (server.kind == DbType::postgres) {
        environment.insert(QStringLiteral("PGPASSWORD"), s.password);
        process->setProgram(QStringLiteral("psql"));
        // -X skips the psqlrc file. ON_ERROR_STOP=1 makes psql stop at the first error with a
        // non-zero exit code, which the benchmark checks. Query output goes to /dev/null.
        process->setArguments({ QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
            QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), s.host, QStringLiteral("-p"),
            QString::number(s.port), QStringLiteral("-U"), s.user, QStringLiteral("-d"), s.database,
            QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-f"), scriptFile });
    } else {
        environment.insert(QStringLiteral("MYSQL_PWD"), s.password);
        process->setProgram(QStringLiteral("mariadb"));
        // --no-defaults ignores option files, and the script is fed to the client through standard
        // input.
        process->setArguments({ QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"),
            QStringLiteral("-h"), s.host, QStringLiteral("-P"), QString::number(s.port), QStringLiteral("-u"),
            s.user, QStringLiteral("-D"), s.database, QStringLiteral("--batch") });
        process->setStandardInputFile(scriptFile);
    }
    process->setProcessEnvironment(environment);
    return process;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir scripts;

    const QList<SeedTable> seed = seedTables();
    // A std::list keeps each Server at a fixed address, which the registered lambdas hold by
    // reference until the benchmarks run.
    std::list<Server> servers;
    if (auto server = prepare(DbType::postgres, "VELMORA_TEST_PG", seed))
        servers.push_back(*server);
    if (auto server = prepare(DbType::mysql, "VELMORA_TEST_MYSQL", seed))
        servers.push_back(*server);

    for (const Server& server : servers) {
        const std::string kind = enumName(server.kind).toStdString();
        // The script is written once per server before registration, named after the kind, in a
        // temporary folder that lives until main returns.
        const QString scriptFile = scripts.filePath(QString::fromStdString(kind) + QStringLiteral(".sql"));
        QFile file(scriptFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(server.script.toUtf8()) < 0)
            qFatal("Could not write %s", qPrintable(scriptFile));
        file.close();

        // Each repetition is a single iteration, five repetitions in all, and only the aggregates
        // are reported. The reset and the row check are paused out of the timing, so what is
        // measured is building the writer and its write.
        benchmark::RegisterBenchmark(("seedWriter/" + kind).c_str(),
            [&server, &seed](benchmark::State& state) {
                const auto client = DatabaseClient::of(server.settings);
                AuthInfo auth;
                auth.table = QStringLiteral("accounts");
                for (auto _ : state) {
                    state.PauseTiming();
                    run(server.settings, resetStatements(server.kind));
                    state.ResumeTiming();
                    // The writer gets the schema read back in prepare, with accounts named as the
                    // auth table.
                    SeedWriter writer(*client, server.tables, auth);
                    const SeedOutcome outcome = wait(writer.write(seed));
                    // A failed write marks the run as an error instead of aborting, and the row
                    // check still runs.
                    if (!outcome.result.ok())
                        state.SkipWithError(qPrintable(*outcome.result.failure()->error));
                    state.PauseTiming();
                    checkRows(state, server);
                    state.ResumeTiming();
                }
            })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        // The same measure for the command-line client: only starting the process, running the
        // script and waiting for it to exit are timed.
        benchmark::RegisterBenchmark(("commandLine/" + kind).c_str(),
            [&server, scriptFile](benchmark::State& state) {
                for (auto _ : state) {
                    state.PauseTiming();
                    run(server.settings, resetStatements(server.kind));
                    state.ResumeTiming();
                    std::unique_ptr<QProcess> process(cliProcess(server, scriptFile));
                    process->start();
                    process->waitForFinished(-1);
                    // A non-zero exit reports the client's stderr as the error.
                    if (process->exitCode() != 0)
                        state.SkipWithError(process->readAllStandardError().constData());
                    state.PauseTiming();
                    checkRows(state, server);
                    state.ResumeTiming();
                }
            })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Each benchmark database is dropped only after all runs have finished.
    for (const Server& server : servers)
        drop(server);
    return 0;
}
