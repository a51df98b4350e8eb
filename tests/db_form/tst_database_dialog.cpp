// The workspace's "Database connection" dialog with a real project in a temporary folder: "Save"
// saves the project with the new settings, rewrites a built API's environment file and reads the
// schema again; "Cancel" changes nothing.

#include "controllers/workspace_controller.h"
#include "db_test_support.h"
#include "core/toasts.h"
#include "pages/workspace/database_dialog.h"
#include "recording_app_files.h"
#include "test_support.h"
#include "widgets/app_dialog.h"
#include "widgets/db_settings_form.h"
#include "widgets/studio/segmented_tabs.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

// Drives showDatabaseDialog by clicking its buttons and then checks the controller's project, the
// file saved on disk, app-file calls and toasts.
class DatabaseDialogTest : public QObject {
    Q_OBJECT

private:
    // Rebuilt for every test in init, so no test sees stores left by another.
    std::unique_ptr<Test::IsolatedStores> stores;
    // The shown main window that every dialog opens over.
    std::unique_ptr<QMainWindow> window;

    /// The dialog the call opened over the window.
    AppDialog* openDialog() const
    {
        // Finds the dialog that showDatabaseDialog opened without waiting, so the test can reach
        // into it right away.
        AppDialog* dialog = AppDialog::topmost(window.get());
        if (!dialog)
            qFatal("No dialog is open");
        return dialog;
    }

private Q_SLOTS:
    // A fresh, shown 1200×800 window for each test.
    void init()
    {
        stores = std::make_unique<Test::IsolatedStores>();
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        window->resize(1200, 800);
        window->show();
    }
    void cleanup()
    {
        // The window is destroyed first, then the stores, in reverse order of init.
        window.reset();
        stores.reset();
    }

    void saveStoresTheSettingsAndReadsTheSchema()
    {
        // After this line, `server` holds the connection settings of a PostgreSQL server.
        VELMORA_REQUIRE_DB_SERVER(server, DbType::postgres);
        Test::ScratchDatabase scratch(server);
        const QStringList ddl { u"CREATE TABLE members (id SERIAL PRIMARY KEY, email VARCHAR(200) NOT NULL)"_s };
        // Creates one table so the schema read after saving has something to find.
        QVERIFY(Test::await(DatabaseClient::of(scratch.settings)->runStatements(ddl)).ok());

        QTemporaryDir dir;
        VelmoraProject project = VelmoraProject::create(dir.filePath(u"shop"_s));
        project.name = u"Shop"_s;
        project.db = server;
        // `.invalid` is a reserved name that never resolves, so the old settings cannot reach a
        // server.
        project.db.host = u"db.invalid"_s; // where the project pointed before
        project.db.database = u"old_shop"_s;
        Test::await(project.save());
        WorkspaceController workspace(project);
        // Records every revisionChanged emitted while the dialog saves.
        QSignalSpy revisions(&workspace, &WorkspaceController::revisionChanged);

        // Opens the dialog; the returned task finishes only when the dialog is closed and its work
        // is done.
        auto saving = showDatabaseDialog(workspace, window.get());
        AppDialog* dialog = openDialog();
        QCOMPARE(dialog->title(), u"Database connection"_s);
        QCOMPARE(dialog->card()->width(), 620);
        auto* form = dialog->findChild<DbSettingsForm*>();
        QVERIFY(form);
        // The kind can still change because the project has no tables yet.
        QVERIFY(!form->lockType()); // no tables yet
        QVERIFY(!form->pickExisting());

        form->findChild<QLineEdit*>(u"dbHost"_s)->setText(server.host);
        form->findChild<QLineEdit*>(u"dbDatabaseName"_s)->setText(scratch.settings.database);
        // The project keeps its settings until "Save".
        QCOMPARE(workspace.project().db.host, u"db.invalid"_s);
        // Clicking Save completes the task awaited on the next line, and the task's result is
        // true.
        dialog->findChild<QPushButton*>(u"dialogSave"_s)->click();
        QVERIFY(Test::await(std::move(saving)));

        // The settings reach both the controller and the file on disk, and the tables read from
        // the new database are saved as well.
        QCOMPARE(workspace.project().db, scratch.settings);
        const VelmoraProject saved = Test::await(VelmoraProject::load(workspace.project().folder));
        QCOMPARE(saved.db, scratch.settings);
        QVERIFY(!revisions.isEmpty());
        // The schema was read from the new database.
        QCOMPARE(workspace.project().tables.size(), 1);
        QCOMPARE(workspace.project().tables.front().name, u"members"_s);
        QCOMPARE(saved.tables, workspace.project().tables);
        QVERIFY(!workspace.isBusy());
    }

