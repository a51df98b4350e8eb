#include "services/db/seed_writer.h"

namespace Velmora {

SeedWriter::SeedWriter(DatabaseClient& client, QList<TableInfo> tables, std::optional<AuthInfo> auth)
    : m_client(client)
    , m_tables(std::move(tables))
    , m_auth(std::move(auth))
{ }

QCoro::Task<SeedOutcome> SeedWriter::write(QList<SeedTable> seed)
{
    Q_UNUSED(seed);
    throw DatabaseException("Sample data cannot be written yet.");
    co_return SeedOutcome {};
}

} // namespace Velmora
