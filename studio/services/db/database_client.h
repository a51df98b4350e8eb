#pragma once

#include "models/project_records.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace Velmora {

/// A database operation that could not go on: the server could not be reached, refused the
/// login, or rejected a query. The message is a finished sentence for the user and never holds
/// the password.
class DatabaseException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

/// One statement of a script and how it went: no error when it succeeded.
struct StatementResult {
    QString statement;
    std::optional<QString> error;

    bool operator==(const StatementResult&) const = default;
};

/// The statements that ran, in order. A run stops at the first failure, so at most the last
/// result holds an error.
struct ScriptResult {
    QList<StatementResult> results;

    /// true when no statement failed (also for an empty run).
    bool ok() const { return !failure(); }
    /// The first result with an error, or null.
    const StatementResult* failure() const;
    /// The number of statements that succeeded.
    int applied() const;

    bool operator==(const ScriptResult&) const = default;
};

/// One row of a query's answer: its values by column name, in the answer's column order.
/// SQL NULL is a null QVariant; integers are qlonglong (qulonglong past its range), floating
/// point numbers double, PostgreSQL booleans bool, everything else (decimals, dates, blobs) text.
class QueryRow {
public:
    QueryRow() = default;
    QueryRow(QStringList columns, QVariantList values);

    const QStringList& columns() const { return m_columns; }
    const QVariantList& values() const { return m_values; }
    bool contains(const QString& column) const { return m_columns.contains(column); }
    /// The value of a column; a null QVariant when the row has no such column.
    QVariant value(const QString& column) const;

    bool operator==(const QueryRow&) const = default;

private:
    QStringList m_columns; // implicitly shared by every row of one answer
    QVariantList m_values;
};
using QueryRows = QList<QueryRow>;

/// One statement with parameter markers and the parameter sets it runs with: it is prepared once
/// and executed once per run, in order. A run holds one value per marker: a null QVariant is
/// NULL, an integer (qlonglong, int, bool) is sent as an integer, a double as a floating-point
/// number, anything else as text. A statement without markers needs one empty run; a statement
/// without runs is neither prepared nor executed. DatabaseClient::placeholder gives the markers.
struct BoundStatement {
    QString sql;
    QList<QVariantList> runs;

    bool operator==(const BoundStatement&) const = default;
};

namespace Internal {
class DatabaseDriver;
}

/// The studio's way into the user's development database, MySQL or PostgreSQL.
///
/// A client is made for a DbSettings object and reads it at each call, so later edits of the
/// settings (a form editing them in place) are seen; the settings must outlive the client. Every
/// operation opens its own connection on a pool thread, closes it before it returns (also when
/// it fails) and resumes the caller on its own thread. Connection failures and rejected
/// queries throw DatabaseException; a failing statement of runStatements is reported in its
/// result instead. Nothing an operation does after it starts depends on the client object, so
/// a client may go away while an operation is awaited.
class DatabaseClient {
public:
    /// A MySqlClient for settings of type mysql, else a PostgresClient.
    static std::unique_ptr<DatabaseClient> of(const DbSettings& settings);
    static std::unique_ptr<DatabaseClient> of(DbSettings&&) = delete; // the client keeps a reference

    virtual ~DatabaseClient();
    DatabaseClient(const DatabaseClient&) = delete;
    DatabaseClient& operator=(const DatabaseClient&) = delete;

    const DbSettings& settings() const { return m_settings; }
    /// The kind of server this client speaks to.
    virtual DbType kind() const = 0;

