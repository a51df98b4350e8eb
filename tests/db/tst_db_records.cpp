/*
 * Checks how remembered database connections are split between the key-value store and the
 * credential store, and how a live schema record is read from JSON. Each connection test first
 * opens a Test::IsolatedStores scope. It then writes raw text or remembers settings, and reads
 * back both the stored text and the per-kind settings that forType resolves through Test::await.
 * The schema test feeds JSON variants to LiveSchema::fromJson and compares its tables map and
 * foreign-key set.
 */
#include "core/credential_store.h"
#include "core/key_value_store.h"
#include "services/db/live_schema.h"
#include "services/db/remembered_connections.h"
#include "test_support.h"

#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

using TableColumns = QMap<QString, QStringList>;

namespace {

// Returns the raw text kept under the remembered-connections key, or an empty string when nothing
// is stored, so tests can compare it as JSON or search it for a password.
QString storedConnections()
{
    return KeyValueStore::instance().string(QString::fromLatin1(RememberedConnections::kStoreKey), QString());
}

// The static_cast is only valid while the credential store instance is a MemoryCredentialStore;
// each caller here runs inside its IsolatedStores scope so entries() can be read directly.
MemoryCredentialStore& credentials()
{
    return static_cast<MemoryCredentialStore&>(CredentialStore::instance());
}

} // namespace

