/*
 * Runs each DatabaseClient operation by copying what it needs into a lambda and handing it to
 * offThread, so the blocking driver call happens on a pool thread and the coroutine resumes with
 * its result or exception. The factory chooses the MySQL or PostgreSQL subclass from the settings'
 * type, and that subclass passes its driver to the protected constructor. ScriptResult and
 * QueryRow lookups live here too, along with small Internal helpers the drivers share: identifier
 * quoting, connection-failure sentences and the database-name check.
 */
#include "services/db/database_client.h"

#include "core/off_thread.h"
#include "services/db/mysql_client.h"
#include "services/db/postgres_client.h"
#include "services/db/sql_splitter.h"

#include <algorithm>

namespace Velmora {

// Results -----------------------------------------------------------------------------------------

const StatementResult* ScriptResult::failure() const
{
    // Returns a pointer into results, so it stays valid only while this ScriptResult lives
    // unchanged.
    for (const StatementResult& result : results) {
        if (result.error)
            return &result;
    }
    return nullptr;
}

int ScriptResult::applied() const
{
    int count = 0;
    // Counts the entries without an error; for example [ok, ok, error] gives 2.
    for (const StatementResult& result : results)
        count += result.error ? 0 : 1;
    return count;
}

QueryRow::QueryRow(QStringList columns, QVariantList values)
    : m_columns(std::move(columns))
    , m_values(std::move(values))
{ }

QVariant QueryRow::value(const QString& column) const
{
    // A missing column gives -1. A row with fewer values than columns also falls through. Both
    // yield a null QVariant, the same as SQL NULL, so use contains to tell them apart.
    const qsizetype index = m_columns.indexOf(column);
    return index < 0 || index >= m_values.size() ? QVariant() : m_values.at(index);
}

// DatabaseClient ----------------------------------------------------------------------------------

DatabaseClient::DatabaseClient(const DbSettings& settings, const Internal::DatabaseDriver& driver)
    : m_settings(settings)
    , m_driver(driver)
{ }

DatabaseClient::~DatabaseClient() = default;

std::unique_ptr<DatabaseClient> DatabaseClient::of(const DbSettings& settings)
{
    // Any type other than mysql gets a PostgresClient.
    if (settings.type == DbType::mysql)
        return std::make_unique<MySqlClient>(settings);
    return std::make_unique<PostgresClient>(settings);
}

// Each operation copies the settings and the driver before it leaves the caller's thread.

QCoro::Task<> DatabaseClient::testServer()
{
    // The settings are copied because m_settings is a reference the caller may edit or destroy
    // during the await. The driver is safe to keep by pointer because it lives as long as the
    // program, so the client itself may go away mid-operation.
    const DbSettings settings = m_settings;
    const Internal::DatabaseDriver* driver = &m_driver;
    auto work = [settings, driver] { driver->testServer(settings); };
    co_await offThread(std::move(work));
}

QCoro::Task<QStringList> DatabaseClient::listDatabases()
{
    const DbSettings settings = m_settings;
    const Internal::DatabaseDriver* driver = &m_driver;
    auto work = [settings, driver] { return driver->listDatabases(settings); };
    co_return co_await offThread(std::move(work));
}

QCoro::Task<> DatabaseClient::createDatabaseIfMissing()
{
    const DbSettings settings = m_settings;
    const Internal::DatabaseDriver* driver = &m_driver;
    auto work = [settings, driver] { driver->createDatabaseIfMissing(settings); };
    co_await offThread(std::move(work));
}

QCoro::Task<QList<TableInfo>> DatabaseClient::readSchema()
{
    const DbSettings settings = m_settings;
    const Internal::DatabaseDriver* driver = &m_driver;
    auto work = [settings, driver] { return driver->readSchema(settings); };
    co_return co_await offThread(std::move(work));
}

QCoro::Task<QueryRows> DatabaseClient::query(QString sql)
{
    const DbSettings settings = m_settings;
    const Internal::DatabaseDriver* driver = &m_driver;
    auto work = [settings, driver, sql] { return driver->query(settings, sql); };
    co_return co_await offThread(std::move(work));
}

QCoro::Task<ScriptResult> DatabaseClient::runStatements(QStringList statements, bool transaction)
{
    // An empty list returns an empty, ok result without opening a connection or using a pool
    // thread.
    if (statements.isEmpty())
        co_return ScriptResult {};
    const DbSettings settings = m_settings;
    const Internal::DatabaseDriver* driver = &m_driver;
    auto work = [settings, driver, statements, transaction] {
        return driver->runStatements(settings, statements, transaction);
    };
    co_return co_await offThread(std::move(work));
}

QCoro::Task<ScriptResult> DatabaseClient::runStatements(QList<BoundStatement> statements, bool transaction)
{
    // This matches runBoundInOrder, which skips statements without runs: if no statement has a
    // run, nothing is sent and no connection is opened.
    const bool anyRun = std::any_of(statements.cbegin(), statements.cend(),
        [](const BoundStatement& statement) { return !statement.runs.isEmpty(); });
    if (!anyRun)
        co_return ScriptResult {};
    const DbSettings settings = m_settings;
    const Internal::DatabaseDriver* driver = &m_driver;
    auto work = [settings, driver, statements = std::move(statements), transaction] {
        return driver->runBound(settings, statements, transaction);
    };
    co_return co_await offThread(std::move(work));
}

QString DatabaseClient::placeholder(int position) const
{
    // For example, position 3 gives "$3" on PostgreSQL, while MySQL gets "?" whatever the
    // position.
    return kind() == DbType::postgres ? QLatin1Char('$') + QString::number(position) : QStringLiteral("?");
}

QCoro::Task<ScriptResult> DatabaseClient::runScript(QString script)
{
    const DbSettings settings = m_settings;
    const Internal::DatabaseDriver* driver = &m_driver;
    // Splitting a large script is work too: it happens on the pool thread with the run.
    const DbType type = kind();
    auto work = [settings, driver, script, type] {
        const QStringList statements = splitSqlStatements(script, type);
        // When the splitter finds no statements, the result is empty and the driver is never
        // called; scripts always run outside a transaction.
        return statements.isEmpty() ? ScriptResult {} : driver->runStatements(settings, statements, false);
    };
    co_return co_await offThread(std::move(work));
}

QCoro::Task<QMap<QString, qint64>> DatabaseClient::rowCounts(QStringList tables)
{
    const DbSettings settings = m_settings;
    const Internal::DatabaseDriver* driver = &m_driver;
    auto work = [settings, driver, tables] {
        QMap<QString, qint64> counts;
        for (const QString& table : tables) {
            // -1 means the count failed. A query that answers no rows, or a value that does not
            // parse as an integer, gives 0 instead.
            qint64 count = -1;
            try {
                const QueryRows rows = driver->query(
                    settings, QStringLiteral("SELECT COUNT(*) AS n FROM ") + driver->quote(table));
                bool parsed = false;
                const qint64 n = rows.isEmpty()
                    ? 0
                    : rows.first().value(QStringLiteral("n")).toString().toLongLong(&parsed);
                count = parsed ? n : 0;
            } catch (const std::exception&) {
                count = -1;
            }
            counts.insert(table, count);
        }
        return counts;
    };
    co_return co_await offThread(std::move(work));
}

// Shared helpers ----------------------------------------------------------------------------------

namespace Internal {

QString quoteIdentifier(const QString& name, QChar quote)
{
    QString doubled = name;
    // With quote '"', the name a"b becomes "a""b".
    doubled.replace(quote, QString(2, quote));
    return quote + doubled + quote;
}

QString connectionFailure(DbType kind, const DbSettings& settings, QString reason)
{
    // Collapses whitespace first, so "  timed out\n" becomes "timed out" and then "Timed out.".
    reason = reason.simplified();
    if (reason.isEmpty())
        reason = QStringLiteral("the server gave no reason");
    if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QLatin1Char('?'))
        && !reason.endsWith(QLatin1Char('!')))
        reason += QLatin1Char('.');
    // The fallback above guarantees the text is not empty, so index 0 exists.
    reason[0] = reason.at(0).toUpper();
    return QStringLiteral("Could not connect to %1 at %2:%3. %4")
        .arg(enumLabel(kind), settings.host, QString::number(settings.port), reason);
}

QString tlsRequiredReason()
{
    return QStringLiteral(
        "The server does not offer TLS, and this connection requires it. Turn on TLS on the "
        "server, or turn off \"Require TLS\".");
}

void requireDatabaseName(const DbSettings& settings)
{
    // A name made only of whitespace counts as missing.
    if (settings.database.trimmed().isEmpty())
        throw DatabaseException(
            "No database is named in the connection settings. Enter a database name first.");
}

} // namespace Internal

} // namespace Velmora
