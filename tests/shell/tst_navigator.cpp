// The navigator, the sign-in guard, the gate and the workspace binding, driven without a window.

#include "controllers/projects_controller.h"
#include "controllers/session_controller.h"
#include "controllers/workspace_controller.h"
#include "core/registry.h"
#include "routes.h"
#include "test_support.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;

namespace {

VelmoraProject project(const QString& name)
{
    // The name is set after create, overriding whatever create derives from the path.
    VelmoraProject record = VelmoraProject::create(QStringLiteral("/tmp/") + name);
    record.name = name;
    return record;
}

/// A route scope that records what happens to it.
struct RecordingScope : RouteScope {
    // Appends "open" on construction, "ready" when onReady is called and "close" on destruction,
    // so the shared log shows a scope's lifetime interleaved with stack changes; the referenced
    // list must outlive the scope.
    explicit RecordingScope(QStringList& log)
        : log(log)
    {
        log.append(QStringLiteral("open"));
    }
    ~RecordingScope() override { log.append(QStringLiteral("close")); }
    void onReady() override { log.append(QStringLiteral("ready")); }
    QStringList& log;
};

} // namespace

class NavigatorTest : public QObject {
    Q_OBJECT

private:
    // One navigator serves every test function and is reset in init.
    Navigator nav;
    // Read by the AuthGuard lambda at navigation time, so a test sets it before navigating.
    bool signedIn = false;

    void useAppPages()
    {
        nav.setRoutes(AppPages::pages(AuthGuard([this] { return signedIn; }), &nav));
    }

private Q_SLOTS:
    void init()
    {
        // The registry is cleared as well, so a workspace controller left by one test is never
        // found by the next.
        nav.reset();
        signedIn = false;
        useAppPages();
        Registry::clear();
    }