    void saveRewritesTheApiEnvironmentWhenTheNewServerIsDown()
    {
        QTemporaryDir dir;
        VelmoraProject project = VelmoraProject::create(dir.filePath(u"shop"_s));
        project.name = u"Shop"_s;
        // Marks the project as scaffolded, so saving is expected to write the API's environment
        // file.
        project.scaffolded = true;
        project.db.host = u"db.invalid"_s;
        project.db.database = u"shop"_s;
        Test::await(project.save());
        WorkspaceController workspace(project);
        const auto files = std::make_shared<Test::AppFilesLog>();
        QStringList written; // the connection each environment file was written with
        // Records the host, port and database in the project passed to each writeApiEnv call.
        files->onCall = [&](const QString& call, const VelmoraProject& now) -> QCoro::Task<> {
            if (call == u"writeApiEnv")
                written << u"%1:%2/%3"_s.arg(now.db.host).arg(now.db.port).arg(now.db.database);
            co_return;
        };
        workspace.setAppFiles(std::make_unique<Test::RecordingAppFiles>(files));
        QStringList toasts;
        // Collects the title of every toast posted during the test.
        connect(&Toasts::instance(), &Toasts::posted, this,
            [&](Toasts::Kind, const QString& title, const QString&) { toasts << title; });

        auto saving = showDatabaseDialog(workspace, window.get());
        AppDialog* dialog = openDialog();
        auto* form = dialog->findChild<DbSettingsForm*>();
        // Nothing listens on port 1: the new server is down.
        form->findChild<QLineEdit*>(u"dbHost"_s)->setText(u"127.0.0.1"_s);
        form->findChild<QLineEdit*>(u"dbPort"_s)->setText(u"1"_s);
        dialog->findChild<QPushButton*>(u"dialogSave"_s)->click();
        Test::await(std::move(saving));

        // The file was written once, with the new host and port and the unchanged database name.
        QCOMPARE(written, QStringList { u"127.0.0.1:1/shop"_s });
        QCOMPARE(files->calls, QStringList { u"writeApiEnv"_s });
        // The only toast posted has this title.
        QCOMPARE(toasts, QStringList { u"Reading the database"_s });
        const VelmoraProject saved = Test::await(VelmoraProject::load(workspace.project().folder));
        // The new settings are saved even though the new server is down.
        QCOMPARE(saved.db.host, u"127.0.0.1"_s);
        QCOMPARE(saved.db.port, 1);
    }

    void cancelChangesNothing()
    {
        QTemporaryDir dir;
        VelmoraProject project = VelmoraProject::create(dir.filePath(u"shop"_s));
        project.db.database = u"shop"_s;
        TableInfo table;
        table.name = u"members"_s;
        project.tables = { table };
        Test::await(project.save());
        // Snapshots the project file's bytes, or an empty array if it cannot be read, so a
        // byte-for-byte comparison after Cancel is possible.
        const QByteArray file = [&] {
            QFile saved(project.projectFile());
            return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
        }();
        WorkspaceController workspace(project);
        const DbSettings before = workspace.project().db;

        auto cancelling = showDatabaseDialog(workspace, window.get());
        AppDialog* dialog = openDialog();
        auto* form = dialog->findChild<DbSettingsForm*>();
        // Because the project already has tables, the form locks the kind and disables the dbType
        // tabs.
        QVERIFY(form->lockType()); // the project has tables: its kind stays
        QVERIFY(!form->findChild<SegmentedTabs*>(u"dbType"_s)->isEnabled());
        form->findChild<QLineEdit*>(u"dbHost"_s)->setText(u"elsewhere"_s);
        dialog->findChild<QPushButton*>(u"dialogCancel"_s)->click();
        // Cancel completes the task with a false result.
        QVERIFY(!Test::await(std::move(cancelling)));

        QCOMPARE(workspace.project().db, before);
        // The revision stays 0, and the file on disk is compared byte for byte.
        QCOMPARE(workspace.revision(), 0);
        QFile saved(project.projectFile());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), file);
    }
};

// Creates a widget application, which the main window and dialogs need.
QTEST_MAIN(DatabaseDialogTest)
#include "tst_database_dialog.moc"
