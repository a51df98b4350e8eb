#pragma once

#include "models/project_records.h"
#include "services/db/database_client.h"

#include <QString>
#include <QUrl>

#include <optional>

/// The test servers as DbSettings, and scratch databases that tests create and drop so that
/// they can run side by side on one server.
namespace Velmora::Test {

/// The variable that scripts/test sets to the address of a kind's server. Its MariaDB server
/// offers TLS (with a self-signed certificate).
const char* serverVariable(DbType kind);
/// The variable that scripts/test sets to the address of a second MariaDB server, one without TLS.
inline constexpr const char* kPlainMySqlVariable = "VELMORA_TEST_MYSQL_PLAIN";
/// Settings for the server at `url` (user, password, host and port), without a database.
DbSettings serverSettings(DbType kind, const QUrl& url);

/// A uniquely named database that is dropped when the object goes away.
class ScratchDatabase {
public:
    /// Makes the database; `name` defaults to "velmora_test_" and random hex digits.
    explicit ScratchDatabase(const DbSettings& server, const QString& name = {});
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    /// The server's settings with this database selected.
    DbSettings settings;

private:
    DbSettings m_server;
};

/// The rows "mysql" and "postgres" of a `kind` column, for tests that run on both servers.
void addKindRows();

/// "velmora_test_" followed by random hex digits.
QString uniqueDatabaseName();

} // namespace Velmora::Test

namespace Velmora {
char* toString(const TableInfo& table);
char* toString(const StatementResult& result);
} // namespace Velmora

/// Declares `server` (DbSettings without a database) for the kind's test server; skips, or fails
/// under scripts/test, when the server is not there.
#define VELMORA_REQUIRE_DB_SERVER(server, kind)                                                              \
    DbSettings server;                                                                                       \
    if ((kind) == DbType::mysql) {                                                                           \
        VELMORA_REQUIRE_SERVER(url, "VELMORA_TEST_MYSQL");                                                   \
        server = ::Velmora::Test::serverSettings(kind, url);                                                 \
    } else {                                                                                                 \
        VELMORA_REQUIRE_SERVER(url, "VELMORA_TEST_PG");                                                      \
        server = ::Velmora::Test::serverSettings(kind, url);                                                 \
    }
