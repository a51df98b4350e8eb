// The one-click build end to end, with the real tools: a project on each real database server
// is read, then built through the workspace with the real scaffold, real npm (from the test
// cache) and the flutter stand-in. What it wrote is then held to the generated app's standard:
// every Dart file parses, every JavaScript file passes node --check, and the API's models answer
// on the database through the environment file the scaffold wrote. Last, an older base app is
// upgraded when its workspace opens.
#include "controllers/workspace_controller.h"
#include "core/dot_env.h"
#include "core/process_runner.h"
#include "core/secure_random.h"
#include "core/toasts.h"
#include "core/tool_environment.h"
#include "local_service.h"
#include "services/scaffold/scaffold_exception.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

using Test::readText;
using Test::writeText;

// Five minutes, used as the timeout while waiting for the upgrade toast.
constexpr int kGuardMs = 300000; // a hang guard on a busy machine, not a measure

// Node's installed packages are skipped, so only files the scaffold wrote are parsed or checked.
// Sorting keeps the order of failures stable.
QStringList filesUnder(const QString& folder, const QString& suffix)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(suffix) && !path.contains(u"/node_modules/"_s))
            found << path;
    }
    found.sort();
    return found;
}

// Waits for the process to finish. The folder defaults to empty when a caller needs no working
// directory.
ProcessResult run(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    ProcessOptions options;
    options.workingDirectory = folder;
    return Test::await(runProcess(program, arguments, options));
}

// Joins the error string with both output streams, so a failing check shows everything the tool
// said.
QString described(const ProcessResult& result)
{
    return result.errorString + QString::fromUtf8(result.standardOutput)
        + QString::fromUtf8(result.standardError);
}

// Host, port, user and password come from the server URL. The database name comes separately so
// each run can use its own.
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

QStringList flutterCalls(const QString& log)
{
    QStringList calls;
    QString current;
    for (const QString& line : readText(log).split(u'\n')) {
        if (line == u"flutter") {
            if (!current.isEmpty())
                calls << current.trimmed();
            current.clear();
        } else {
            current += line + u' ';
        }
    }
    if (!current.isEmpty())
        calls << current.trimmed();
    return calls;
}

} // namespace

class BuildAppTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QByteArray bin = QDir(Test::supportDir()).filePath(u"bin"_s).toLocal8Bit();
        qputenv("PATH", bin + ':' + qgetenv("PATH"));
        QVERIFY2(qEnvironmentVariableIsSet("VELMORA_NODE_TOOLS"), "The node tools fixture did not run.");
        // The one-click build plans and writes its pages with the AI: the local service's demo
        // answers, with a plan of one page on the test's tables.
        m_service.emplace();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
        m_token = m_service->issueToken(u"octo"_s);
        // The demo plan names one page, "orders", on the orders table. buildsTheBaseApp expects
        // exactly that page to be written.
        m_service->writeScript(u"app-plan.json"_s,
            Json { { "data",
                { { "appName", "Bob's Shop" },
                    { "pages",
                        { Json { { "id", "orders" }, { "title", "Orders" }, { "route", "/orders" },
                            { "pattern", "list" }, { "tables", { "orders" } } } } } } } });
    }

    void init()
    {
        m_stores.emplace();
        QVERIFY(m_dir.emplace().isValid());
        // VELMORA_KEEP_TEST_DIR=1 keeps what a build wrote, to look at it afterwards.
        if (qEnvironmentVariableIsSet("VELMORA_KEEP_TEST_DIR")) {
            m_dir->setAutoRemove(false);
            qInfo("Writing into %s", qPrintable(m_dir->path()));
        }
        m_flutterLog = m_dir->filePath(u"flutter.log"_s);
        qputenv("VELMORA_FAKE_FLUTTER_LOG", m_flutterLog.toLocal8Bit());
    }
    void cleanup()
    {
        // The folder goes before the stores.
        m_dir.reset();
        m_stores.reset();
    }

    void buildsTheBaseApp_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<DbType>("type");
        QTest::newRow("mysql") << u"VELMORA_TEST_MYSQL"_s << DbType::mysql;
        QTest::newRow("postgres") << u"VELMORA_TEST_PG"_s << DbType::postgres;
    }
    void buildsTheBaseApp()
    {
        QFETCH(QString, variable);
        QFETCH(DbType, type);
        const QByteArray name = variable.toLatin1();
        // Names the server variable for this row, and provides server as the URL that settingsFor
        // reads below.
        VELMORA_REQUIRE_SERVER(server, name.constData());

        // A random suffix, so runs against the same server do not meet each other's database.
        const QString database = u"build_app_"_s + SecureRandom::hex(4);
        VelmoraProject project = VelmoraProject::create(m_dir->filePath(u"shop"_s));
        project.name = u"Bob's Shop"_s;
        project.db = settingsFor(server, type, database);
        // A password the environment file must quote is the test server's own where it has one.
        WorkspaceController workspace(project);
        AiClient::Options options;
        options.baseUrl = m_service->baseAddress();
        // The token provider is a coroutine returning the token issued in initTestCase for every
        // request.
        options.token = [token = m_token]() -> QCoro::Task<QString> { co_return token; };
        workspace.setAiOptions(options);
        Test::await(workspace.reloadSchema());
        // The auto-increment key differs by dialect, so both tables are built from the same
        // statements with %1 filled in.
        const QString serial
            = type == DbType::mysql ? u"INT AUTO_INCREMENT PRIMARY KEY"_s : u"SERIAL PRIMARY KEY"_s;
        const ScriptResult created = Test::await(workspace.db()->runStatements(
            { u"CREATE TABLE users (id %1, email VARCHAR(200) NOT NULL, password_hash VARCHAR(100) NOT NULL, name VARCHAR(100))"_s
                    .arg(serial),
                u"CREATE TABLE orders (id %1, user_id INT NOT NULL REFERENCES users(id), total DECIMAL(10, 2))"_s
                    .arg(serial) }));
        QVERIFY(created.ok());
        // The schema is read again after the tables exist. The users table with email and
        // password_hash must leave the project with auth settings.
        Test::await(workspace.reloadSchema());
        QVERIFY(workspace.project().auth.has_value());

        QStringList busy;
        // Records every busy text so the npm and flutter steps can be checked as having run.
        connect(&workspace, &WorkspaceController::busyChanged, this, [&] { busy << workspace.busy(); });
        QStringList toasts;
        // Using this object as the connection's context disconnects it when the slot returns. The
        // lambda, which captures local lists, is then never called later.
        QObject listening; // the connection ends with this row
        connect(&Toasts::instance(), &Toasts::posted, &listening,
            [&](Toasts::Kind kind, const QString& title, const QString& text) {
                toasts << Test::describeToast(kind, title, text);
            });
        Test::await(workspace.buildApp());
        QCOMPARE(toasts, QStringList { u"success: All 1 pages written"_s });
        QVERIFY(!workspace.run());
        QCOMPARE(workspace.project().pageById(u"orders"_s)->status, PageStatus::generated);
        QVERIFY(workspace.project().scaffolded);
        // The build must leave the project at scaffold version 19, the same version the upgrade
        // test reaches.
        QCOMPARE(workspace.project().scaffoldVersion, 19);
        QVERIFY(busy.contains(u"Installing API packages (npm install)"_s));
        QVERIFY(busy.contains(u"Fetching Flutter packages (flutter pub get)"_s));

        // The stand-in got exactly what the real tool needs; its sample test is gone.
        QCOMPARE(flutterCalls(m_flutterLog),
            (QStringList {
                u"create --project-name app --org com.bobsshop --platforms android,ios,web,windows,macos,linux app"_s,
                u"pub get"_s, u"analyze --no-pub"_s }));
        const VelmoraProject& built = workspace.project();
        QVERIFY(!QFileInfo::exists(built.resolve(u"app/test/widget_test.dart"_s)));
        QVERIFY(QFileInfo::exists(built.resolve(u"api/node_modules/express/package.json"_s)));

        // Every Dart file parses.
        const QStringList dart = filesUnder(built.resolve(u"app/lib"_s), u".dart"_s);
        QVERIFY(dart.size() >= 15);
        // dart_parse.mjs gets every Dart file as arguments in a single node run.
        const ProcessResult parsed
            = run(u"node"_s, QStringList { QDir(Test::supportDir()).filePath(u"dart_parse.mjs"_s) } + dart);
        QVERIFY2(parsed.succeeded(), qPrintable(described(parsed)));

        // Every JavaScript file passes node --check.
        for (const QString& file : filesUnder(built.resolve(u"api/src"_s), u".js"_s)) {
            // Each file is checked from the API folder, one node run apiece, so a failure names
            // its file.
            const ProcessResult checked = run(u"node"_s, { u"--check"_s, file }, built.apiDir());
            QVERIFY2(checked.succeeded(), qPrintable(file + u": "_s + described(checked)));
        }

        // The models answer on the database, reached through the written environment file.
        const QString probe
            = u"const m = await import('./src/models/index.js');"
              u"for (const table of ['users', 'orders']) await m.modelForTable(table).findAll({ limit: 1 });"
              u"await m.sequelize.close(); console.log('ok');"_s;
        const ProcessResult answered
            = run(u"node"_s, { u"--input-type=module"_s, u"-e"_s, probe }, built.apiDir());
        QVERIFY2(answered.succeeded() && answered.standardOutput.trimmed() == "ok",
            qPrintable(described(answered)));

        // orders is dropped first because it references users.
        Test::await(workspace.db()->runStatements({ u"DROP TABLE orders"_s, u"DROP TABLE users"_s }));
        // Points the connection at the server's own database, so the test database can be dropped
        // while no longer in use.
        workspace.project().db.database = type == DbType::mysql ? u"mysql"_s : u"postgres"_s;
        Test::await(
            workspace.db()->runStatements({ u"DROP DATABASE %1"_s.arg(workspace.db()->quote(database)) }));
    }

    // Scaffolds once, marks the project as version 12, adds a retired router file and edits a
    // shell file. Opening a new workspace must then upgrade the app and keep the user's changes
    // aside.
    void upgradesAnOlderBaseAppWhenItOpens()
    {
        // A base app written by this studio, then aged to version 12: a retired file of that
        // version, and a shell file the user changed.
        VelmoraProject project = VelmoraProject::create(m_dir->filePath(u"old"_s));
        project.name = u"Old Shop"_s;
        project.apiPort = 8812;
        {
            // The first workspace is destroyed before the second one opens the same project.
            WorkspaceController first(project);
            QSignalSpy toasts(&Toasts::instance(), &Toasts::posted);
            Test::await(first.appFiles().scaffold(first.project(), [](const QString&) {}));
            // The ternary avoids reading the first toast when there is none.
            QVERIFY2(toasts.isEmpty(), toasts.isEmpty() ? "" : qPrintable(toasts.first().at(2).toString()));
            project = first.project();
        }
        project.scaffoldVersion = 12;
        Test::await(project.save());
        writeText(project.resolve(u"api/src/auth/router.js"_s), u"// the old sign-in router\n"_s);
        const QString widgets = project.resolve(u"app/lib/core/widgets.dart"_s);
        const QString shipped = readText(widgets);
        writeText(widgets, shipped + u"\n// my own tweak\n"_s);
        // Removing the log means only the calls made by the upgrade are counted.
        QFile::remove(m_flutterLog);

        WorkspaceController workspace(project);
        QStringList said;
        connect(&Toasts::instance(), &Toasts::posted, this,
            [&](Toasts::Kind kind, const QString& title, const QString& text) {
                said << Test::describeToast(kind, title, text);
            });
        // onReady starts the upgrade. QTRY polls the toast list while events run, for up to
        // kGuardMs.
        workspace.onReady();
        QTRY_VERIFY_WITH_TIMEOUT(
            said.contains(
                u"success: The base app was updated. Sign-in is now in the Explorer, ready to change."_s),
            kGuardMs);

        QCOMPARE(workspace.project().scaffoldVersion, 19);
        // An upgrade runs only "pub get", never create or analyze.
        QCOMPARE(flutterCalls(m_flutterLog), QStringList { u"pub get"_s });
        QVERIFY(!QFileInfo::exists(project.resolve(u"api/src/auth/router.js"_s)));
        QCOMPARE(readText(widgets), shipped);
        // The user's version was kept, and the toast named it.
        const QStringList backups
            = QDir(project.resolve(u".velmora/backups"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(backups.size(), 1);
        const QString folder = u".velmora/backups/"_s + backups.front();
        QVERIFY(readText(project.resolve(folder + u"/app/lib/core/widgets.dart"_s))
                    .endsWith(u"// my own tweak\n"_s));
        // Both the retired router and the edited widgets file count as changed files, so the toast
        // names two.
        QVERIFY2(said.contains(u"info: Kept a copy of 2 files you changed in %1 before replacing them: "
                               "api/src/auth/router.js, app/lib/core/widgets.dart."_s.arg(folder)),
            qPrintable(said.join(u'\n')));
        // Loading from disk proves the new version was saved, not only held in memory.
        const VelmoraProject saved = Test::await(VelmoraProject::load(project.folder));
        QCOMPARE(saved.scaffoldVersion, 19);
    }

    void envFileReadsBackUnderDotenv()
    {
        // Hostile values from the project, and a file of the user's in every form dotenv reads:
        // the API (dotenv itself) and the studio's reader must agree on all of it.
        VelmoraProject project = VelmoraProject::create(m_dir->filePath(u"env"_s));
        QDir().mkpath(project.folder);
        // The values include a hash, quotes, a dollar sign, a backslash-n and surrounding spaces,
        // all of which the written file must quote so dotenv reads them back exactly.
        project.db.host = u"db#1.internal"_s;
        project.db.user = u"o'brien"_s;
        project.db.password = u"it's \"$HOME\" \\n # not a comment"_s;
        project.db.database = u"  spaced  "_s;
        const QString env = project.resolve(u"api/.env"_s);
        // The user's lines cover an export prefix, a colon separator, a quoted escape with a
        // trailing comment, a multi-line single-quoted value and a repeated key.
        writeText(env,
            u"export SMTP_HOST=mail.example.com\n"
            "SMTP_USER: 'me@example.com'\n"
            "SMTP_PASS=\"two\\nlines\"   # a comment\n"
            "MULTI='first\nsecond'\n"
            "TWILIO_FROM=+15550100\n"
            "TWILIO_FROM=+15550199\n"
            "# a comment line\n"_s);
        Test::await(workspaceFiles().writeApiEnv(project));

        const ProcessResult read
            = run(u"node"_s, { QDir(Test::supportDir()).filePath(u"dotenv_read.mjs"_s), env });
        QVERIFY2(read.succeeded(), qPrintable(described(read)));
        const QJsonObject api = QJsonDocument::fromJson(read.standardOutput).object();
        QCOMPARE(api.value(u"DB_HOST"_s).toString(), project.db.host);
        QCOMPARE(api.value(u"DB_USER"_s).toString(), project.db.user);
        QCOMPARE(api.value(u"DB_PASSWORD"_s).toString(), project.db.password);
        QCOMPARE(api.value(u"DB_NAME"_s).toString(), project.db.database);
        QCOMPARE(api.value(u"SMTP_HOST"_s).toString(), u"mail.example.com"_s);
        QCOMPARE(api.value(u"SMTP_PASS"_s).toString(), u"two\nlines"_s);
        // The repeated key resolves to the later value, +15550199.
        QCOMPARE(api.value(u"TWILIO_FROM"_s).toString(), u"+15550199"_s);
        QCOMPARE(api.value(u"MULTI"_s).toString(), u"first\nsecond"_s);

        const DotEnv ours = DotEnv::parse(readText(env));
        // Equal counts, then equal values key by key, mean the studio's reader and dotenv see the
        // same file.
        QCOMPARE(qsizetype(ours.entries().size()), api.size());
        for (const DotEnv::Entry& entry : ours.entries())
            QCOMPARE(entry.value, api.value(entry.key).toString());
    }

    void toolFailuresAreSentences_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("message");
        QTest::newRow("flutter create") << u"create"_s << u"flutter create failed. Is Flutter on the PATH?"_s;
        QTest::newRow("pub get") << u"pub"_s << u"flutter pub get failed."_s;
        QTest::newRow("no npm") << u"npm"_s << u"npm was not found on the PATH."_s;
    }
    void toolFailuresAreSentences()
    {
        QFETCH(QString, failing);
        QFETCH(QString, message);
        if (failing == u"npm") // the tools' PATH holds flutter and nothing else
            ToolEnvironment::setOverlay(
                QMap<QString, QString> { { u"PATH"_s, QDir(Test::supportDir()).filePath(u"bin"_s) } });
        else
            qputenv("VELMORA_FAKE_FLUTTER_FAIL", failing.toLocal8Bit());
        // The guard restores the environment even when a QCOMPARE returns early from the slot.
        const auto restore = qScopeGuard([] {
            qunsetenv("VELMORA_FAKE_FLUTTER_FAIL");
            ToolEnvironment::setOverlay(std::nullopt);
        });
        VelmoraProject project = VelmoraProject::create(m_dir->filePath(u"shop"_s));
        project.name = u"Shop"_s;
        project.apiPort = 8813;
        WorkspaceController workspace(project);
        try {
            // scaffold must throw ScaffoldException; finishing normally reaches QFAIL.
            Test::await(workspace.appFiles().scaffold(workspace.project(), [](const QString&) {}));
            QFAIL("The scaffold reported success.");
        } catch (const ScaffoldException& e) {
            QCOMPARE(e.message(), message);
            // For flutter failures, the exception must carry the tool's output. When npm is
            // missing, no tool ran and no output is expected.
            if (failing != u"npm")
                QVERIFY2(!e.output().trimmed().isEmpty(), "The tool's output was lost.");
        }
        // A failed scaffold must leave the project unmarked and at version 0.
        QVERIFY(!workspace.project().scaffolded);
        QCOMPARE(workspace.project().scaffoldVersion, 0);
    }

private:
    // Creates the scaffold's AppFiles on first use and reuses it for the rest of the test object's
    // life.
    AppFiles& workspaceFiles()
    {
        if (!m_files)
            m_files = AppFiles::scaffold();
        return *m_files;
    }

    std::unique_ptr<AppFiles> m_files;
    // Started once in initTestCase and shared by all tests.
    std::optional<Test::LocalService> m_service;
    QString m_token;
    std::optional<Test::IsolatedStores> m_stores;
    std::optional<QTemporaryDir> m_dir;
    QString m_flutterLog;
};

// The GUI-less main fits this test, which uses no images or painting.
QTEST_GUILESS_MAIN(BuildAppTest)
#include "tst_build_app.moc"
