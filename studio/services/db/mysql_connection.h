#pragma once

#include "models/project_records.h"
#include "services/db/database_client.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mysql.h>
#include <optional>

/// Small owners of MariaDB Connector/C handles: a connection that is closed when it goes out
/// of scope, with its results and prepared statements freed likewise. Used on pool threads only,
/// one connection per operation.
namespace Velmora::Internal {

class MySqlConnection {
public:
    /// Connects over TCP, selecting the settings' database when `selectDb` is set and the name is
    /// not empty. The connection is encrypted whenever the server offers TLS; with `requireTls`
    /// a server without TLS is refused before the login is sent. Throws DatabaseException with a
    /// sentence naming the host and port and the server's reason.
    static MySqlConnection open(const DbSettings& settings, bool selectDb = true);

    /// Runs one statement and drops whatever it answers. Gives the server's error text when it
    /// failed.
    std::optional<QString> run(const QString& sql);
    /// true when the last failure was the connection going away: the server gone, the session
    /// killed, the socket reset (the server then rolls back what was not committed).
    bool lost() const;
    /// run that throws DatabaseException when the statement failed.
    void command(const QString& sql);
    /// The rows one statement answers. Throws DatabaseException when it failed.
    QueryRows query(const QString& sql);
    /// The rows of a prepared statement with text parameters bound to its "?" markers.
    QueryRows query(const QString& sql, const QStringList& params);

    using Prepared = std::shared_ptr<MYSQL_STMT>;
    /// Prepares one statement with "?" markers; on failure gives null and sets `error`.
    Prepared prepare(const QString& sql, std::optional<QString>& error);
    /// Executes a prepared statement with one value per marker and drops what it answers: a null
    /// QVariant is NULL, integers and booleans are bound as integers, doubles as doubles, byte
    /// arrays as blobs and anything else as UTF-8 text. Gives the server's error text on failure.
    std::optional<QString> execute(MYSQL_STMT* statement, const QVariantList& params);

private:
    explicit MySqlConnection(MYSQL* connection)
        : m_connection(connection, &mysql_close)
    { }
    QString error() const;

    std::unique_ptr<MYSQL, decltype(&mysql_close)> m_connection;
};

} // namespace Velmora::Internal
