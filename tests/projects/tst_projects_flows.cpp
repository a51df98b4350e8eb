// The projects screen's flows without its widgets: both ways to start a project with every
// validation message in its order, reading a real database (PostgreSQL and MariaDB from
// scripts/test), the composer's small actions, and opening a project in the workspace.

#include "controllers/projects_controller.h"
#include "controllers/projects_screen_controller.h"
#include "core/credential_store.h"
#include "core/toasts.h"
#include "db_test_support.h"
#include "io_utils.h"
#include "models/workspace_args.h"
#include "navigator.h"
#include "projects_test_support.h"
#include "route_names.h"
#include "services/db/remembered_connections.h"
#include "test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Velmora;

// Registered so DbSettings and DbType can be QTest data columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(Velmora::DbSettings)
Q_DECLARE_METATYPE(Velmora::DbType)

namespace {

/// A projects root, the store on it, the screen's controller and the recording navigator.
struct Rig {
    // Members are built in declaration order. The stores and root exist before the controller that
    // uses root.path(), the navigator exists before the screen can push routes, and the spy is
    // attached after the screen it watches. They are destroyed in reverse, so the navigator resets
    // only after the screen is gone.
    Test::IsolatedStores stores;
    QTemporaryDir root;
    ProjectsController projects { root.path() };
    Test::RecordingNavigator navigator;
    ProjectsScreenController screen { projects };
    // Counts the requests to show the database dialog. Only connection problems are expected to
    // raise one.
    QSignalSpy dialogs { &screen, &ProjectsScreenController::databaseDialogRequested };

    QStringList folders() const
    {
        // Hidden entries are not listed. The tests compare before and after a refused start to
        // prove nothing was written.
        return QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // Blocks until the screen's coroutine finishes, so the checks that follow see its final state.
    void run(QCoro::Task<> task) { Test::await(std::move(task)); }
};

DbSettings connection(const QString& host, const QString& user, const QString& database)
{
    // Type, port and password keep their DbSettings defaults. The tests set them only where they
    // matter.
    DbSettings settings;
    settings.host = host;
    settings.user = user;
    settings.database = database;
    return settings;
}

quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port. Nothing listens on it once the probe is
    // destroyed, so a connection to it is expected to be refused.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when the probe goes
}

QStringList tableNames(const QList<TableInfo>& tables)
{
    QStringList names;
    for (const TableInfo& table : tables)
        names.append(table.name);
    // Sorted, so the check does not depend on the order in which the database reports its tables.
    names.sort();
    return names;
}

} // namespace

class ProjectsFlowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void describingRefusesInOrder_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<DbSettings>("settings");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("dialog");

        const DbSettings complete = connection(QStringLiteral("localhost"), QStringLiteral("root"), {});
        const DbSettings noHost = connection(QStringLiteral("  "), QStringLiteral("root"), {});
        const QString describe = QStringLiteral("Give the project a name and describe the app.");
        const QString taken = QStringLiteral("A project with this name already exists.");
        const QString fill = QStringLiteral("Fill in the database connection.");
        // The rows follow the order in which start checks: blank name or description first, then a
        // taken name, then the connection. Each row breaks an earlier rule together with a later
        // one, to show which message wins.
        QTest::newRow("blank name") << ""
                                    << "   "
                                    << "A gym app." << complete << describe << false;
        QTest::newRow("blank description") << ""
                                           << "Gym"
                                           << " \n " << complete << describe << false;
        // Everything blank and no host: the name message wins, and no dialog opens.
        QTest::newRow("names before the connection") << ""
                                                     << ""
                                                     << "" << noHost << describe << false;
        QTest::newRow("taken, whatever the case and punctuation") << "Room Bookings"
                                                                  << "room-BOOKINGS!"
                                                                  << "Rooms." << complete << taken << false;
        QTest::newRow("taken before the connection") << "Gym"
                                                     << "GYM"
                                                     << "Classes." << noHost << taken << false;
        // Only a connection problem opens the database dialog. A blank host or a whitespace-only
        // user both count as missing.
        QTest::newRow("no host") << ""
                                 << "Gym"
                                 << "Classes." << noHost << fill << true;
        QTest::newRow("no user") << ""
                                 << "Gym"
                                 << "Classes."
                                 << connection(QStringLiteral("localhost"), QStringLiteral(" "), {}) << fill
                                 << true;
    }

    void describingRefusesInOrder()
    {
        QFETCH(QString, existing);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(DbSettings, settings);
        QFETCH(QString, error);
        QFETCH(bool, dialog);
        Rig rig;
        if (!existing.isEmpty())
            Test::await(rig.projects.create(existing, QStringLiteral("x"), {}, {}));
        // Taken after the existing project is made, so that project's folder does not count as a
        // write by the refused start.
        const QStringList before = rig.folders();
        rig.screen.setSettings(settings);
        rig.screen.setName(name);
        rig.screen.setDescription(description);

        rig.run(rig.screen.start());
        QCOMPARE(rig.screen.error(), error);
        QCOMPARE(rig.dialogs.size(), dialog ? 1 : 0);
        QCOMPARE(rig.folders(), before); // nothing written for a refused project
        QVERIFY(!rig.screen.working());
        QVERIFY(rig.navigator.opened.isEmpty());
        // A refused start leaves the composer as it was, so the user can fix one field and try
        // again.
        QCOMPARE(rig.screen.name(), name); // the user's input stays
    }

    void describingCreatesTheProjectAndOpensItForTheDesign_data()
    {
        QTest::addColumn<bool>("sampleData");
        QTest::newRow("with sample data") << true;
        QTest::newRow("without sample data") << false;
    }

    void describingCreatesTheProjectAndOpensItForTheDesign()
    {
        QFETCH(bool, sampleData);
        Rig rig;
        rig.screen.setSettings(connection(QStringLiteral("localhost"), QStringLiteral("root"), {}));
        // A leftover error must be cleared by a successful start.
        rig.screen.setError(QStringLiteral("an earlier error"));
        rig.screen.setName(QStringLiteral("  My Gym  "));
        rig.screen.setDescription(QStringLiteral("A gym app: members book classes."));
        // The sample-data choice travels to the workspace as args.seed. The design makes
        // args.design true and sets the project's uiStyle.
        rig.screen.setSampleData(sampleData);
        AppDesign design;
        design.uiStyle = UiStyle::cupertino;
        rig.screen.setDesign(design);
        QSignalSpy working(&rig.screen, &ProjectsScreenController::workingChanged);

        rig.run(rig.screen.start());
        QCOMPARE(rig.screen.error(), QString());
        // Two changes: working turns on before the project is written and off after navigation.
        QCOMPARE(working.size(), 2); // on while creating, then off
        QCOMPARE(rig.navigator.opened.size(), 1);
        const WorkspaceArgs args = rig.navigator.opened.constFirst();
        QVERIFY(args.design);
        QCOMPARE(args.seed, sampleData);
        // The empty database name became the project name's slug before the completeness check.
        QCOMPARE(args.project.db.database, QStringLiteral("my_gym"));
        QCOMPARE(args.project.name, QStringLiteral("My Gym"));
        QCOMPARE(args.project.uiStyle, std::optional<UiStyle>(UiStyle::cupertino));
        QCOMPARE(rig.folders(), QStringList { QStringLiteral("my_gym") });
        QCOMPARE(Test::await(VelmoraProject::load(args.project.folder)), args.project);

        // The composer starts over; the sample-data choice stays.
        QCOMPARE(rig.screen.name(), QString());
        QCOMPARE(rig.screen.description(), QString());
        QCOMPARE(rig.screen.settings().database, QString());
        QVERIFY(rig.screen.design().isDefault());
        QCOMPARE(rig.screen.sampleData(), sampleData);
        QCOMPARE(rig.screen.opening(), QString());
    }

    void aProjectThatCannotBeWrittenIsReportedOnTheScreen()
    {
        // The Rig gives only isolated stores and the recording navigator. Its own controller and
        // screen go unused in favour of a pair whose root is a plain file.
        Rig rig;
        // The projects root is a file, so the project's folder cannot be made.
        QTemporaryDir parent;
        const QString rootFile = QDir(parent.path()).filePath(QStringLiteral("file"));
        writeFileAtomically(rootFile, QStringLiteral("x"));
        ProjectsController projects(rootFile);
        ProjectsScreenController screen(projects);
        screen.setSettings(connection(QStringLiteral("localhost"), QStringLiteral("root"), {}));
        screen.setName(QStringLiteral("Gym"));
        screen.setDescription(QStringLiteral("Classes."));
        rig.run(screen.start());
        // Only the prefix is checked, because the rest comes from the file-system error.
        QVERIFY2(screen.error().startsWith(QStringLiteral("Could not")), qPrintable(screen.error()));
        QVERIFY(!screen.working());
        QVERIFY(rig.navigator.opened.isEmpty());
        QCOMPARE(screen.name(), QStringLiteral("Gym"));
    }

    // From a database, the connection and the chosen database are checked before the name, so a
    // blank name with no database still asks for the database.
    void startingFromADatabaseRefusesInOrder_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<DbSettings>("settings");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("dialog");

        const DbSettings noDatabase = connection(QStringLiteral("localhost"), QStringLiteral("root"), {});
        const DbSettings chosen
            = connection(QStringLiteral("localhost"), QStringLiteral("root"), QStringLiteral("shop"));
        const QString choose = QStringLiteral("Choose the database to build from.");
        QTest::newRow("no database chosen") << ""
                                            << "Shop" << noDatabase << choose << true;
        QTest::newRow("the connection before the name") << ""
                                                        << " " << noDatabase << choose << true;
        QTest::newRow("no host") << ""
                                 << "Shop"
                                 << connection(QString(), QStringLiteral("root"), QStringLiteral("shop"))
                                 << choose << true;
        QTest::newRow("blank name") << ""
                                    << "  " << chosen << "Give the project a name." << false;
        QTest::newRow("taken") << "Shop"
                               << "shop." << chosen << "A project with this name already exists." << false;
    }

    void startingFromADatabaseRefusesInOrder()
    {
        QFETCH(QString, existing);
        QFETCH(QString, name);
        QFETCH(DbSettings, settings);
        QFETCH(QString, error);
        QFETCH(bool, dialog);
        Rig rig;
        if (!existing.isEmpty())
            Test::await(rig.projects.create(existing, QStringLiteral("x"), {}, {}));
        const QStringList before = rig.folders();
        // Switches to building from a database. No description is set, because this mode does not
        // need one.
        rig.screen.selectMode(true);
        rig.screen.setSettings(settings);
        rig.screen.setName(name);

        rig.run(rig.screen.start());
        QCOMPARE(rig.screen.error(), error);
        QCOMPARE(rig.dialogs.size(), dialog ? 1 : 0);
        QCOMPARE(rig.folders(), before);
        QVERIFY(!rig.screen.working());
        QVERIFY(rig.navigator.opened.isEmpty());
    }

    void anUnreachableServerCreatesNothing()
    {
        Rig rig;
        rig.screen.selectMode(true);
        DbSettings settings
            = connection(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QStringLiteral("shop"));
        settings.port = closedPort();
        rig.screen.setSettings(settings);
        rig.screen.setName(QStringLiteral("Shop"));
        rig.run(rig.screen.start());
        QVERIFY2(rig.screen.error().startsWith(QStringLiteral("Could not read shop: ")),
            qPrintable(rig.screen.error()));
        // The error must go on past the fixed prefix with a reason from the failed connection.
        QVERIFY(rig.screen.error().size() > QStringLiteral("Could not read shop: ").size());
        QVERIFY(rig.folders().isEmpty());
        QVERIFY(!rig.screen.working());
        QVERIFY(rig.navigator.opened.isEmpty());
        QCOMPARE(rig.screen.name(), QStringLiteral("Shop"));
    }

    void aRealDatabase_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::newRow("MariaDB") << DbType::mysql;
        QTest::newRow("PostgreSQL") << DbType::postgres;
    }

    void aRealDatabase()
    {
        QFETCH(DbType, kind);
        // Sets up server for the database kind in this row. The rest of the slot runs against it.
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        Rig rig;

        // An empty database keeps the user on the screen and creates nothing.
        {
            Test::ScratchDatabase empty(server);
            rig.screen.selectMode(true);
            // In this mode, applying settings also fills a blank name from the database name.
            // start then reads the tables.
            rig.screen.applyDatabaseSettings(empty.settings);
            rig.run(rig.screen.start());
            QCOMPARE(rig.screen.error(),
                empty.settings.database
                    + QStringLiteral(
                        " has no tables. Pick another database, or describe a new app and Velmora "
                        "designs one."));
            QVERIFY(rig.folders().isEmpty());
            QVERIFY(rig.navigator.opened.isEmpty());
            QVERIFY(!rig.screen.working());
            // Only a connection that produced a project is remembered. An empty database leaves
            // the remembered settings untouched.
            const DbSettings remembered = Test::await(RememberedConnections::forType(kind));
            QCOMPARE(remembered.user, QStringLiteral("root")); // nothing remembered yet
        }

        // A database with tables becomes a project with them.
        Test::ScratchDatabase shop(server);
        const auto client = DatabaseClient::of(shop.settings);
        // The auto-increment key is spelled differently in the two dialects. The rest of the
        // schema is shared, and orders refers to users so both tables must exist.
        const QString serial = kind == DbType::mysql ? QStringLiteral("INT AUTO_INCREMENT PRIMARY KEY")
                                                     : QStringLiteral("SERIAL PRIMARY KEY");
        const QStringList schema {
            QStringLiteral("CREATE TABLE users (id %1, email VARCHAR(200) NOT NULL, password_hash "
                           "VARCHAR(200) NOT NULL, name VARCHAR(100))")
                .arg(serial),
            QStringLiteral(
                "CREATE TABLE orders (id %1, user_id INT NOT NULL REFERENCES users(id), total DECIMAL(10,2))")
                .arg(serial),
        };
        QVERIFY(Test::await(client->runStatements(schema)).ok());

        // The name is cleared so applyDatabaseSettings fills it in. The blank description shows
        // that description is not required here and ends up as an empty conceptText.
        rig.screen.setName(QString());
        rig.screen.setDescription(QStringLiteral("  "));
        rig.screen.applyDatabaseSettings(shop.settings);
        const QString expectedName = nameFromDatabase(shop.settings.database);
        QCOMPARE(rig.screen.name(), expectedName);
        rig.run(rig.screen.start());
        QCOMPARE(rig.screen.error(), QString());
        QCOMPARE(rig.navigator.opened.size(), 1);
        const WorkspaceArgs args = rig.navigator.opened.constFirst();
        // A project read from a database gets neither a design step nor sample data.
        QVERIFY(!args.design);
        QVERIFY(!args.seed);
        QCOMPARE(args.project.name, expectedName);
        QCOMPARE(args.project.conceptText, QString());
        QCOMPARE(tableNames(args.project.tables),
            (QStringList { QStringLiteral("orders"), QStringLiteral("users") }));
        // users has email and password_hash columns, so auth is detected on it, as for a created
        // project.
        QVERIFY(args.project.auth.has_value());
        QCOMPARE(args.project.auth->table, QStringLiteral("users"));
        QCOMPARE(args.project.db, shop.settings);
        QCOMPARE(Test::await(VelmoraProject::load(args.project.folder)), args.project);
        // After a successful start the composer is reset, which also clears the database name.
        QCOMPARE(rig.screen.name(), QString());
        QCOMPARE(rig.screen.settings().database, QString());

        // The connection that worked is remembered for the next form of this kind.
        const DbSettings remembered = Test::await(RememberedConnections::forType(kind));
        QCOMPARE(remembered.host, server.host);
        QCOMPARE(remembered.port, server.port);
        QCOMPARE(remembered.user, server.user);
        QCOMPARE(remembered.password, server.password);
    }

    void composerActions()
    {
        Rig rig;
        // Switching the mode clears the error and the database name, and nothing else.
        rig.screen.setSettings(
            connection(QStringLiteral("db.local"), QStringLiteral("me"), QStringLiteral("shop")));
        rig.screen.setError(QStringLiteral("Fill in the database connection."));
        rig.screen.selectMode(true);
        QVERIFY(rig.screen.fromDatabase());
        QCOMPARE(rig.screen.error(), QString());
        // Only database is cleared from the settings; host and user stay.
        QCOMPARE(rig.screen.settings(), connection(QStringLiteral("db.local"), QStringLiteral("me"), {}));

        // From a database, a picked database names a nameless project.
        DbSettings picked = connection(
            QStringLiteral("db.local"), QStringLiteral("me"), QStringLiteral("room_bookings-2024  v2"));
        picked.type = DbType::postgres;
        picked.port = 6543;
        picked.password = QStringLiteral("pw");
        rig.screen.applyDatabaseSettings(picked);
        QCOMPARE(rig.screen.settings(), picked);
        // Underscores, hyphens and runs of spaces become single spaces, and each word is
        // capitalised: "room_bookings-2024  v2" gives "Room Bookings 2024 V2".
        QCOMPARE(rig.screen.name(), QStringLiteral("Room Bookings 2024 V2"));
        // A second pick replaces the settings but not a name that is already there.
        rig.screen.applyDatabaseSettings(
            connection(QStringLiteral("db.local"), QStringLiteral("me"), QStringLiteral("other")));
        QCOMPARE(rig.screen.name(), QStringLiteral("Room Bookings 2024 V2")); // a name is kept

        // Describing, the database never names the project.
        rig.screen.selectMode(false);
        rig.screen.setName(QString());
        // In describe mode the project name is never taken from the database, even when the name
        // is blank.
        rig.screen.applyDatabaseSettings(picked);
        QCOMPARE(rig.screen.name(), QString());

        // A starter fills a blank name only, and always the description.
        const ProjectStarter& rooms = projectStarters().at(0);
        // The name is blank here, so the starter fills it. The second starter below leaves it but
        // replaces the description.
        rig.screen.applyStarter(rooms);
        QCOMPARE(rig.screen.name(), QStringLiteral("Room Bookings"));
        QCOMPARE(rig.screen.description(), rooms.description);
        const ProjectStarter& clinic = projectStarters().at(2);
        rig.screen.applyStarter(clinic);
        QCOMPARE(rig.screen.name(), QStringLiteral("Room Bookings"));
        QCOMPARE(rig.screen.description(), clinic.description);
    }

    void theRememberedConnectionIsTheFirstSettings()
    {
        Test::IsolatedStores stores;
        DbSettings mine
            = connection(QStringLiteral("db.example"), QStringLiteral("owner"), QStringLiteral("ignored"));
        mine.port = 3307;
        mine.password = QStringLiteral("pw");
        // Remembered before the screen exists. The screen loads it without being awaited, so
        // QTRY_COMPARE waits for the host to arrive.
        Test::await(RememberedConnections::remember(mine));
        QTemporaryDir root;
        ProjectsController projects(root.path());
        ProjectsScreenController screen(projects);
        QTRY_COMPARE(screen.settings().host, QStringLiteral("db.example"));
        QCOMPARE(screen.settings().port, 3307);
        QCOMPARE(screen.settings().user, QStringLiteral("owner"));
        QCOMPARE(screen.settings().password, QStringLiteral("pw"));
        // The remembered database name is never carried into a new form.
        QCOMPARE(screen.settings().database, QString());
    }

    void openingReadsTheProjectAgainAndIgnoresASecondOpening()
    {
        Rig rig;
        DbSettings settings
            = connection(QStringLiteral("localhost"), QStringLiteral("root"), QStringLiteral("gym"));
        settings.password = QStringLiteral("pw");
        const VelmoraProject created
            = Test::await(rig.projects.create(QStringLiteral("Gym"), QStringLiteral("Old."), settings, {}));
        const VelmoraProject listed = rig.projects.projects().constFirst();
        // The list entry comes without the password. openProject must read the project again to
        // get it.
        QCOMPARE(listed.db.password, QString()); // the list carries no passwords
        // The project changed on disk after it was listed.
        VelmoraProject changed = created;
        changed.conceptText = QStringLiteral("New.");
        // Saved after listing, so "New." can reach the workspace only if openProject reads from
        // disk.
        Test::await(changed.save());

        // While another project opens, a second opening is ignored.
        rig.screen.setOpening(QStringLiteral("another"));
        rig.run(rig.screen.openProject(listed));
        QVERIFY(rig.navigator.opened.isEmpty());
        rig.screen.setOpening({});

        QSignalSpy opening(&rig.screen, &ProjectsScreenController::openingChanged);
        rig.run(rig.screen.openProject(listed));
        // The first change sets opening to the project's uid, and the second clears it after the
        // push.
        QCOMPARE(opening.size(), 2); // set to the uid, then cleared
        QCOMPARE(rig.screen.opening(), QString());
        QCOMPARE(rig.navigator.opened.size(), 1);
        const WorkspaceArgs args = rig.navigator.opened.constFirst();
        QCOMPARE(args.project.conceptText, QStringLiteral("New."));
        QCOMPARE(args.project.db.password, QStringLiteral("pw"));
        QVERIFY(!args.design);
        QVERIFY(!args.seed);

        // With the workspace already the current route, nothing more is pushed.
        rig.run(rig.screen.openProject(listed));
        QCOMPARE(rig.navigator.opened.size(), 1);
        QCOMPARE(Navigator::instance().routeNames(), (QStringList { Routes::projects, Routes::workspace }));
    }

    void aProjectGoneFromDiskIsNotOpened()
    {
        Rig rig;
        const VelmoraProject created
            = Test::await(rig.projects.create(QStringLiteral("Gone"), QStringLiteral("x"), {}, {}));
        QVERIFY(QDir(created.folder).removeRecursively());
        QStringList toasts;
        // Used as the connection's context, so the connection is dropped when listening is
        // destroyed. Declared after toasts, it goes first, before the lambda's captured list.
        QObject listening;
        connect(&Toasts::instance(), &Toasts::posted, &listening,
            [&toasts](Toasts::Kind, const QString& title, const QString&) { toasts.append(title); });
        rig.run(rig.screen.openProject(created));
        QCOMPARE(toasts, QStringList { QStringLiteral("Could not open the project") });
        QVERIFY(rig.navigator.opened.isEmpty());
        QCOMPARE(rig.screen.opening(), QString());
        // The list is read again without being awaited, so QTRY_VERIFY waits for the missing
        // project to drop out.
        QTRY_VERIFY(rig.projects.projects().isEmpty());
    }
};

// A QCoreApplication main with no GUI. Screen controllers, the navigator and toasts need only the
// event loop.
QTEST_GUILESS_MAIN(ProjectsFlowsTest)
#include "tst_projects_flows.moc"
