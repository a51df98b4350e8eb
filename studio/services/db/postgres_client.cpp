/*
 * Implements PostgreSQL behind the generic DatabaseClient. An unnamed-namespace PostgresDriver
 * carries out each operation on a fresh PgConnection opened for that call, and PostgresClient
 * hands the driver's single static instance to DatabaseClient. readSchema runs the columns and
 * keys catalog queries, and schemaFrom folds their rows into a TableInfo list. runStatements and
 * runBound wrap the work in BEGIN and COMMIT or ROLLBACK when asked. runBound prepares each
 * statement once and executes it for every run of bound values.
 */
#include "services/db/postgres_client.h"

#include "services/db/pg_connection.h"

#include <QHash>
#include <QSet>

namespace Velmora {

namespace {

using Internal::PgConnection;
using Internal::textOf;

// Fields by position: table_name, column_name, data_type, character_maximum_length,
// numeric_precision, numeric_scale, is_nullable, column_default, is_identity. The base tables are
// matched as a set: joined row by row with information_schema.tables, the planner walks every
// column once per table, and 300 tables take seconds.
constexpr auto kColumnsSql
    = "SELECT c.table_name, c.column_name, c.data_type, c.character_maximum_length, c.numeric_precision,"
      " c.numeric_scale, c.is_nullable, c.column_default, c.is_identity"
      " FROM information_schema.columns c"
      " WHERE c.table_schema = 'public' AND c.table_name IN (SELECT t.table_name FROM "
      "information_schema.tables t"
      " WHERE t.table_schema = 'public' AND t.table_type = 'BASE TABLE')"
      " ORDER BY c.table_name, c.ordinal_position";

// Fields by position: constraint_type, table_name, column_name, foreign_table_name,
// foreign_column_name. Read from the catalog, not information_schema: there a constraint is
// found by its name alone, which is only unique per table, and the columns of a key over
// several columns cannot be paired with the columns they reference.
constexpr auto kKeysSql
    = "SELECT CASE con.contype WHEN 'p' THEN 'PRIMARY KEY' ELSE 'FOREIGN KEY' END,"
      " cl.relname, a.attname, fcl.relname, fa.attname"
      " FROM pg_catalog.pg_constraint con"
      " JOIN pg_catalog.pg_class cl ON cl.oid = con.conrelid"
      " JOIN pg_catalog.pg_namespace n ON n.oid = cl.relnamespace"
      " CROSS JOIN LATERAL unnest(con.conkey, con.confkey) AS k(attnum, fattnum)"
      " JOIN pg_catalog.pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum"
      " LEFT JOIN pg_catalog.pg_class fcl ON fcl.oid = con.confrelid"
      " LEFT JOIN pg_catalog.pg_attribute fa ON fa.attrelid = con.confrelid AND fa.attnum = k.fattnum"
      " WHERE n.nspname = 'public' AND con.contype IN ('p', 'f')"
      " ORDER BY cl.relname, con.conname";

// Builds the displayed type from positions 2 to 5 of a columns row. A length wins: character
// varying with length 255 gives "character varying(255)". Only numeric gets precision and scale:
// precision 10 and scale 2 give "numeric(10,2)", and a missing scale gives "numeric(10,0)".
// Integer types also report a precision but stay plain, because their data_type is not numeric.
QString columnType(const QVariantList& v)
{
    const QString dataType = textOf(v.at(2));
    if (!v.at(3).isNull())
        return dataType + QLatin1Char('(') + textOf(v.at(3)) + QLatin1Char(')');
    if (dataType == QLatin1String("numeric") && !v.at(4).isNull())
        return QStringLiteral("numeric(%1,%2)")
            .arg(textOf(v.at(4)), v.at(5).isNull() ? QStringLiteral("0") : textOf(v.at(5)));
    return dataType;
}

// Joins the two query results. The key rows become a set of primary-key columns and a map of
// links. Then each column row becomes a ColumnInfo appended to its table. Tables appear in the
// order their first column arrives, which is table_name order from the columns query.
QList<TableInfo> schemaFrom(const QueryRows& columnRows, const QueryRows& keyRows)
{
    QSet<QString> primaryKeys; // "table.column"
    QHash<QString, ColumnRef> references; // "table.column" -> the column it links to; later rows win
    for (const QueryRow& row : keyRows) {
        const QVariantList& v = row.values();
        // Keys have the form "table.column". A key over several columns yields one row, and one
        // entry, per column.
        const QString key = textOf(v.at(1)) + QLatin1Char('.') + textOf(v.at(2));
        const QString kind = textOf(v.at(0));
        if (kind == QLatin1String("PRIMARY KEY"))
            primaryKeys.insert(key);
        else if (kind == QLatin1String("FOREIGN KEY") && !v.at(3).isNull())
            references.insert(key, ColumnRef { textOf(v.at(3)), textOf(v.at(4)) });
    }

    QList<TableInfo> tables;
    QHash<QString, qsizetype> tableIndex;
    for (const QueryRow& row : columnRows) {
        const QVariantList& v = row.values();
        const QString table = textOf(v.at(0));
        const QVariant columnDefault = v.at(7);
        // information_schema reports is_identity and is_nullable as "YES" or "NO".
        const bool identity = textOf(v.at(8)).toUpper() == QLatin1String("YES");
        ColumnInfo column;
        column.name = textOf(v.at(1));
        column.type = columnType(v);
        column.nullable = textOf(v.at(6)).toUpper() == QLatin1String("YES");
        const QString key = table + QLatin1Char('.') + column.name;
        column.primaryKey = primaryKeys.contains(key);
        // A serial column's default starts with nextval(. An identity column counts as both
        // auto-incrementing and defaulted, even though its column_default is null.
        column.autoIncrement
            = textOf(columnDefault).toLower().startsWith(QLatin1String("nextval(")) || identity;
        column.hasDefault = !columnDefault.isNull() || identity;
        const auto reference = references.constFind(key);
        if (reference != references.constEnd())
            column.references = *reference;

        // tableIndex maps a name to its position in tables, so each later column finds its table
        // in one lookup.
        auto at = tableIndex.constFind(table);
        if (at == tableIndex.constEnd()) {
            at = tableIndex.insert(table, tables.size());
            tables.append(TableInfo { table, {} });
        }
        tables[*at].columns.append(std::move(column));
    }
    return tables;
}

class PostgresDriver final : public Internal::DatabaseDriver {
public:
    // Connects to the "postgres" database, so this checks the server and credentials without
    // needing the chosen database; the connection closes at once.
    void testServer(const DbSettings& settings) const override { PgConnection::open(settings, false); }

