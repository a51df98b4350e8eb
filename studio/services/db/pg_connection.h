#pragma once

#include "models/project_records.h"
#include "services/db/database_client.h"

#include <QString>
#include <QStringList>

#include <libpq-fe.h>
#include <memory>

/// Small owners of libpq handles: a connection that is finished when it goes out of scope and
/// results that are cleared with it. Used on pool threads only, one connection per operation.
namespace Velmora::Internal {

class PgResult {
public:
    explicit PgResult(PGresult* result)
        : m_result(result, &PQclear)
    { }

    PGresult* get() const { return m_result.get(); }
    ExecStatusType status() const { return m_result ? PQresultStatus(m_result.get()) : PGRES_FATAL_ERROR; }
    bool succeeded() const;
    /// The server's message for a failed command: the primary text, then its detail and hint.
    QString errorText() const;
    /// The rows as QueryRows, typed by each column's type.
    QueryRows rows() const;

private:
    std::unique_ptr<PGresult, decltype(&PQclear)> m_result;
};

class PgConnection {
public:
    /// Connects to the settings' database, or to "postgres" when `selectDb` is false. Throws
    /// DatabaseException with a sentence naming the host and port and the server's reason.
    static PgConnection open(const DbSettings& settings, bool selectDb = true);

    /// Runs SQL text (one statement, or several as one unit). Any COPY data stream is ended
    /// so the connection stays usable.
    PgResult exec(const QString& sql);
    /// Runs one statement with text parameters bound to $1, $2, ...
    PgResult execParams(const QString& sql, const QStringList& params);
    /// exec or execParams that throws DatabaseException unless the statement succeeded.
    QueryRows query(const QString& sql, const QStringList& params = {});
    /// exec that throws DatabaseException unless the command succeeded.
    void command(const QString& sql);
    /// Prepares one statement with $1, $2, ... markers under `name` for this session.
    PgResult prepare(const QByteArray& name, const QString& sql);
    /// Executes the statement prepared under `name` with one value per marker: a null QVariant is
    /// NULL, anything else goes as text in the server's input form for the marker's type.
    PgResult execPrepared(const QByteArray& name, const QVariantList& params);
    /// true when the connection to the server is gone.
    bool lost() const;
    /// The error of a failed command: the server's message, or the connection's when the
    /// server did not answer.
    QString failureText(const PgResult& result) const;

private:
    explicit PgConnection(PGconn* connection)
        : m_connection(connection, &PQfinish)
    { }
    PgResult finishCopy(PgResult result);

    std::unique_ptr<PGconn, decltype(&PQfinish)> m_connection;
};

} // namespace Velmora::Internal
