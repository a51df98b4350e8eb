/*
 * Implements the database operations for MySQL through one static MySqlDriver, which every
 * MySqlClient hands to DatabaseClient. Each operation opens its own MySqlConnection and closes it
 * on return. readSchema runs two catalog queries with the database name bound as a parameter, and
 * schemaFrom joins their rows into tables of columns. The statement runners optionally wrap a
 * batch in a transaction. They commit when every statement succeeded and roll back otherwise.
 */
#include "services/db/mysql_client.h"

#include "services/db/mysql_connection.h"

#include <QHash>

#include <algorithm>

namespace Velmora {

namespace {

using Internal::MySqlConnection;
using Internal::textOf;

// Fields by position: TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_KEY, EXTRA, COLUMN_DEFAULT.
constexpr auto kColumnsSql
    = "SELECT c.TABLE_NAME, c.COLUMN_NAME, c.COLUMN_TYPE, c.IS_NULLABLE, c.COLUMN_KEY, c.EXTRA, "
      "c.COLUMN_DEFAULT"
      " FROM information_schema.COLUMNS c"
      " JOIN information_schema.TABLES t ON t.TABLE_SCHEMA = c.TABLE_SCHEMA AND t.TABLE_NAME = c.TABLE_NAME"
      " WHERE c.TABLE_SCHEMA = ? AND t.TABLE_TYPE = 'BASE TABLE'"
      " ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION";
// Fields by position: TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME.
constexpr auto kForeignKeysSql
    = "SELECT TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME"
      " FROM information_schema.KEY_COLUMN_USAGE"
      " WHERE TABLE_SCHEMA = ? AND REFERENCED_TABLE_NAME IS NOT NULL";

// columnRows must follow kColumnsSql's field order and keyRows kForeignKeysSql's. Foreign keys are
// indexed first so that each column can look up its reference by "table.column" while it is built.
QList<TableInfo> schemaFrom(const QueryRows& columnRows, const QueryRows& keyRows)
{
    QHash<QString, ColumnRef> references; // "table.column" -> the column it links to; later rows win
    for (const QueryRow& row : keyRows) {
        const QVariantList& v = row.values();
        references.insert(textOf(v.at(0)) + QLatin1Char('.') + textOf(v.at(1)),
            ColumnRef { textOf(v.at(2)), textOf(v.at(3)) });
    }

    QList<TableInfo> tables;
    QHash<QString, qsizetype> tableIndex;
    for (const QueryRow& row : columnRows) {
        const QVariantList& v = row.values();
        const QString table = textOf(v.at(0));
        const QString extra = textOf(v.at(5)).toLower();
        ColumnInfo column;
        column.name = textOf(v.at(1));
        column.type = textOf(v.at(2));
        // Compared case-insensitively, so "YES" or "yes" gives true and any other text gives
        // false.
        column.nullable = textOf(v.at(3)).toUpper() == QLatin1String("YES");
        column.primaryKey = textOf(v.at(4)).toUpper() == QLatin1String("PRI");
        column.autoIncrement = extra.contains(QLatin1String("auto_increment"));
        // A column counts as having a default when COLUMN_DEFAULT is not NULL, or when the
        // lowercased EXTRA mentions "generated", as in "STORED GENERATED".
        column.hasDefault = !v.at(6).isNull() || extra.contains(QLatin1String("generated"));
        const auto reference = references.constFind(table + QLatin1Char('.') + column.name);
        if (reference != references.constEnd())
            column.references = *reference;

        // tableIndex maps a table name to its position in tables, and a new name is appended.
        // Since the rows arrive ordered by table and position, rows a.id, a.name, b.id give table
        // a with two columns, then table b with one.
        auto at = tableIndex.constFind(table);
        if (at == tableIndex.constEnd()) {
            at = tableIndex.insert(table, tables.size());
            tables.append(TableInfo { table, {} });
        }
        tables[*at].columns.append(std::move(column));
    }
    return tables;
}

bool isSystemSchema(const QString& name)
{
    // Lowercased first, so "MySQL" or "SYS" is filtered out too.
    const QString lower = name.toLower();
    return lower == QLatin1String("information_schema") || lower == QLatin1String("mysql")
        || lower == QLatin1String("performance_schema") || lower == QLatin1String("sys");
}

class MySqlDriver final : public Internal::DatabaseDriver {
public:
    // Opens without selecting a database, so a database that does not exist yet does not fail the
    // test. Any connection failure surfaces as the exception thrown by open.
    void testServer(const DbSettings& settings) const override { MySqlConnection::open(settings, false); }

