#pragma once

#include "models/project_records.h"
#include "services/ai/ai_records.h"
#include "services/db/database_client.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace Velmora {

/// What adding sample rows did: all of them went in, or none did.
struct SeedOutcome {
    ScriptResult result;
    /// Rows inserted per table; empty when the transaction failed.
    QMap<QString, int> counts;
    /// The sign-in identifiers of the inserted accounts in row order; empty when the
    /// transaction failed or no accounts were inserted.
    QStringList accounts;

    bool operator==(const SeedOutcome&) const = default;
};

/// Inserts the AI's sample rows into the development database in one transaction. Only known
/// tables and columns are used, parents go in first, generated ids are shifted past the rows
/// already there (links follow the shift), and the accounts table's password column gets a
/// bcrypt hash of the sample password. Every value is a bound parameter.
class SeedWriter {
public:
    /// The client must outlive the writer's awaited calls.
    SeedWriter(DatabaseClient& client, QList<TableInfo> tables, std::optional<AuthInfo> auth);

    /// Cleans the seed against the schema (unknown tables and columns, rows of the wrong length
    /// and tables left empty are dropped), orders it parents first, reads each seeded
    /// auto-incrementing key's MAX as the table's offset and runs the inserts in one
    /// transaction: 50 rows per statement (fewer for very wide tables), each row count prepared
    /// once per table. Failing offset queries and connection failures throw DatabaseException;
    /// a failing insert is reported in the outcome's result, with nothing inserted.
    QCoro::Task<SeedOutcome> write(QList<SeedTable> seed);

private:
    DatabaseClient& m_client;
    QList<TableInfo> m_tables;
    std::optional<AuthInfo> m_auth;
};

} // namespace Velmora