    /// Connects without selecting a database, then closes.
    QCoro::Task<> testServer();
    /// The server's databases, without the system ones.
    QCoro::Task<QStringList> listDatabases();
    /// Creates the settings' database when it does not exist.
    QCoro::Task<> createDatabaseIfMissing();
    /// The tables of the settings' database with their columns, keys and links.
    QCoro::Task<QList<TableInfo>> readSchema();
    /// The rows that one statement answers.
    QCoro::Task<QueryRows> query(QString sql);
    /// Runs the statements in order, stopping at the first that fails. With `transaction` they
    /// are committed together or, after a failure, rolled back (DDL on MySQL commits itself).
    QCoro::Task<ScriptResult> runStatements(QStringList statements, bool transaction = false);
    /// The same with bound parameters: each statement is prepared once and executed once per
    /// run, in order, stopping at the first execution that fails. The result holds one
    /// StatementResult per execution (its statement is the SQL with its markers), so a statement
    /// with three runs adds up to three. A connection lost during a run is reported as that
    /// execution's failure; a lost connection never reads as success.
    QCoro::Task<ScriptResult> runStatements(QList<BoundStatement> statements, bool transaction = false);
    /// runStatements of the statements that splitSqlStatements finds in the script.
    QCoro::Task<ScriptResult> runScript(QString script);
    /// Each table's row count; -1 for a table whose count failed. Never throws.
    QCoro::Task<QMap<QString, qint64>> rowCounts(QStringList tables);

    /// The name as a quoted identifier of this kind of server.
    virtual QString quote(const QString& name) const = 0;
    /// The parameter marker for the `position`th parameter (from 1) of a bound statement: "$n"
    /// on PostgreSQL, "?" on MySQL.
    QString placeholder(int position) const;

protected:
    DatabaseClient(const DbSettings& settings, const Internal::DatabaseDriver& driver);

private:
    const DbSettings& m_settings;
    const Internal::DatabaseDriver& m_driver; // stateless, lives as long as the program
};

namespace Internal {

/// The blocking half of a client, run on pool threads with a copy of the settings. Each call
/// opens its own connection and closes it before returning.
class DatabaseDriver {
public:
    virtual ~DatabaseDriver() = default;
    virtual void testServer(const DbSettings& settings) const = 0;
    virtual QStringList listDatabases(const DbSettings& settings) const = 0;
    virtual void createDatabaseIfMissing(const DbSettings& settings) const = 0;
    virtual QList<TableInfo> readSchema(const DbSettings& settings) const = 0;
    virtual QueryRows query(const DbSettings& settings, const QString& sql) const = 0;
    virtual ScriptResult runStatements(
        const DbSettings& settings, const QStringList& statements, bool transaction) const = 0;
    virtual ScriptResult runBound(
        const DbSettings& settings, const QList<BoundStatement>& statements, bool transaction) const = 0;
    virtual QString quote(const QString& name) const = 0;
};

/// name wrapped in `quote`, with every `quote` inside doubled.
QString quoteIdentifier(const QString& name, QChar quote);
/// "Could not connect to <kind> at host:port." followed by the reason as a sentence.
QString connectionFailure(DbType kind, const DbSettings& settings, QString reason);
/// Why a connection with "Require TLS" on fails when the server offers no TLS.
QString tlsRequiredReason();
/// Throws DatabaseException when the settings name no database.
void requireDatabaseName(const DbSettings& settings);
/// A value as text; SQL NULL as the empty text.
inline QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}
/// Runs the statements in order with `run` (which gives an error text or none) and stops after
/// the first failure.
template<typename Run> ScriptResult runInOrder(const QStringList& statements, Run run)
{
    ScriptResult result;
    for (const QString& statement : statements) {
        std::optional<QString> error = run(statement);
        const bool failed = error.has_value();
        result.results.append(StatementResult { statement, std::move(error) });
        if (failed)
            break;
    }
    return result;
}

/// Executes each statement's runs in order with `prepare` (which gives a handle, or an error
/// text in `error`) and `execute` (handle and run; gives an error text or none), and stops after
/// the first failure. A statement that cannot be prepared is reported once, as a failure.
template<typename Prepare, typename Execute>
ScriptResult runBoundInOrder(const QList<BoundStatement>& statements, Prepare prepare, Execute execute)
{
    ScriptResult result;
    for (const BoundStatement& statement : statements) {
        if (statement.runs.isEmpty())
            continue;
        std::optional<QString> error;
        auto handle = prepare(statement, error);
        if (error) {
            result.results.append(StatementResult { statement.sql, std::move(error) });
            return result;
        }
        for (const QVariantList& run : statement.runs) {
            std::optional<QString> failure = execute(handle, run);
            const bool failed = failure.has_value();
            result.results.append(StatementResult { statement.sql, std::move(failure) });
            if (failed)
                return result;
        }
    }
    return result;
}

} // namespace Internal

} // namespace Velmora