    QStringList listDatabases(const DbSettings& settings) const override
    {
        MySqlConnection connection = MySqlConnection::open(settings, false);
        QStringList names;
        for (const QueryRow& row : connection.query(QStringLiteral("SHOW DATABASES"))) {
            // A row with no values gives an empty name, which is not a system schema and is kept.
            const QString name = row.values().isEmpty() ? QString() : textOf(row.values().first());
            if (!isSystemSchema(name))
                names.append(name);
        }
        // Sorted by QString's ordering, which is case-sensitive.
        std::sort(names.begin(), names.end());
        return names;
    }

    void createDatabaseIfMissing(const DbSettings& settings) const override
    {
        // The name is checked before connecting. The connection does not select the database,
        // since it may not exist yet.
        Internal::requireDatabaseName(settings);
        MySqlConnection connection = MySqlConnection::open(settings, false);
        connection.command(QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + quote(settings.database)
            + QStringLiteral(" CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"));
    }

    QList<TableInfo> readSchema(const DbSettings& settings) const override
    {
        // The database is selected, and its name goes to both queries as the bound "?" value
        // rather than being spliced into the SQL.
        MySqlConnection connection = MySqlConnection::open(settings);
        const QStringList schema { settings.database };
        const QueryRows columns = connection.query(QString::fromLatin1(kColumnsSql), schema);
        const QueryRows keys = connection.query(QString::fromLatin1(kForeignKeysSql), schema);
        return schemaFrom(columns, keys);
    }

    QueryRows query(const DbSettings& settings, const QString& sql) const override
    {
        // The temporary connection is closed as soon as the rows are returned.
        return MySqlConnection::open(settings).query(sql);
    }

    ScriptResult runStatements(
        const DbSettings& settings, const QStringList& statements, bool transaction) const override
    {
        MySqlConnection connection = MySqlConnection::open(settings);
        // The transaction starts before the first statement, so all of them commit or roll back
        // together.
        if (transaction)
            connection.command(QStringLiteral("START TRANSACTION"));
        // runInOrder calls the callback once per statement with an error text or nothing, and
        // result.ok() then decides between COMMIT and ROLLBACK.
        ScriptResult result = Internal::runInOrder(
            statements, [&](const QString& statement) { return connection.run(statement); });
        if (transaction && result.ok()) {
            connection.command(QStringLiteral("COMMIT"));
        } else if (transaction) {
            // When the failure took the connection with it, the server has rolled back already.
            const std::optional<QString> failure = connection.run(QStringLiteral("ROLLBACK"));
            // A failed ROLLBACK is thrown only while the connection is still alive. Otherwise the
            // result is returned with the statement's own failure.
            if (failure && !connection.lost())
                throw DatabaseException(failure->toStdString());
        }
        return result;
    }

    ScriptResult runBound(
        const DbSettings& settings, const QList<BoundStatement>& statements, bool transaction) const override
    {
        MySqlConnection connection = MySqlConnection::open(settings);
        if (transaction)
            connection.command(QStringLiteral("START TRANSACTION"));
        // The first callback prepares each statement on this connection and reports a failure
        // through `error`. The second executes a prepared statement with one list of values.
        ScriptResult result = Internal::runBoundInOrder(
            statements,
            [&](const BoundStatement& statement, std::optional<QString>& error) {
                return connection.prepare(statement.sql, error);
            },
            [&](const MySqlConnection::Prepared& prepared, const QVariantList& run) {
                return connection.execute(prepared.get(), run);
            });
        if (transaction && result.ok()) {
            connection.command(QStringLiteral("COMMIT"));
        } else if (transaction) {
            // When the failure took the connection with it, the server has rolled back already.
            const std::optional<QString> failure = connection.run(QStringLiteral("ROLLBACK"));
            if (failure && !connection.lost())
                throw DatabaseException(failure->toStdString());
        }
        return result;
    }

    QString quote(const QString& name) const override
    {
        // The backtick is passed as the quote character, so quoteIdentifier wraps the name in
        // backticks.
        return Internal::quoteIdentifier(name, QLatin1Char('`'));
    }
};

// The function-local static is built once, on the first call, with initialisation that C++ makes
// thread-safe. It lives to program exit, so the reference each client keeps stays valid.
const MySqlDriver& driver()
{
    static const MySqlDriver instance;
    return instance;
}

} // namespace

// The client is given both the settings and the shared driver. The rvalue overload is deleted in
// the header because the client keeps a reference to the settings.
MySqlClient::MySqlClient(const DbSettings& settings)
    : DatabaseClient(settings, driver())
{ }

QString MySqlClient::quote(const QString& name) const
{
    return driver().quote(name);
}

QStringList Internal::mysqlSchemaQueries()
{
    // The same two SQL texts that readSchema runs, in the same order: columns first, then foreign
    // keys.
    return { QString::fromLatin1(kColumnsSql), QString::fromLatin1(kForeignKeysSql) };
}

} // namespace Velmora
