/*
 * Helpers that turn the test servers' URLs into DbSettings and manage throwaway databases on them.
 * ScratchDatabase copies the server settings and picks a database name, random unless one is
 * given. Its constructor creates the database. Its destructor drops it through a connection to an
 * administrative database, and logs a failure instead of throwing. The toString overloads let
 * QTest print TableInfo and StatementResult values when a comparison fails.
 */
#include "db_test_support.h"

#include "core/secure_random.h"
#include "test_support.h"

#include <QTest>

namespace Velmora::Test {

const char* serverVariable(DbType kind)
{
    return kind == DbType::mysql ? "VELMORA_TEST_MYSQL" : "VELMORA_TEST_PG";
}

DbSettings serverSettings(DbType kind, const QUrl& url)
{
    DbSettings settings;
    settings.type = kind;
    settings.host = url.host();
    // QUrl::port returns the given default when the URL names no port, so a URL without one gets
    // the kind's standard port.
    settings.port = url.port(defaultPort(kind));
    settings.user = url.userName();
    settings.password = url.password();
    // Cleared so that callers connect to the server without selecting a database; ScratchDatabase
    // sets it afterwards.
    settings.database.clear();
    return settings;
}

QString uniqueDatabaseName()
{
    return QStringLiteral("velmora_test_") + SecureRandom::hex(6);
}

ScratchDatabase::ScratchDatabase(const DbSettings& server, const QString& name)
    : settings(server)
    , m_server(server)
{
    // An empty name means a fresh random one. createDatabaseIfMissing makes it, unless a database
    // of that name already exists.
    settings.database = name.isEmpty() ? uniqueDatabaseName() : name;
    Test::await(DatabaseClient::of(settings)->createDatabaseIfMissing());
}

ScratchDatabase::~ScratchDatabase()
{
    // Dropped from another database: PostgreSQL cannot drop the one a session is connected to.
    DbSettings admin = m_server;
    // PostgreSQL sessions go to its postgres database; MySQL is given no database name.
    admin.database = m_server.type == DbType::postgres ? QStringLiteral("postgres") : QString();
    const auto client = DatabaseClient::of(admin);
    QString drop = QStringLiteral("DROP DATABASE IF EXISTS ") + client->quote(settings.database);
    if (m_server.type == DbType::postgres)
        drop += QStringLiteral(" WITH (FORCE)");
    // A destructor must not throw, so both a failed statement and an exception are only logged.
    try {
        const ScriptResult result = Test::await(client->runStatements(QStringList { drop }));
        if (!result.ok())
            qWarning(
                "Could not drop %s: %s", qPrintable(settings.database), qPrintable(*result.failure()->error));
    } catch (const std::exception& e) {
        qWarning("Could not drop %s: %s", qPrintable(settings.database), e.what());
    }
}

void addKindRows()
{
    QTest::addColumn<DbType>("kind");
    QTest::newRow("mysql") << DbType::mysql;
    QTest::newRow("postgres") << DbType::postgres;
}

} // namespace Velmora::Test

namespace Velmora {

char* toString(const TableInfo& table)
{
    // QTest frees the string returned by a toString overload with delete[], which is why the text
    // is copied with qstrdup.
    return qstrdup(dumpJson(table.toJson(), 2).constData());
}

char* toString(const StatementResult& result)
{
    const QString text
        = result.statement + QStringLiteral(" -> ") + result.error.value_or(QStringLiteral("ok"));
    return qstrdup(text.toUtf8().constData());
}

} // namespace Velmora
