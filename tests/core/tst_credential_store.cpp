/*
 * Tests the credential stores through their asynchronous read, write and remove calls, each
 * awaited with Test::await. The memory store case checks that a key starts absent, then holds a
 * value, then is gone again. The two system store cases depend on environment variables that the
 * test scripts set. One runs only in a process whose session bus leads nowhere, and expects the
 * store to keep values in memory and emit unavailable once. The other runs against a live Secret
 * Service and expects no unavailable signal at all.
 */
#include "core/credential_store.h"
#include "core/secure_random.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

/// The system store against a real Secret Service, and the memory store tests use elsewhere.
class CredentialStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void memoryStoreKeepsEntries()
    {
        MemoryCredentialStore store;
        // A key that was never written reads as nullopt, not as an empty string.
        QCOMPARE(Test::await(store.read(u"session_token"_s)), std::nullopt);
        Test::await(store.write(u"session_token"_s, u"abc"_s));
        QCOMPARE(Test::await(store.read(u"session_token"_s)), u"abc"_s);
        Test::await(store.remove(u"session_token"_s));
        QCOMPARE(Test::await(store.read(u"session_token"_s)), std::nullopt);
    }

    void absentStoreKeepsSecretsInMemoryAndSaysSo()
    {
        // No session bus at all: the store must not fail the caller, and must say it is unavailable.
        // CTest runs this case alone with a bus address that leads nowhere.
        if (!qEnvironmentVariableIsSet("VELMORA_TEST_ABSENT_BUS"))
            QSKIP("Runs in its own process (credential_store_absent).");
        SystemCredentialStore store(u"Velmora-test"_s);
        // The spy is attached before any call, so an emission caused by the first write is
        // counted. The count of one below means the four calls together emit it once.
        QSignalSpy unavailable(&store, &CredentialStore::unavailable);
        Test::await(store.write(u"session_token"_s, u"kept in memory"_s));
        QCOMPARE(Test::await(store.read(u"session_token"_s)), u"kept in memory"_s);
        Test::await(store.remove(u"session_token"_s));
        QCOMPARE(Test::await(store.read(u"session_token"_s)), std::nullopt);
        QCOMPARE(unavailable.size(), 1);
        QVERIFY(!store.isAvailable());
    }

    void systemStoreRoundTrips()
    {
        if (!qEnvironmentVariableIsSet("VELMORA_TEST_SECRET_SERVICE")) {
            if (qEnvironmentVariableIsSet("VELMORA_REQUIRE_SERVERS"))
                QFAIL("VELMORA_TEST_SECRET_SERVICE is not set: scripts/test starts a Secret Service.");
            QSKIP("No Secret Service: run scripts/test to start one.");
        }
        // The random service name and key keep this run from reading or deleting entries left by
        // another run against the same Secret Service.
        SystemCredentialStore store(u"Velmora-test-"_s + SecureRandom::hex(4));
        QSignalSpy unavailable(&store, &CredentialStore::unavailable);
        const QString key = u"db_password:"_s + SecureRandom::hex(8);

        QCOMPARE(Test::await(store.read(key)), std::nullopt);
        // The non-ASCII characters check that the value survives encoding on its way into and out
        // of the store.
        Test::await(store.write(key, u"s3cret ünïcode"_s));
        QCOMPARE(Test::await(store.read(key)), u"s3cret ünïcode"_s);
        // This writes an existing key a second time; the read that follows must see the new value.
        Test::await(store.write(key, u"second"_s));
        QCOMPARE(Test::await(store.read(key)), u"second"_s);
        Test::await(store.remove(key));
        QCOMPARE(Test::await(store.read(key)), std::nullopt);
        // On failure, this prints the first argument of the first unavailable emission. The
        // conditional avoids calling first() on an empty spy.
        QVERIFY2(unavailable.isEmpty(),
            qPrintable(unavailable.isEmpty() ? QString() : unavailable.first().first().toString()));
        QVERIFY(store.isAvailable());
    }
};

QTEST_GUILESS_MAIN(CredentialStoreTest)
#include "tst_credential_store.moc"
