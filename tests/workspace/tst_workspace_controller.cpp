/*
 * Drives WorkspaceController through its flows: the view it opens on, stage states, the busy guard
 * that turns away a second action, tracked runs and their steps, failures reported as error
 * toasts, building the base app, persists run one after another, file reads and writes, and
 * closing. ScriptedHttpServer answers AI requests in the order they were queued. RecordingAppFiles
 * writes each call to the app's files into a shared AppFilesLog, and Gate holds a coroutine until
 * it is opened. Recorder turns toasts and run changes into text lines, so each test can compare a
 * whole sequence at once.
 */
#include "controllers/session_controller.h"
#include "controllers/workspace_controller.h"
#include "core/registry.h"
#include "core/toasts.h"
#include "gate.h"
#include "navigator.h"
#include "recording_app_files.h"
#include "route_names.h"
#include "scripted_http_server.h"
#include "services/scaffold/scaffold_exception.h"
#include "services/terminal/port_allocator.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorosignal.h>

using namespace Velmora;
using Velmora::Test::Gate;
using namespace Qt::StringLiterals;

namespace {

/// Records what the workspace told the user and how its tracked run moved.
class Recorder : public QObject {
    Q_OBJECT
public:
    // Both connections use the recorder as context, so they end when it is destroyed.
    explicit Recorder(WorkspaceController& workspace)
        : m_workspace(workspace)
    {
        connect(&Toasts::instance(), &Toasts::posted, this,
            [this](Toasts::Kind kind, const QString& title, const QString& text) {
                log << Test::describeToast(kind, title, text);
            });
        connect(&workspace, &WorkspaceController::runChanged, this, &Recorder::recordRun);
    }

    QStringList log;

private:
    // Formats the run as "run: title [step=state, ...]", then any error with each newline shown as
    // '/', then " ended". So an error of "Planning the pages", a blank line and a message reads
    // "Planning the pages//message".
    void recordRun()
    {
        const auto& run = m_workspace.run();
        if (!run) {
            log << u"run: none"_s;
            return;
        }
        QStringList steps;
        for (const auto& [step, state] : run->steps)
            steps << enumName(step) + u'=' + enumName(state);
        QString line = u"run: "_s + run->title + u" ["_s + steps.join(u", "_s) + u']';
        if (run->error)
            line += u" error="_s + run->error->replace(u'\n', u'/');
        if (run->ended())
            line += u" ended"_s;
        // A change signal that leaves the line as it was adds nothing, so expected logs list only
        // visible changes.
        if (log.isEmpty() || log.last() != line)
            log << line;
    }
    WorkspaceController& m_workspace;
};

// The title copies the id, and the status defaults to planned.
PageSpec page(const char* id, PageStatus status = PageStatus::planned)
{
    PageSpec p;
    p.id = QString::fromLatin1(id);
    p.title = p.id;
    p.status = status;
    return p;
}

// The name Shop is what makes busy texts read "Building Shop" and "Planning Shop".
VelmoraProject projectIn(const QString& folder)
{
    VelmoraProject p = VelmoraProject::create(folder);
    p.name = u"Shop"_s;
    return p;
}

/// An appPlan answer with one page.
constexpr const char* kOnePagePlan
    = "{\"success\": true, \"data\": {\"appName\": \"Shop\", \"pages\": "
      "[{\"id\": \"orders\", \"title\": \"Orders\", \"route\": \"/orders\"}]}}";

// Points the AI client at the scripted server and hands it a fixed token.
void useService(WorkspaceController& workspace, const Test::ScriptedHttpServer& service)
{
    AiClient::Options options;
    options.baseUrl = service.baseUrl();
    options.token = []() -> QCoro::Task<QString> { co_return u"token"_s; };
    workspace.setAiOptions(options);
}

// A table with no columns is enough to count as having tables.
TableInfo table(const char* name)
{
    return { QString::fromLatin1(name), {} };
}

} // namespace

