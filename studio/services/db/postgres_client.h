#pragma once

#include "services/db/database_client.h"

namespace Velmora {

/// The DatabaseClient of a PostgreSQL server, over libpq: the settings' host, port, user and
/// password (none when empty), the settings' database or "postgres" when none is selected, and
/// a 15-second connect time-out. Only the schema "public" is read.
class PostgresClient final : public DatabaseClient {
public:
    explicit PostgresClient(const DbSettings& settings);
    explicit PostgresClient(DbSettings&&) = delete; // the client keeps a reference

    DbType kind() const override { return DbType::postgres; }
    /// The name in double quotes, with every double quote inside doubled.
    QString quote(const QString& name) const override;
};

namespace Internal {
/// The catalog queries that readSchema runs: the columns query and the keys query.
QStringList postgresSchemaQueries();
} // namespace Internal

} // namespace Velmora
