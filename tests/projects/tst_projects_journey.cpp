// A new user's first minutes, through the real start-up on an offscreen window: signed in with
// an account of the local Velmora service, the projects screen opens; describing an app (or
// picking a real database) lands in the workspace with the project saved on disk.

#include "controllers/projects_controller.h"
#include "controllers/projects_screen_controller.h"
#include "controllers/session_controller.h"
#include "controllers/workspace_controller.h"
#include "core/credential_store.h"
#include "core/registry.h"
#include "db_test_support.h"
#include "local_service.h"
#include "navigator.h"
#include "pages/projects/project_composer.h"
#include "pages/projects/project_widgets.h"
#include "pages/projects_page.h"
#include "projects_test_support.h"
#include "route_names.h"
#include "startup.h"
#include "test_support.h"
#include "widgets/app_dialog.h"
#include "widgets/db_settings_form.h"
#include "widgets/studio/segmented_tabs.h"
#include "widgets/window_frame.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Velmora;

// Drives the whole start-up against a local service with a fresh signed-in account and fake tools,
// then acts on the projects screen the way a user would. Each test builds a Journey, whose start()
// points the studio at the service, stores a session token and starts the studio on its own
// window; its destructor clears the shared navigator and the environment. One test picks a starter
// chip and checks the project saved on disk. The other builds a two-table PostgreSQL database,
// fills the database dialog, and checks the tables and sign-in table read from it.
Q_DECLARE_METATYPE(Velmora::DbType)

namespace {

/// The local service with a fresh account whose token is stored, the tools on the PATH, and the
/// studio started on a window of its own.
struct Journey {
    Test::IsolatedStores stores;
    Test::LocalService service;
    Test::FakeTools tools { Test::FakeTools::allThere() };
    QTemporaryDir home;
    QMainWindow window;
    std::unique_ptr<Studio> studio;

    QString projectsRoot() const { return QDir(home.path()).filePath(QStringLiteral("Projects")); }

    bool start()
    {
        // If the local service did not come up, its error is printed and start() returns false, so
        // the caller's QVERIFY fails with the reason in the log.
        if (!service.isRunning()) {
            qWarning("%s", qPrintable(service.errorString()));
            return false;
        }
        // This is set before Studio::start, which is where the studio reads the service address.
        qputenv("VELMORA_SERVICE_URL", service.baseAddress().toUtf8());
        const QString token = service.issueToken(QStringLiteral("newcomer"));
        // The write is awaited so the token is already stored when start-up looks for a session;
        // the tests then expect isSignedIn() to be true.
        Test::await(CredentialStore::instance().write(QStringLiteral("session_token"), token));
        StartupOptions options;
        options.storeFile = QDir(stores.path()).filePath(QStringLiteral("settings.ini"));
        options.projectsRoot = projectsRoot();
        options.loadShellPath = []() -> QCoro::Task<> { co_return; }; // keeps the fake tools' PATH
        // A no-op, so start-up installs no PTY factory of its own.
        options.installPtyFactory = [] {};
        // The unique_ptr owns the studio from here, and the destructor resets it before the
        // environment is cleared.
        studio.reset(Test::await(Studio::start(window, options)));
        return true;
    }

    ProjectsPage* projectsPage() const
    {
        return qobject_cast<ProjectsPage*>(studio->frame()->currentScreen());
    }

    ~Journey()
    {
        // The navigator is a process-wide singleton, so its state is cleared before the studio
        // goes, leaving nothing of this journey for the next test.
        Navigator::instance().reset();
        studio.reset();
        qunsetenv("VELMORA_SERVICE_URL");
    }
};

} // namespace

class ProjectsJourneyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void describingAnAppLandsInTheWorkspace()
    {
        Journey journey;
        QVERIFY(journey.start());
        // Polled, because start-up reaches the projects route only after its asynchronous steps.
        QTRY_COMPARE(Navigator::instance().currentRoute(), Routes::projects);
        QVERIFY(journey.studio->session().isSignedIn());
        QCOMPARE(journey.studio->session().profile()->userName, QStringLiteral("newcomer"));
        QTRY_VERIFY(journey.projectsPage());
        ProjectsPage* page = journey.projectsPage();
        // The projects root is a new temporary folder, so the list is empty and the empty text
        // shows.
        QTRY_COMPARE(page->emptyLabel()->isVisible(), true);

        QTest::mouseClick(page->starters()->findChild<ClickableTag*>(QStringLiteral("starter:Event tickets")),
            Qt::LeftButton);
        // The start button uses the name and description the starter chip filled in.
        QTest::mouseClick(page->composer()->startButton(), Qt::LeftButton);
        QTRY_COMPARE(Navigator::instance().currentRoute(), Routes::workspace);

        WorkspaceController* workspace = Registry::find<WorkspaceController>();
        QVERIFY(workspace);
        // A project described in words is opened for design and seeded when applied. The database
        // path below expects the opposite for design.
        QVERIFY(workspace->designOnOpen());
        QVERIFY(workspace->seedOnApply());
        const VelmoraProject& project = workspace->project();
        QCOMPARE(project.name, QStringLiteral("Event Tickets"));
        QCOMPARE(project.folder, QDir(journey.projectsRoot()).filePath(QStringLiteral("event_tickets")));
        const VelmoraProject saved = VelmoraProject::readFile(project.folder).project;
        QCOMPARE(saved.uid, project.uid);
        // The saved concept text must equal the fourth entry of projectStarters(), the entry the
        // clicked chip stands for.
        QCOMPARE(saved.conceptText, projectStarters().at(3).description);
        QCOMPARE(saved.db.database, QStringLiteral("event_tickets"));
    }

    void pickingARealDatabaseLandsInTheWorkspace()
    {
        // The rest of the test needs a PostgreSQL server, bound to the name server.
        VELMORA_REQUIRE_DB_SERVER(server, DbType::postgres);
        Test::ScratchDatabase database(server);
        const QStringList schema { QStringLiteral(
                                       "CREATE TABLE members (id SERIAL PRIMARY KEY, email TEXT NOT NULL, "
                                       "password_hash TEXT NOT NULL)"),
            QStringLiteral(
                "CREATE TABLE bookings (id SERIAL PRIMARY KEY, member_id INT REFERENCES members(id))") };
        QVERIFY(Test::await(DatabaseClient::of(database.settings)->runStatements(schema)).ok());

        Journey journey;
        QVERIFY(journey.start());
        QTRY_VERIFY(journey.projectsPage());
        ProjectsPage* page = journey.projectsPage();
        // Tab 1 switches the screen to building from a database.
        Q_EMIT page->modeTabs()->tapped(1);

        // The database dialog: the connection of the test server, the database picked.
        AppDialog* dialog = page->openDatabaseDialog();
        QCOMPARE(dialog->title(), QStringLiteral("Your database"));
        auto* form = dialog->findChild<DbSettingsForm*>();
        QVERIFY(form);
        // Awaited so the form shows PostgreSQL's fields before they are filled.
        Test::await(form->changeType(DbType::postgres));
        const DbSettings& chosen = database.settings;
        form->findChild<QLineEdit*>(QStringLiteral("dbHost"))->setText(chosen.host);
        form->findChild<QLineEdit*>(QStringLiteral("dbPort"))->setText(QString::number(chosen.port));
        form->findChild<QLineEdit*>(QStringLiteral("dbUser"))->setText(chosen.user);
        form->findChild<QLineEdit*>(QStringLiteral("dbPassword"))->setText(chosen.password);
        form->findChild<QComboBox*>(QStringLiteral("dbDatabase"))->setEditText(chosen.database);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("dialogSave")), Qt::LeftButton);
        // With no name typed, saving the dialog names the project after the database, as
        // nameFromDatabase derives it.
        QCOMPARE(page->screen().name(), nameFromDatabase(database.settings.database));

        QTest::mouseClick(page->composer()->startButton(), Qt::LeftButton);
        QTRY_COMPARE(Navigator::instance().currentRoute(), Routes::workspace);
        WorkspaceController* workspace = Registry::find<WorkspaceController>();
        QVERIFY(workspace);
        // Unlike a described app, a project read from a database does not open for design.
        QVERIFY(!workspace->designOnOpen());
        const VelmoraProject saved = VelmoraProject::readFile(workspace->project().folder).project;
        QCOMPARE(saved.tables.size(), 2);
        QCOMPARE(saved.auth->table, QStringLiteral("members"));
        QCOMPARE(saved.db.database, database.settings.database);
    }
};

QTEST_MAIN(ProjectsJourneyTest)
#include "tst_projects_journey.moc"