// init gives every test fresh stores and a fresh folder. cleanup clears Registry, so a session
// registered in one test is not found by the next.
class WorkspaceControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_stores = std::make_unique<Test::IsolatedStores>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        Registry::clear();
        m_stores.reset();
    }

    // Rows: no tables gives schema. Tables without a built app give schema even when pages exist.
    // A built app with no pages gives plan. A built app with pages gives page.
    void choosesTheFirstView_data()
    {
        QTest::addColumn<bool>("tables");
        QTest::addColumn<bool>("scaffolded");
        QTest::addColumn<bool>("pages");
        QTest::addColumn<QString>("view");
        QTest::newRow("new project") << false << false << false << "schema";
        QTest::newRow("tables, no base app") << true << false << true << "schema";
        QTest::newRow("built, no pages") << true << true << false << "plan";
        QTest::newRow("built with pages") << true << true << true << "page";
    }
    void choosesTheFirstView()
    {
        QFETCH(bool, tables);
        QFETCH(bool, scaffolded);
        QFETCH(bool, pages);
        QFETCH(QString, view);
        VelmoraProject p = projectIn(m_dir->path());
        if (tables)
            p.tables = { table("users") };
        p.scaffolded = scaffolded;
        if (pages)
            p.pages = { page("orders"), page("customers") };
        WorkspaceController workspace(p);
        workspace.onInit();
        QCOMPARE(enumName(workspace.view()), view);
        // A page is selected only when the page view opens, and it is the first page, orders.
        QCOMPARE(workspace.selectedPageId(),
            pages && view == u"page" ? std::optional<QString>(u"orders"_s) : std::nullopt);
    }

    // calls lists app-file calls first, then HTTP requests as "METHOD path", in the order they
    // happened.
    void designsAndUpgradesWhenReady_data()
    {
        QTest::addColumn<bool>("design");
        QTest::addColumn<bool>("tables");
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("new project designs at once")
            << true << false << 0 << QStringList { u"POST /v1/ai/schema"_s };
        QTest::newRow("no design asked") << false << false << 0 << QStringList {};
        QTest::newRow("tables already there") << true << true << 0 << QStringList {};
        // A version-18 app is upgraded, then its router is rewritten, and scaffoldVersion becomes
        // 19.
        QTest::newRow("version 18 upgrades")
            << false << true << 18 << QStringList { u"upgrade"_s, u"rewriteRouter"_s };
        QTest::newRow("version 19 is current") << false << true << 19 << QStringList {};
    }
    void designsAndUpgradesWhenReady()
    {
        QFETCH(bool, design);
        QFETCH(bool, tables);
        QFETCH(int, version);
        QFETCH(QStringList, calls);
        Test::ScriptedHttpServer service;
        // One schema answer is queued. Only the row that asks for a design of a project with no
        // tables uses it.
        service.enqueue(Test::ScriptedAnswer::reply(200,
            R"({"success": true, "data": {"summary": "Two tables.", "sql": "CREATE TABLE a (id INT);"}})"));
        VelmoraProject p = projectIn(m_dir->path());
        if (tables)
            p.tables = { table("users") };
        // A nonzero version is taken to mean the app is built.
        p.scaffolded = version > 0;
        p.scaffoldVersion = version;
        // The second argument asks the workspace to design the schema on start.
        WorkspaceController workspace(p, design);
        AiClient::Options options;
        options.baseUrl = service.baseUrl();
        options.token = []() -> QCoro::Task<QString> { co_return u"token"_s; };
        workspace.setAiOptions(options);
        const auto files = std::make_shared<Test::AppFilesLog>();
        workspace.setAppFiles(std::make_unique<Test::RecordingAppFiles>(files));

        workspace.onInit();
        workspace.onReady();
        // Polls for up to 5000 ms while the event loop runs the started flows.
        QTRY_VERIFY_WITH_TIMEOUT(!workspace.isBusy(), 5000);
        QStringList seen = files->calls;
        for (const Test::RecordedRequest& request : service.requests())
            seen << QString::fromLatin1(request.method) + u' ' + request.path;
        QCOMPARE(seen, calls);
        if (design && !tables)
            QCOMPARE(workspace.sqlDraft(), u"CREATE TABLE a (\n  id INT\n);\n"_s); // formatted for review
        if (version == 18)
            QCOMPARE(workspace.project().scaffoldVersion, 19);
    }

    void decidesStageStates()
    {
        VelmoraProject p = projectIn(m_dir->path());
        WorkspaceController workspace(p);
        // One word per Stage in enumValues order, five stages in all.
        const auto states = [&] {
            QStringList out;
            for (Stage stage : enumValues<Stage>())
                out << enumName(workspace.stageState(stage));
            return out.join(u' ');
        };
        QCOMPARE(states(), u"todo todo todo todo todo");
        workspace.project().tables = { table("users") };
        workspace.project().pages
            = { page("orders", PageStatus::generated), page("items", PageStatus::generating) };
        QCOMPARE(states(), u"done done todo todo todo");
        workspace.project().pages[1].status = PageStatus::failed;
        QCOMPARE(states(), u"done done todo todo todo");
        workspace.project().pages[1].status = PageStatus::generated;
        // An empty BuildErrors means the app was checked cleanly, so stages three and four are
        // done.
        workspace.check().setBuildErrors(BuildErrors {});
        QCOMPARE(states(), u"done done done done todo");
        workspace.check().setBuildErrors(
            BuildErrors { {}, {}, { Problem { u"unused import"_s, u"app/lib/main.dart"_s, 3, 1, false } } });
        QCOMPARE(states(), u"done done done warn todo");
        workspace.check().setBuildErrors(BuildErrors { {}, u"node crashed"_s, {} });
        QCOMPARE(states(), u"done done done warn todo");
    }

    void movesBetweenStages()
    {
        VelmoraProject p = projectIn(m_dir->path());
        p.pages = { page("orders"), page("customers") };
        WorkspaceController workspace(p);
        // Going to build with no page selected picks the first page.
        workspace.goTo(Stage::build);
        QCOMPARE(workspace.selectedPageId(), u"orders"_s);
        workspace.selectPage(u"customers"_s);
        workspace.goTo(Stage::plan);
        QCOMPARE(workspace.view(), WorkspaceView::plan);
        QCOMPARE(workspace.currentStage(), Stage::plan);
        workspace.goTo(Stage::build);
        // The earlier choice of customers survives a trip to plan.
        QCOMPARE(workspace.selectedPage()->id, u"customers");
        workspace.viewState().setViewBeforeTerminal(WorkspaceView::page);
        workspace.viewState().setView(WorkspaceView::terminal);
        // The terminal has no stage. stageView reports the view that was open before it.
        QCOMPARE(workspace.currentStage(), std::nullopt);
        QCOMPARE(workspace.stageView(), WorkspaceView::page);
        workspace.project().pages.clear();
        workspace.viewState().setSelectedPageId(std::nullopt);
        workspace.goTo(Stage::build);
        // With no pages, build falls back to the plan view.
        QCOMPARE(workspace.view(), WorkspaceView::plan);
        workspace.toggleSidebar();
        workspace.toggleAssistant();
        // Each toggle flipped its panel from open to closed.
        QVERIFY(!workspace.sidebarOpen() && !workspace.assistantOpen());
    }

    void refusesASecondActionWhileBusy()
    {
        WorkspaceController workspace(projectIn(m_dir->path()));
        Recorder recorder(workspace);
        Gate gate;
        QStringList ran;
        WorkspaceController::Action first = [&]() -> QCoro::Task<> {
            ran << u"first"_s;
            co_await gate.wait();
        };
        WorkspaceController::Action second = [&]() -> QCoro::Task<> {
            ran << u"second"_s;
            co_return;
        };
        // _guard sets the busy text and holds it until the action ends. The gate keeps first
        // running.
        QCoro::Task<bool> running = workspace._guard(u"Planning Shop"_s, first);
        QCOMPARE(workspace.busy(), u"Planning Shop");
        QVERIFY(workspace.isBusy());
        // A second guard returns false at once without running its action, and posts "Please wait"
        // with the current busy text.
        QCOMPARE(Test::await(workspace._guard(u"Writing orders"_s, second)), false);
        // _tracked is refused the same way: second never runs, no run is logged, and a second
        // identical toast is posted.
        Test::await(workspace._tracked(u"Writing the pages"_s, { RunStep::pages }, second));
        gate.open();
        // The first action finishes once the gate opens and reports true. busy is then cleared.
        QCOMPARE(Test::await(std::move(running)), true);
        QCOMPARE(workspace.busy(), QString());
        QCOMPARE(ran, QStringList { u"first"_s });
        QCOMPARE(recorder.log,
            (QStringList { u"info: Please wait: Planning Shop"_s, u"info: Please wait: Planning Shop"_s }));
    }

    void signsOutWhenTheAiSaysTheSessionIsOver()
    {
        Test::ScriptedHttpServer server;
        server.enqueue(Test::ScriptedAnswer::reply(
            401, R"({"success": false, "message": "Your session is no longer valid."})"));

        SessionController session;
        // Registered so the workspace can find the session to sign out. cleanup clears it.
        Registry::put(&session);
        Navigator& navigator = Navigator::instance();
        navigator.setRoutes({ RouteSpec { Routes::login, {}, {} }, RouteSpec { Routes::workspace, {}, {} } });
        // Starting on the workspace route makes the move to login observable.
        QVERIFY(navigator.offAllNamed(Routes::workspace));

        VelmoraProject p = projectIn(m_dir->path());
        WorkspaceController workspace(p);
        AiClient::Options options;
        options.baseUrl = server.baseUrl();
        options.token = []() -> QCoro::Task<QString> { co_return u"expired-token"_s; };
        workspace.setAiOptions(options);
        Recorder recorder(workspace);

        // The step runs inside the guard inside the tracked run, which sets the log's order: the
        // run appears waiting, the step turns active then failed, the guard's error toast follows,
        // then the error is set on the run and the run ends.
        WorkspaceController::Action plan = [&]() -> QCoro::Task<> {
            co_await workspace._step(RunStep::plan,
                [&]() -> QCoro::Task<> { co_await workspace.ai().appPlan(workspace.project()); });
        };
        WorkspaceController::Action guarded
            = [&]() -> QCoro::Task<> { co_await workspace._guard(u"Planning the pages"_s, plan); };
        Test::await(workspace._tracked(u"Planning Shop"_s, { RunStep::plan }, guarded));

        QCOMPARE(navigator.currentRoute(), Routes::login);
        QVERIFY(!session.isSignedIn());
        QCOMPARE(recorder.log,
            (QStringList { u"run: Planning Shop [plan=waiting]"_s, u"run: Planning Shop [plan=active]"_s,
                u"run: Planning Shop [plan=failed]"_s,
                u"error: Planning the pages | Your session is no longer valid."_s,
                u"run: Planning Shop [plan=failed] error=Planning the pages//Your session is no longer valid."_s,
                u"run: Planning Shop [plan=failed] error=Planning the pages//Your session is no longer valid. ended"_s }));
        // Navigator is process-wide, so its routes are reset for later tests.
        navigator.reset();
    }

    void runDisappearsWhenEveryStepIsDone()
    {
        WorkspaceController workspace(projectIn(m_dir->path()));
        Recorder recorder(workspace);
        WorkspaceController::Action noop = []() -> QCoro::Task<> { co_return; };
        WorkspaceController::Action steps = [&]() -> QCoro::Task<> {
            co_await workspace._guard(u"Writing the pages"_s, [&]() -> QCoro::Task<> {
                co_await workspace._step(RunStep::pages, noop);
                co_await workspace._step(RunStep::check, noop);
            });
        };
        // Each _step moves its step from waiting to active to done. When every step is done, the
        // run is cleared and Recorder logs "run: none".
        Test::await(workspace._tracked(u"Writing the pages"_s, { RunStep::pages, RunStep::check }, steps));
        QCOMPARE(workspace.run(), nullptr);
        QCOMPARE(recorder.log,
            (QStringList { u"run: Writing the pages [pages=waiting, check=waiting]"_s,
                u"run: Writing the pages [pages=active, check=waiting]"_s,
                u"run: Writing the pages [pages=done, check=waiting]"_s,
                u"run: Writing the pages [pages=done, check=active]"_s,
                u"run: Writing the pages [pages=done, check=done]"_s, u"run: none"_s }));
    }

    void runWithAFailedPageStays()
    {
        VelmoraProject p = projectIn(m_dir->path());
        p.pages = { page("orders"), page("items") };
        WorkspaceController workspace(p);
        Recorder recorder(workspace);
        bool retried = false;
        BuildRun::Retry retry = [&]() -> QCoro::Task<> {
            retried = true;
            co_return;
        };
        WorkspaceController::Action write = [&]() -> QCoro::Task<> {
            // The run exists while the tracked action runs, so the action can name the pages it
            // writes.
            workspace.run()->pages = { u"orders"_s, u"items"_s };
            co_await workspace._step(RunStep::pages, [&]() -> QCoro::Task<> {
                workspace.project().pages[0].status = PageStatus::generated;
                workspace.project().pages[1].status = PageStatus::failed;
                co_return;
            });
        };
        // The fourth argument is what retryRun calls later.
        Test::await(workspace._tracked(u"Writing the pages"_s, { RunStep::pages }, write, retry));
        QVERIFY(workspace.run());
        QVERIFY(workspace.run()->ended());
        QCOMPARE(workspace.run()->state(RunStep::pages), RunStepState::failed);
        QCOMPARE(recorder.log.last(), u"run: Writing the pages [pages=failed] ended"_s);

        // retryRun calls the stored retry, and after it the run is gone.
        Test::await(workspace.retryRun());
        QVERIFY(retried);
        QCOMPARE(workspace.run(), nullptr);
    }

    void scaffoldFailureShowsTheEndOfTheOutput()
    {
        WorkspaceController workspace(projectIn(m_dir->path()));
        Recorder recorder(workspace);
        // 700 x characters followed by the npm error: the toast keeps only the last 600 characters
        // of the output, so 100 x's are dropped.
        const QString output = QString(700, u'x') + u"npm ERR! missing script"_s;
        WorkspaceController::Action build = [&]() -> QCoro::Task<> {
            throw ScaffoldException(u"npm install failed. Is Node.js installed?"_s, output);
            co_return;
        };
        QVERIFY(!Test::await(workspace._guard(u"Building Shop"_s, build)));
        QCOMPARE(recorder.log.size(), 1);
        QCOMPARE(
            recorder.log[0], u"error: npm install failed. Is Node.js installed? | "_s + output.right(600));

        WorkspaceController::Action other = []() -> QCoro::Task<> {
            // An exception that is not a ScaffoldException is shown under the guard's title with
            // its message.
            throw std::runtime_error("Could not write /p/velmora.json: No space left on device.");
            co_return;
        };
        Test::await(workspace._guard(u"Saving"_s, other));
        QCOMPARE(
            recorder.log[1], u"error: Saving | Could not write /p/velmora.json: No space left on device."_s);
        // busy is cleared even though both actions threw.
        QCOMPARE(workspace.busy(), QString());
    }

    void buildAppNeedsTheAccountsTable()
    {
        WorkspaceController workspace(projectIn(m_dir->path()));
        workspace.showPlan();
        Recorder recorder(workspace);
        // With no sign-in table, the build stops, goes to the schema view and posts an info toast,
        // and no run starts.
        Test::await(workspace.buildApp());
        QCOMPARE(workspace.view(), WorkspaceView::schema);
        QCOMPARE(recorder.log, QStringList { u"info: Choose the table users sign in with first."_s });
        QVERIFY(!workspace.run());
    }

    void buildAppBuildsTheBaseAppThenChecks()
    {
        Test::ScriptedHttpServer service;
        service.enqueue(Test::ScriptedAnswer::reply(200, kOnePagePlan));
        service.enqueue(Test::ScriptedAnswer::reply(200,
            "{\"success\": true, \"data\": {\"files\": [{\"path\": \"api/src/routes/orders.js\", "
            "\"content\": \"// orders\\n\"}]}}"));
        VelmoraProject p = projectIn(m_dir->path());
        // Setting auth is what counts as having the table users sign in with.
        p.auth = AuthInfo();
        WorkspaceController workspace(p);
        useService(workspace, service);
        const auto files = std::make_shared<Test::AppFilesLog>();
        workspace.setAppFiles(std::make_unique<Test::RecordingAppFiles>(files));
        QStringList busy;
        connect(&workspace, &WorkspaceController::busyChanged, this, [&] { busy << workspace.busy(); });
        Recorder recorder(workspace);

        Test::await(workspace.buildApp());
        QCOMPARE(workspace.view(), WorkspaceView::plan);
        // A port was reserved before the scaffold ran, which wrote the look again after the plan.
        QVERIFY(workspace.project().apiPort >= PortAllocator::kApiFirst);
        QCOMPARE(files->calls,
            (QStringList { u"scaffold"_s, u"writeBranding"_s, u"rewriteRouter"_s, u"rewriteRouter"_s }));
        // Each empty string marks busy cleared between two guards. The page count text appears
        // twice, around the error check.
        QCOMPARE(busy,
            (QStringList { u"Creating the base app"_s, u"Reserving a port for the API"_s,
                u"Writing the Express API"_s, QString(), u"Writing pages"_s,
                u"Writing 1 pages (0 of 1 done)"_s, u"Writing 1 pages (1 of 1 done)"_s,
                u"Checking the app for errors"_s, u"Writing 1 pages (1 of 1 done)"_s, QString() }));
        QCOMPARE(workspace.project().pages.front().status, PageStatus::generated);
        // The file from the page answer is written under the project folder.
        QCOMPARE(Test::readText(m_dir->filePath(u"api/src/routes/orders.js"_s)), u"// orders\n"_s);
        QCOMPARE(recorder.log.first(),
            u"run: Building Shop [baseApp=waiting, plan=waiting, pages=waiting, check=waiting]"_s);
        QVERIFY(recorder.log.contains(
            u"run: Building Shop [baseApp=done, plan=done, pages=done, check=active]"_s));
        QCOMPARE(recorder.log.last(), u"run: none"_s);
        // Reading the project back from disk shows that the built flag and the reserved port were
        // saved.
        const VelmoraProject saved = Test::await(VelmoraProject::load(m_dir->path()));
        QVERIFY(saved.scaffolded);
        QCOMPARE(saved.apiPort, workspace.project().apiPort);
    }

    void aFailingBaseAppLeavesTheProjectUnbuilt()
    {
        Test::ScriptedHttpServer service;
        // Only the plan answer is queued, since the scaffold throws before any page is asked for.
        service.enqueue(Test::ScriptedAnswer::reply(200, kOnePagePlan));
        VelmoraProject p = projectIn(m_dir->path());
        p.auth = AuthInfo();
        p.apiPort = 8810;
        WorkspaceController workspace(p);
        useService(workspace, service);
        const auto files = std::make_shared<Test::AppFilesLog>();
        files->onCall = [](const QString& call, const VelmoraProject&) -> QCoro::Task<> {
            if (call == u"scaffold")
                throw ScaffoldException(u"flutter create failed. Is Flutter on the PATH?"_s, u"out\nerr"_s);
            co_return;
        };
        workspace.setAppFiles(std::make_unique<Test::RecordingAppFiles>(files));
        Recorder recorder(workspace);
        Test::await(workspace.buildApp());
        QVERIFY(!workspace.project().scaffolded);
        QCOMPARE(files->calls, QStringList { u"scaffold"_s });
        QVERIFY(recorder.log.contains(u"error: flutter create failed. Is Flutter on the PATH? | out\nerr"_s));
        // The plan step is done even though the base app failed, while pages and check never
        // began.
        QVERIFY2(
            recorder.log.last().startsWith(
                u"run: Building Shop [baseApp=failed, plan=done, pages=waiting, check=waiting] error=flutter create failed."_s),
            qPrintable(recorder.log.last()));
        QVERIFY(recorder.log.last().endsWith(u" ended"_s));
        // Trying again runs the whole build again; the plan is there already, so only its page is asked.
        service.enqueue(Test::ScriptedAnswer::reply(200, "{\"success\": true, \"data\": {\"files\": []}}"));
        // An empty hook lets the scaffold succeed on retry.
        files->onCall = {};
        Test::await(workspace.retryRun());
        QVERIFY(workspace.project().scaffolded);
        QVERIFY(!workspace.run());
    }

    void closingStopsTheScaffoldsCommands()
    {
        // Not deleted here: close disposes of the controller itself, as closeWaitsForRunningFlows
        // shows.
        auto* workspace = new WorkspaceController(projectIn(m_dir->path()));
        const auto files = std::make_shared<Test::AppFilesLog>();
        workspace->setAppFiles(std::make_unique<Test::RecordingAppFiles>(files));
        workspace->close();
        // Closing calls stop on the app files once.
        QCOMPARE(files->calls, QStringList { u"stop"_s });
    }

    void reportsNoPortChangeItsFilesDidNotTake()
    {
        // A built app whose files this workspace cannot rewrite keeps its port, and says so.
        VelmoraProject p = projectIn(m_dir->path());
        p.scaffolded = true;
        p.apiPort = 8810;
        WorkspaceController workspace(p);
        // AppFiles::unavailable refuses to rewrite, so the port change is undone and reported as
        // an error toast.
        workspace.setAppFiles(AppFiles::unavailable());
        Recorder recorder(workspace);
        Test::await(workspace.changeApiPort(8811));
        QCOMPARE(workspace.project().apiPort, 8810);
        QCOMPARE(recorder.log,
            QStringList {
                u"error: Changing the API port | This studio cannot rewrite the base app's files."_s });
    }

    void persistsOneAfterAnother()
    {
        WorkspaceController workspace(projectIn(m_dir->path()));
        workspace.project().scaffolded = true;
        const auto files = std::make_shared<Test::AppFilesLog>();
        workspace.setAppFiles(std::make_unique<Test::RecordingAppFiles>(files));
        QStringList order;
        Gate gate;
        int calls = 0;
        // Each persist calls the app files once. The first call waits on the gate and the second
        // throws.
        files->onCall = [&](const QString&, const VelmoraProject&) -> QCoro::Task<> {
            const int mine = ++calls;
            order << u"router %1 starts"_s.arg(mine);
            if (mine == 1)
                co_await gate.wait(); // the first holds the chain
            if (mine == 2) {
                order << u"router 2 fails"_s;
                throw std::runtime_error("router 2 failed");
            }
            order << u"router %1 ends"_s.arg(mine);
        };
        QSignalSpy saves(&workspace, &WorkspaceController::revisionChanged);
        QCoro::Task<> first = workspace._persist();
        QCoro::Task<> second = workspace._persist();
        QCoro::Task<> third = workspace._persist();
        // The second and third persists wait behind the first, so only one call has started.
        QCOMPARE(order, QStringList { u"router 1 starts"_s });
        gate.open();
        Test::await(std::move(first));
        // The second's failure reaches its own awaiter, yet the third still runs after it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Test::await(std::move(second)));
        Test::await(std::move(third));
        QCOMPARE(order,
            (QStringList { u"router 1 starts"_s, u"router 1 ends"_s, u"router 2 starts"_s,
                u"router 2 fails"_s, u"router 3 starts"_s, u"router 3 ends"_s }));
        // Only successful persists emit revisionChanged.
        QCOMPARE(saves.size(), 2); // the failed persist did not save
        QVERIFY(QFile::exists(workspace.project().projectFile()));
    }

    void readsAndSavesFiles()
    {
        WorkspaceController workspace(projectIn(m_dir->path()));
        // A missing file reads as an empty string.
        QCOMPARE(workspace.readFile(u"api/src/routes/orders.js"_s), QString());
        const Timestamp before = workspace.project().updatedAt;
        Test::await(workspace.saveFile(u"api/src/routes/orders.js"_s, u"export default 1;\n"_s));
        QCOMPARE(workspace.readFile(u"api/src/routes/orders.js"_s), u"export default 1;\n");
        // Saving a file moves updatedAt forward and raises the revision from 0 to 1.
        QVERIFY(workspace.project().updatedAt > before);
        QCOMPARE(workspace.revision(), 1);
        // A path that leaves the project folder reads as empty, and saving to it throws
        // ProjectException.
        QCOMPARE(workspace.readFile(u"../outside.txt"_s), QString());
        QVERIFY_THROWS_EXCEPTION(
            ProjectException, Test::await(workspace.saveFile(u"../outside.txt"_s, u"x"_s)));
    }

    void saysOnlyWhatIsNotBlank()
    {
        WorkspaceController workspace(projectIn(m_dir->path()));
        QSignalSpy told(&workspace.assistant(), &AssistantState::changed);
        // The text is trimmed before it is stored. A blank message is dropped and emits no change.
        workspace._say(ConversationId::schema(), u"  Add a phone column  "_s, true);
        workspace._say(ConversationId::page(u"orders"_s), u" \n "_s);
        QCOMPARE(workspace.messages(),
            (QList<AssistantMessage> { { ConversationId::schema(), true, u"Add a phone column"_s } }));
        // One change signal for the one message kept.
        QCOMPARE(told.size(), 1);
    }

    void closeWaitsForRunningFlows()
    {
        auto* workspace = new WorkspaceController(projectIn(m_dir->path()));
        QPointer<WorkspaceController> alive(workspace);
        Gate gate;
        WorkspaceController::Action slow = [&]() -> QCoro::Task<> { co_await gate.wait(); };
        // A flow is still running while close is called.
        QCoro::Task<bool> running = workspace->_guard(u"Writing"_s, slow);
        workspace->close();
        // Runs any pending deleteLater, so alive would become null if the controller had already
        // been scheduled for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive);
        QVERIFY(workspace->isClosing());
        gate.open();
        QVERIFY(Test::await(std::move(running)));
        // Once the flow ends, the controller deletes itself. QTRY waits for that.
        QTRY_VERIFY(!alive);

        // With nothing running it goes at once.
        QPointer<WorkspaceController> idle(new WorkspaceController(projectIn(m_dir->path())));
        idle->close();
        // With nothing running, close deletes the controller before it returns.
        QVERIFY(!idle);
    }

private:
    std::unique_ptr<Test::IsolatedStores> m_stores;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(WorkspaceControllerTest)
#include "tst_workspace_controller.moc"