    QStringList listDatabases(const DbSettings& settings) const override
    {
        PgConnection connection = PgConnection::open(settings, false);
        QStringList names;
        for (const QueryRow& row : connection.query(
                 QStringLiteral("SELECT datname FROM pg_database WHERE NOT datistemplate ORDER BY datname")))
            names.append(textOf(row.values().value(0)));
        return names;
    }

    void createDatabaseIfMissing(const DbSettings& settings) const override
    {
        Internal::requireDatabaseName(settings);
        PgConnection connection = PgConnection::open(settings, false);
        const QStringList name { settings.database };
        // Here the name goes as a bound parameter. CREATE DATABASE below takes no parameters, so
        // there it goes as a quoted identifier.
        if (!connection.query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = $1"), name).isEmpty())
            return;
        const Internal::PgResult created
            = connection.exec(QStringLiteral("CREATE DATABASE ") + quote(settings.database));
        // Another client may have created it since the check; that is as good.
        const char* state = PQresultErrorField(created.get(), PG_DIAG_SQLSTATE);
        // 42P04 is the SQLSTATE for a database that already exists; any other failure throws.
        if (!created.succeeded() && !(state && qstrcmp(state, "42P04") == 0))
            throw DatabaseException(created.errorText().toStdString());
    }

    QList<TableInfo> readSchema(const DbSettings& settings) const override
    {
        // Both queries run on one connection to the selected database.
        PgConnection connection = PgConnection::open(settings);
        const QueryRows columns = connection.query(QString::fromLatin1(kColumnsSql));
        const QueryRows keys = connection.query(QString::fromLatin1(kKeysSql));
        return schemaFrom(columns, keys);
    }

    QueryRows query(const DbSettings& settings, const QString& sql) const override
    {
        // The connection lives only for this query and closes when the temporary is destroyed.
        return PgConnection::open(settings).query(sql);
    }

    ScriptResult runStatements(
        const DbSettings& settings, const QStringList& statements, bool transaction) const override
    {
        PgConnection connection = PgConnection::open(settings);
        if (transaction)
            connection.command(QStringLiteral("BEGIN"));
        ScriptResult result
            = Internal::runInOrder(statements, [&](const QString& statement) -> std::optional<QString> {
                  // This uses exec rather than execParams, so one entry may hold several
                  // statements.
                  const Internal::PgResult outcome = connection.exec(statement);
                  if (outcome.succeeded())
                      return std::nullopt;
                  return outcome.errorText();
              });
        if (transaction)
            connection.command(result.ok() ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        return result;
    }

    ScriptResult runBound(
        const DbSettings& settings, const QList<BoundStatement>& statements, bool transaction) const override
    {
        PgConnection connection = PgConnection::open(settings);
        if (transaction)
            connection.command(QStringLiteral("BEGIN"));
        // This counter is shared by the prepare callback, so each statement in the session gets
        // its own name: velmora_1, velmora_2 and so on.
        int prepared = 0;
        ScriptResult result = Internal::runBoundInOrder(
            statements,
            [&](const BoundStatement& statement, std::optional<QString>& error) {
                const QByteArray name = "velmora_" + QByteArray::number(++prepared);
                const Internal::PgResult outcome = connection.prepare(name, statement.sql);
                // The name is returned even when preparing failed; the failure text goes out
                // through error alongside it.
                if (!outcome.succeeded())
                    error = connection.failureText(outcome);
                return name;
            },
            [&](const QByteArray& name, const QVariantList& run) -> std::optional<QString> {
                const Internal::PgResult outcome = connection.execPrepared(name, run);
                if (outcome.succeeded())
                    return std::nullopt;
                // failureText reports a lost connection when the server gave no message.
                return connection.failureText(outcome);
            });
        if (transaction && result.ok()) {
            connection.command(QStringLiteral("COMMIT"));
        } else if (transaction) {
            // A server that went away has rolled back what was not committed.
            const Internal::PgResult rolledBack = connection.exec(QStringLiteral("ROLLBACK"));
            // A failed ROLLBACK is passed over only when the connection is gone; otherwise it
            // throws.
            if (!rolledBack.succeeded() && !connection.lost())
                throw DatabaseException(connection.failureText(rolledBack).toStdString());
        }
        return result;
    }

    QString quote(const QString& name) const override
    {
        return Internal::quoteIdentifier(name, QLatin1Char('"'));
    }
};

const PostgresDriver& driver()
{
    // Built on the first call, with one-time initialization guaranteed by C++, and kept for the
    // program's lifetime, which the reference held by DatabaseClient needs.
    static const PostgresDriver instance;
    return instance;
}

} // namespace

PostgresClient::PostgresClient(const DbSettings& settings)
    : DatabaseClient(settings, driver())
{ }

QString PostgresClient::quote(const QString& name) const
{
    return driver().quote(name);
}

QStringList Internal::postgresSchemaQueries()
{
    // The exact SQL text readSchema runs, built from the same constants.
    return { QString::fromLatin1(kColumnsSql), QString::fromLatin1(kKeysSql) };
}

} // namespace Velmora
