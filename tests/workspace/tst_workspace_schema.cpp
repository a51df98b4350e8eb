/*
 * Checks that the workspace reads a live database's schema into its project, against a MySQL
 * server and a PostgreSQL server in turn, and that an unreachable server ends in a toast. In the
 * data-driven test, the first reload runs on a database that does not exist yet. Tables are then
 * created and filled through the workspace's own connection. A second reload must find both
 * tables, pick the auth table and role column, save the project and count rows. The test drops
 * everything it made at the end.
 */
#include "controllers/workspace_controller.h"
#include "core/secure_random.h"
#include "core/toasts.h"
#include "recording_app_files.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// Copies host, port and credentials from the server URL; QUrl::port() gives -1 when the URL names
// no port.
DbSettings settingsFor(const QUrl& server, DbType type, const QString& database)
{
    DbSettings settings;
    settings.type = type;
    settings.host = server.host();
    settings.port = server.port();
    settings.user = server.userName();
    settings.password = server.password();
    settings.database = database;
    return settings;
}

} // namespace

/// The workspace's own use of the development database, on both kinds of server.
class WorkspaceSchemaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheSchemaIntoTheProject_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<DbType>("type");
        // Each row names the environment variable that holds that server's URL.
        QTest::newRow("mysql") << u"VELMORA_TEST_MYSQL"_s << DbType::mysql;
        QTest::newRow("postgres") << u"VELMORA_TEST_PG"_s << DbType::postgres;
    }
    void readsTheSchemaIntoTheProject()
    {
        QFETCH(QString, variable);
        QFETCH(DbType, type);
        // The Latin-1 bytes are kept in a named array so constData() stays valid for the macro's
        // use.
        const QByteArray name = variable.toLatin1();
        VELMORA_REQUIRE_SERVER(server, name.constData());
        Test::IsolatedStores stores;
        QTemporaryDir dir;

        // A random suffix gives each run its own database name, so leftovers from an earlier run
        // cannot clash.
        const QString database = u"ws_schema_"_s + SecureRandom::hex(4);
        VelmoraProject project = VelmoraProject::create(dir.filePath(u"shop"_s));
        project.db = settingsFor(server, type, database);
        project.scaffolded = true;
        WorkspaceController workspace(project);
        const auto files = std::make_shared<Test::AppFilesLog>();
        workspace.setAppFiles(std::make_unique<Test::RecordingAppFiles>(files));

        // The database does not exist yet: reading creates it, empty.
        Test::await(workspace.reloadSchema());
        QVERIFY(workspace.project().tables.isEmpty());
        // Asserts one revision bump for a read that found nothing.
        QCOMPARE(workspace.revision(), 1);

        // The two dialects spell an auto-numbered key differently; both give the first row id 1.
        const QString serial
            = type == DbType::mysql ? u"INT AUTO_INCREMENT PRIMARY KEY"_s : u"SERIAL PRIMARY KEY"_s;
        const QStringList ddl {
            u"CREATE TABLE members (id %1, email VARCHAR(200) NOT NULL, password_hash VARCHAR(100) NOT NULL, user_type VARCHAR(20))"_s
                .arg(serial),
            u"CREATE TABLE bookings (id %1, member_id INT NOT NULL REFERENCES members(id))"_s.arg(serial),
            u"INSERT INTO bookings (member_id) VALUES (1)"_s
        };
        // Only the two CREATE statements run here; the bookings insert must wait until a member
        // row exists.
        const ScriptResult created = Test::await(workspace.db()->runStatements(ddl.mid(0, 2)));
        QVERIFY2(created.ok(), qPrintable(created.failure() ? *created.failure()->error : QString()));
        // The member insert takes id 1, so the bookings row's member_id 1 satisfies its REFERENCES
        // constraint; reversing the order would fail.
        const ScriptResult filled = Test::await(workspace.db()->runStatements(
            { u"INSERT INTO members (email, password_hash) VALUES ('a@b.c', 'x')"_s, ddl[2] }));
        QVERIFY(filled.ok());

        QSignalSpy toasts(&Toasts::instance(), &Toasts::posted);
        Test::await(workspace.reloadSchema());
        // The third argument of posted is the toast text; it is read only when a toast arrived.
        QVERIFY2(toasts.isEmpty(), toasts.isEmpty() ? "" : qPrintable(toasts.first().at(2).toString()));
        QCOMPARE(workspace.project().tables.size(), 2);
        // Among the tables, only members has email, password_hash and user_type columns; the test
        // expects it as the auth table and user_type as the role column.
        QCOMPARE(workspace.project().auth->table, u"members");
        QCOMPARE(workspace.project().auth->roleColumn, u"user_type");
        // One schema write is expected per reload, two in all.
        QCOMPARE(files->calls, (QStringList { u"writeSchemaFiles"_s, u"writeSchemaFiles"_s }));
        // The project on disk holds what was read.
        const VelmoraProject saved = Test::await(VelmoraProject::load(workspace.project().folder));
        QCOMPARE(saved.tables, workspace.project().tables);

        const QMap<QString, qint64> counts = Test::await(workspace.tableRowCounts());
        QCOMPARE(counts.value(u"members"_s), 1);
        QCOMPARE(counts.value(u"bookings"_s), 1);

        // bookings is dropped first because it references members.
        Test::await(workspace.db()->runStatements({ u"DROP TABLE bookings"_s, u"DROP TABLE members"_s }));
        // Selects the server's built-in database, so the drop below is not issued from inside the
        // database it removes.
        workspace.project().db.database = type == DbType::mysql ? u"mysql"_s : u"postgres"_s;
        Test::await(
            workspace.db()->runStatements({ u"DROP DATABASE %1"_s.arg(workspace.db()->quote(database)) }));
    }

    void aFailingReadBecomesAToast()
    {
        Test::IsolatedStores stores;
        QTemporaryDir dir;
        VelmoraProject project = VelmoraProject::create(dir.filePath(u"shop"_s));
        project.db.host = u"127.0.0.1"_s;
        // No host or credentials beyond these are set, so the read must fail at connecting.
        project.db.port = 1; // nothing listens there
        project.db.database = u"shop"_s;
        WorkspaceController workspace(project);
        QSignalSpy toasts(&Toasts::instance(), &Toasts::posted);
        Test::await(workspace.reloadSchema());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][1].toString(), u"Reading the database");
        QVERIFY(toasts[0][2].toString().contains(u"127.0.0.1"_s));
        // An empty busy label shows the failed read did not leave the workspace stuck busy.
        QCOMPARE(workspace.busy(), QString());
    }
};

// Needs no widgets, so no GUI application object is created.
QTEST_GUILESS_MAIN(WorkspaceSchemaTest)
#include "tst_workspace_schema.moc"
