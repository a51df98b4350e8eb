#pragma once

#include "services/db/database_client.h"

namespace Velmora {

/// The DatabaseClient of a MySQL or MariaDB server, over MariaDB Connector/C: TCP to the
/// settings' host and port, utf8mb4, 16 MiB packets, no compression or TLS, and a 15-second
/// connect time-out.
class MySqlClient final : public DatabaseClient {
public:
    explicit MySqlClient(const DbSettings& settings);
    explicit MySqlClient(DbSettings&&) = delete; // the client keeps a reference

    DbType kind() const override { return DbType::mysql; }
    /// The name in backticks, with every backtick inside doubled.
    QString quote(const QString& name) const override;
};

namespace Internal {
/// The catalog queries that readSchema runs: the columns query and the foreign keys query, each with one "?"
/// for the database name.
QStringList mysqlSchemaQueries();
} // namespace Internal

} // namespace Velmora