/// Remembered connections (key-value store plus credential store) and the live schema record.
class DbRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unknownKindGivesDefaults_data()
    {
        QTest::addColumn<DbType>("type");
        QTest::addColumn<int>("port");
        QTest::newRow("mysql") << DbType::mysql << 3306;
        QTest::newRow("postgres") << DbType::postgres << 5432;
    }
    void unknownKindGivesDefaults()
    {
        QFETCH(DbType, type);
        QFETCH(int, port);
        Test::IsolatedStores stores;
        // A stored value that is not an object is ignored, as is an entry that is not one.
        KeyValueStore::instance().setString(QString::fromLatin1(RememberedConnections::kStoreKey),
            QString::fromUtf8(R"({"mysql": "oops", "postgres": 5})"));
        // Both stored entries are unusable, so the result must equal a default DbSettings with
        // only type, host, port and user filled in.
        const DbSettings settings = Test::await(RememberedConnections::forType(type));
        DbSettings expected;
        expected.type = type;
        expected.host = u"localhost"_s;
        expected.port = port;
        expected.user = u"root"_s;
        QCOMPARE(settings, expected);
    }

    void remembersPerKindWithPasswordInCredentialStore()
    {
        Test::IsolatedStores stores;
        DbSettings mysql;
        mysql.type = DbType::mysql;
        mysql.host = u"db.example"_s;
        mysql.port = 3307;
        mysql.user = u"app"_s;
        mysql.password = u"s3cret"_s;
        mysql.database = u"shop"_s;
        Test::await(RememberedConnections::remember(mysql));
        DbSettings pg = mysql;
        pg.type = DbType::postgres;
        pg.port = 5433;
        // An empty password is expected to leave no credential entry for postgres, as checked
        // below.
        pg.password.clear();
        Test::await(RememberedConnections::remember(pg));

        // Parsed before comparing so key order and spacing in the stored text do not matter; the
        // expected JSON carries neither password nor database.
        const Json stored = parseJson(storedConnections().toUtf8());
        const Json expectedStored
            = Json::parse(R"({"mysql": {"type": "mysql", "host": "db.example", "port": 3307, "user": "app"},
                           "postgres": {"type": "postgres", "host": "db.example", "port": 5433, "user": "app"}})");
        QVERIFY2(stored == expectedStored, dumpJson(stored).constData());
        QVERIFY(!storedConnections().contains(u"s3cret"_s));
        QCOMPARE(
            credentials().entries().value(RememberedConnections::passwordKey(DbType::mysql)), u"s3cret"_s);
        QVERIFY(!credentials().entries().contains(RememberedConnections::passwordKey(DbType::postgres)));

        // The database name is not remembered, so a round trip gives back everything except it.
        DbSettings expected = mysql;
        expected.database.clear();
        QCOMPARE(Test::await(RememberedConnections::forType(DbType::mysql)), expected);
        expected = pg;
        expected.database.clear();
        QCOMPARE(Test::await(RememberedConnections::forType(DbType::postgres)), expected);
    }

    // "Require TLS" is remembered with the connection; an entry from before it reads as off.
    void remembersRequireTls()
    {
        Test::IsolatedStores stores;
        KeyValueStore::instance().setString(QString::fromLatin1(RememberedConnections::kStoreKey),
            QString::fromUtf8(R"({"mysql": {"type": "mysql", "host": "old", "port": 3306, "user": "u"}})"));
        // The old entry has no requireTls key and must read as false.
        DbSettings settings = Test::await(RememberedConnections::forType(DbType::mysql));
        QVERIFY(!settings.requireTls);

        settings.host = u"db.example"_s;
        settings.requireTls = true;
        Test::await(RememberedConnections::remember(settings));
        const Json expected = Json::parse(
            R"({"mysql": {"type": "mysql", "host": "db.example", "port": 3306, "user": "u", "requireTls": true}})");
        const Json stored = parseJson(storedConnections().toUtf8());
        QVERIFY2(stored == expected, dumpJson(stored).constData());
        QVERIFY(Test::await(RememberedConnections::forType(DbType::mysql)).requireTls);
    }

    void passwordLeftInOldEntryMovesOnNextRemember()
    {
        // An entry in an older shape: no type key, with password and database kept in the JSON
        // itself.
        Test::IsolatedStores stores;
        KeyValueStore::instance().setString(QString::fromLatin1(RememberedConnections::kStoreKey),
            QString::fromUtf8(
                R"({"postgres": {"host": "old", "port": 5432, "user": "u", "password": "pw", "database": "x"}})"));
        DbSettings settings = Test::await(RememberedConnections::forType(DbType::postgres));
        QCOMPARE(settings.password, u"pw"_s);
        QCOMPARE(settings.host, u"old"_s);
        // The database is dropped on read even when the entry carries one.
        QCOMPARE(settings.database, QString());

        // Remembering rewrites the entry, which is expected to move the password into the
        // credential store and leave no password key in the JSON.
        Test::await(RememberedConnections::remember(settings));
        QVERIFY(!storedConnections().contains(u"password"_s));
        QCOMPARE(
            credentials().entries().value(RememberedConnections::passwordKey(DbType::postgres)), u"pw"_s);
        QCOMPARE(Test::await(RememberedConnections::forType(DbType::postgres)).password, u"pw"_s);
    }

    void readsLiveSchema_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<TableColumns>("tables");
        QTest::addColumn<QSet<QString>>("foreignKeys");

        QTest::newRow("complete") << QByteArray(R"({"tables": {"users": ["id", "email"], "notes": []},
                                                   "foreignKeys": ["notes.fk_user"]})")
                                  << TableColumns { { u"users"_s, { u"id"_s, u"email"_s } },
                                         { u"notes"_s, {} } }
                                  << QSet<QString> { u"notes.fk_user"_s };
        // A missing foreignKeys key gives an empty set, and a null column list gives an empty list
        // while the table name is kept.
        QTest::newRow("missing and null parts")
            << QByteArray(R"({"tables": {"a": null}})") << TableColumns { { u"a"_s, {} } } << QSet<QString>();
        QTest::newRow("null tables") << QByteArray(R"({"tables": null, "foreignKeys": null})")
                                     << TableColumns() << QSet<QString>();
        // Items that are not strings are turned into their JSON text, so 1 becomes "1" and true
        // becomes "true".
        QTest::newRow("items that are not texts")
            << QByteArray(R"({"tables": {"t": [1, true]}, "foreignKeys": [7]})")
            << TableColumns { { u"t"_s, { u"1"_s, u"true"_s } } } << QSet<QString> { u"7"_s };
        // A top-level array is not an object and gives an empty schema.
        QTest::newRow("not an object") << QByteArray("[]") << TableColumns() << QSet<QString>();
    }
    void readsLiveSchema()
    {
        QFETCH(QByteArray, json);
        QFETCH(TableColumns, tables);
        QFETCH(QSet<QString>, foreignKeys);
        const LiveSchema schema = LiveSchema::fromJson(parseJson(json));
        QCOMPARE(schema.tables, tables);
        QCOMPARE(schema.foreignKeys, foreignKeys);
    }
};

QTEST_GUILESS_MAIN(DbRecordsTest)
#include "tst_db_records.moc"