    void guardRedirects_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("stack");
        const QString login = Routes::login;
        // Signed out, every route ends on login, login included; signed in, the route stands as
        // asked.
        QTest::newRow("projects while signed out") << false << Routes::projects << QStringList { login };
        QTest::newRow("workspace while signed out") << false << Routes::workspace << QStringList { login };
        QTest::newRow("login while signed out") << false << Routes::login << QStringList { login };
        QTest::newRow("projects while signed in")
            << true << Routes::projects << QStringList { Routes::projects };
        QTest::newRow("workspace while signed in")
            << true << Routes::workspace << QStringList { Routes::workspace };
    }

    void guardRedirects()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, route);
        QFETCH(QStringList, stack);
        this->signedIn = signedIn;
        // offAllNamed reports success even when the guard redirects, and every route receives the
        // project as its argument.
        QVERIFY(nav.offAllNamed(route, project(QStringLiteral("Shop"))));
        QCOMPARE(nav.routeNames(), stack);
        // Without an account no workspace controller was ever made.
        QCOMPARE(Registry::find<WorkspaceController>() != nullptr, route == Routes::workspace && signedIn);
    }

    // When the guard redirects a push to login while login is already on top, toNamed still
    // returns true, but the stack and stackChanged stay untouched.
    void guardedPushOntoLoginStaysOnLogin()
    {
        nav.offAllNamed(Routes::login);
        QSignalSpy changes(&nav, &Navigator::stackChanged);
        QVERIFY(nav.toNamed(Routes::projects));
        QCOMPARE(nav.routeNames(), QStringList { Routes::login });
        QCOMPARE(changes.size(), 0);
    }

    void refusedNavigationsLeaveTheStack()
    {
        // /ping and /pong redirect to each other so a push never settles, and /broken's scope
        // factory throws; each refusal returns false and leaves the stack at /a.
        nav.setRoutes({
            { QStringLiteral("/a"), {}, {} },
            { QStringLiteral("/ping"),
                { [](const QString&) { return std::optional(QStringLiteral("/pong")); } }, {} },
            { QStringLiteral("/pong"),
                { [](const QString&) { return std::optional(QStringLiteral("/ping")); } }, {} },
            { QStringLiteral("/broken"), {},
                [](const std::any&) -> std::unique_ptr<RouteScope> { throw std::runtime_error("no"); } },
        });
        nav.offAllNamed(QStringLiteral("/a"));
        QVERIFY(!nav.toNamed(QStringLiteral("/nowhere")));
        QVERIFY(!nav.toNamed(QStringLiteral("/ping")));
        QVERIFY(!nav.toNamed(QStringLiteral("/broken")));
        QCOMPARE(nav.routeNames(), QStringList { QStringLiteral("/a") });
        QVERIFY(!nav.back()); // the last route stays
    }

    void scopeLivesExactlyAsLongAsItsEntry()
    {
        QStringList log;
        nav.setRoutes({
            { QStringLiteral("/home"), {}, {} },
            { QStringLiteral("/bound"), {},
                [&log](const std::any&) -> std::unique_ptr<RouteScope> {
                    return std::make_unique<RecordingScope>(log);
                } },
        });
        // Stack changes go into the same log as the scope events, so their relative order can be
        // compared.
        connect(&nav, &Navigator::stackChanged, this,
            [&] { log.append(QStringLiteral("stack ") + nav.routeNames().join(' ')); });
        nav.offAllNamed(QStringLiteral("/home"));
        nav.toNamed(QStringLiteral("/bound"));
        // onReady may arrive after toNamed returns, so the test waits for it before going back.
        QTRY_VERIFY(log.contains(QStringLiteral("ready")));
        nav.back();
        // Disconnecting before the test ends keeps the next test's reset from appending to this
        // local log after it is gone.
        disconnect(&nav, &Navigator::stackChanged, this, nullptr);
        // Observers drop the screen before the scope closes.
        QCOMPARE(log,
            (QStringList { QStringLiteral("stack /home"), QStringLiteral("open"),
                QStringLiteral("stack /home /bound"), QStringLiteral("ready"), QStringLiteral("stack /home"),
                QStringLiteral("close") }));
    }

    void workspaceBindingMakesAndClosesTheController_data()
    {
        QTest::addColumn<bool>("asArgs");
        QTest::addColumn<bool>("design");
        QTest::addColumn<bool>("seed");
        // A plain project gives both flags false, as the WorkspaceArgs rows with false flags do.
        QTest::newRow("WorkspaceArgs with both flags") << true << true << true;
        QTest::newRow("WorkspaceArgs, design only") << true << true << false;
        QTest::newRow("a plain project") << false << false << false;
    }

    void workspaceBindingMakesAndClosesTheController()
    {
        QFETCH(bool, asArgs);
        QFETCH(bool, design);
        QFETCH(bool, seed);
        signedIn = true;
        nav.offAllNamed(Routes::projects);
        const VelmoraProject shop = project(QStringLiteral("Shop"));
        // The binding accepts the project either wrapped in WorkspaceArgs or bare inside the
        // std::any.
        const std::any argument = asArgs ? std::any(WorkspaceArgs { shop, design, seed }) : std::any(shop);
        QVERIFY(nav.toNamed(Routes::workspace, argument));

        QPointer<WorkspaceController> controller = Registry::find<WorkspaceController>();
        QVERIFY(controller);
        QCOMPARE(controller->project().name, QStringLiteral("Shop"));
        QCOMPARE(controller->designOnOpen(), design);
        QCOMPARE(controller->seedOnApply(), seed);

        // The lambda runs during the stackChanged that back emits: the controller must still be in
        // the registry then, and gone once back returns, which the QPointer turning null confirms.
        bool aliveWhileScreensDrop = false;
        auto connection = connect(&nav, &Navigator::stackChanged, this,
            [&] { aliveWhileScreensDrop = Registry::find<WorkspaceController>() != nullptr; });
        QVERIFY(nav.back());
        disconnect(connection);
        QVERIFY(aliveWhileScreensDrop);
        QVERIFY(!controller);
        QVERIFY(!Registry::find<WorkspaceController>());
        QCOMPARE(nav.routeNames(), QStringList { Routes::projects });
    }

    void workspaceRefusesAnotherArgument()
    {
        signedIn = true;
        nav.offAllNamed(Routes::projects);
        // A string argument and no argument are both refused, and no controller is made.
        QVERIFY(!nav.toNamed(Routes::workspace, QStringLiteral("not a project")));
        QVERIFY(!nav.toNamed(Routes::workspace));
        QCOMPARE(nav.routeNames(), QStringList { Routes::projects });
        QVERIFY(!Registry::find<WorkspaceController>());
    }

    void replacingTheStackClosesTheWorkspace()
    {
        signedIn = true;
        nav.offAllNamed(Routes::projects);
        Navigation::openWorkspace({ project(QStringLiteral("Shop")) }, nav);
        QPointer<WorkspaceController> controller = Registry::find<WorkspaceController>();
        QVERIFY(controller);
        // toLogin replaces the whole stack, destroying the workspace scope and with it the
        // controller.
        Navigation::toLogin(nav);
        QVERIFY(!controller);
        QCOMPARE(nav.routeNames(), QStringList { Routes::login });
    }

    void openingTheWorkspaceTwiceIsSkipped()
    {
        signedIn = true;
        nav.offAllNamed(Routes::projects);
        QVERIFY(Navigation::openWorkspace({ project(QStringLiteral("Shop")) }, nav));
        WorkspaceController* first = Registry::find<WorkspaceController>();
        // A second open while a workspace is on the stack returns false and keeps the first
        // controller, not one for "Other".
        QVERIFY(!Navigation::openWorkspace({ project(QStringLiteral("Other")) }, nav));
        QCOMPARE(nav.routeNames(), (QStringList { Routes::projects, Routes::workspace }));
        QCOMPARE(Registry::find<WorkspaceController>(), first);
    }

    void homeLeavesTheWorkspaceAndReloadsTheProjects()
    {
        QTemporaryDir root;
        ProjectsController projects(root.path());
        // Registering the controller lets the test observe that goHome reloads the project list.
        Registry::put<ProjectsController>(&projects);
        signedIn = true;

        nav.offAllNamed(Routes::projects);
        QVERIFY(!Navigation::goHome(nav)); // already home
        Navigation::openWorkspace({ project(QStringLiteral("Shop")) }, nav);
        QSignalSpy reloads(&projects, &ProjectsController::projectsChanged);
        QVERIFY(Navigation::goHome(nav));
        QCOMPARE(nav.routeNames(), QStringList { Routes::projects });
        QVERIFY(!Registry::find<WorkspaceController>());
        QTRY_VERIFY(!reloads.isEmpty()); // an empty folder may be read before goHome returns

        // A workspace opened straight from the login stack goes home by replacing the stack.
        nav.offAllNamed(Routes::workspace, project(QStringLiteral("Shop")));
        // With only the workspace on the stack, goHome still succeeds and the stack becomes
        // projects alone.
        QVERIFY(Navigation::goHome(nav));
        QCOMPARE(nav.routeNames(), QStringList { Routes::projects });
    }

    void gateWaitsForTheRestoreThenRoutes()
    {
        SessionController session; // restoring until its start-up work ran
        Registry::put<SessionController>(&session);
        QVERIFY(session.restoring());
        // While the restore runs the gate stays on the stack, even after pending events are
        // processed.
        nav.offAllNamed(Routes::gate);
        QCoreApplication::processEvents();
        QCOMPARE(nav.routeNames(), QStringList { Routes::gate });

        session.onInit(); // the restore ends, signed out
        QTRY_COMPARE(nav.routeNames(), QStringList { Routes::login });
    }

    void gateRoutesAtOnceWhenNothingIsRestored()
    {
        SessionController session;
        // Calling onInit before registering ends the restore at once; the gate still waits for the
        // event loop before routing.
        session.onInit();
        Registry::put<SessionController>(&session);
        nav.offAllNamed(Routes::gate);
        QCOMPARE(nav.routeNames(), QStringList { Routes::gate }); // not before the first frame
        QTRY_COMPARE(nav.routeNames(), QStringList { Routes::login });
        // A signed-in result would send the gate to projects instead of login.
        QCOMPARE(GateRouter::target(true), Routes::projects);
    }

    void gateThatLeftEarlyRoutesNowhere()
    {
        SessionController session;
        Registry::put<SessionController>(&session);
        // The first gate is replaced by login, and the second is pushed and popped before onInit,
        // so ending the restore afterwards must leave login alone.
        nav.offAllNamed(Routes::gate);
        nav.offAllNamed(Routes::login);
        nav.toNamed(Routes::gate);
        nav.back(); // the second gate goes away while the restore still runs
        session.onInit();
        QCoreApplication::processEvents();
        QCOMPARE(nav.routeNames(), QStringList { Routes::login });
    }
};

// No widgets are made here, so a GUI-less application suffices.
QTEST_GUILESS_MAIN(NavigatorTest)
#include "tst_navigator.moc"
