/*
 * Tests the AI planning of pages, the writing of their code, and page management, against the
 * local service. This class owns its own service, token, isolated stores and temporary folder: the
 * service and token are made once, the stores and a fresh folder before each test, and each test
 * builds its own ServiceWorkspace on the stack. writeScript gives a fixed answer per endpoint,
 * while queue gives per-call sequences of delays, statuses or dropped connections, and
 * untakenQueues reports queues that no request drew from. cleanup clears the Registry so
 * registered objects do not carry over between tests.
 */
#include "controllers/session_controller.h"
#include "core/registry.h"
#include "navigator.h"
#include "route_names.h"
#include "workspace_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// Builds one planned list page whose route is "/" plus the id. For example, ("tasks", "Tasks")
// gives the route "/tasks" and the purpose "Work with Tasks.".
Json plannedPage(const char* id, const char* title)
{
    return Json { { "id", id }, { "title", title }, { "route", std::string("/") + id },
        { "purpose", std::string("Work with ") + title + "." }, { "pattern", "list" } };
}

// Returns the page ids in project order, for comparing orders in one QCOMPARE.
QStringList idsOf(const QList<PageSpec>& pages)
{
    QStringList ids;
    for (const PageSpec& page : pages)
        ids << page.id;
    return ids;
}

} // namespace

/// Planning the pages and writing them with the AI, against the local service.
class WorkspacePagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // One service is shared by all tests in the class; the token issued here is reused by
        // every fixture.
        m_service = std::make_unique<Test::LocalService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
        m_token = m_service->issueToken(u"octo"_s);
        QVERIFY(!m_token.isEmpty());
    }
    void init()
    {
        // Fresh stores and a fresh temporary folder are made for each test; replacing m_dir
        // destroys the previous folder.
        m_stores = std::make_unique<Test::IsolatedStores>();
        m_dir = std::make_unique<QTemporaryDir>();
        // An empty queue object discards any queued answers an earlier test left untaken.
        m_service->writeScript(u"queue.json"_s, Json::object()); // nothing left from an earlier test
    }
    void cleanup()
    {
        // Objects registered during a test, such as a session controller, are removed before the
        // next test runs.
        Registry::clear();
        m_stores.reset();
    }

    void replanKeepsWrittenPagesAndRenamesUnsafeIds()
    {
        // The plan lists an id with a path escape, the id index and dashboard twice. These come
        // out as evil_twin (taken from the title), page_index and dashboard_2.
        m_service->writeScript(u"app-plan.json"_s,
            Json { { "data",
                {
                    { "appName", "Team Tasks" },
                    { "seedColor", "#336699" },
                    { "uiStyle", "flat" },
                    { "roles", { "admin" } },
                    { "signIn", "Staff sign in with their e-mail address." },
                    { "pages",
                        { plannedPage("dashboard", "Dashboard"), plannedPage("tasks", "Tasks"),
                            plannedPage("../evil", "Evil Twin"), plannedPage("index", "Index"),
                            plannedPage("dashboard", "Dashboard") } },
                } } });
        // pages[0] is tasks and pages[1] is dashboard. The plan reverses their order, so after
        // replanning these settings are found at the swapped indexes.
        VelmoraProject project = Test::builtProject(m_dir->path(), { u"tasks"_s, u"dashboard"_s, u"old"_s });
        project.signIn = PageSpec::signIn(); // the default purpose, written by the base app
        project.pages[0].status = PageStatus::generated;
        project.pages[0].purpose = u"Kept as it was."_s;
        project.pages[1].transition = AppTransition::slideUp;
        project.uiStyle = UiStyle::brutalism; // chosen already: the plan's style is not taken
        Test::ServiceWorkspace fixture(*m_service, m_token, project);
        WorkspaceController& workspace = fixture.workspace;
        // This edit belongs to the page old, which the new plan drops.
        PendingEdit edit;
        edit.id = u"old"_s;
        FileChange change;
        change.path = u"app/lib/features/old/old_page.dart"_s;
        change.after = u"b"_s;
        edit.changes = { change };
        workspace.review().setPendingEdit(edit);

        Test::await(workspace.planPages());

        const VelmoraProject& now = workspace.project();
        QCOMPARE(idsOf(now.pages),
            (QStringList { u"dashboard"_s, u"tasks"_s, u"evil_twin"_s, u"page_index"_s, u"dashboard_2"_s }));
        QCOMPARE(now.pages[1].purpose, u"Kept as it was."_s);
        QCOMPARE(now.pages[1].status, PageStatus::generated);
        QCOMPARE(now.pages[0].transition, std::optional(AppTransition::slideUp));
        // The dashboard keeps its transition but stays planned; only the page that was generated
        // keeps its status and purpose.
        QCOMPARE(now.pages[0].status, PageStatus::planned);
        QCOMPARE(now.appName, u"Team Tasks"_s);
        QCOMPARE(now.seedColor, u"#336699"_s);
        QCOMPARE(now.uiStyle, std::optional(UiStyle::brutalism));
        QVERIFY(now.signIn);
        // The sign-in page takes its purpose from the plan's signIn text and is reset to planned.
        QCOMPARE(now.signIn->purpose, u"Staff sign in with their e-mail address."_s);
        QCOMPARE(now.signIn->status, PageStatus::planned);
        QVERIFY2(!workspace.pendingEdit(), "the edit of a page that left the plan can never be reviewed");
        // Replanning writes the branding and rewrites the router, and nothing else.
        QCOMPARE(fixture.files->calls, (QStringList { u"writeBranding"_s, u"rewriteRouter"_s }));
        QCOMPARE(now.prompts.last().op, u"APP-PLAN"_s);
        QCOMPARE(workspace.run(), nullptr);
        // What reached the disk is what the workspace holds.
        const VelmoraProject saved = Test::await(VelmoraProject::load(now.folder));
        QCOMPARE(idsOf(saved.pages), idsOf(now.pages));
        QVERIFY(m_service->log().contains(u"POST /v1/ai/app-plan 200"_s));
    }

    void aPlanWithoutPagesChangesNothing()
    {
        m_service->writeScript(
            u"app-plan.json"_s, Json { { "data", { { "appName", "Empty" }, { "pages", Json::array() } } } });
        VelmoraProject project = Test::builtProject(m_dir->path(), { u"tasks"_s });
        project.pages[0].status = PageStatus::generated;
        Test::ServiceWorkspace fixture(*m_service, m_token, project);
        Test::await(fixture.workspace.planPages());
        // Neither the pages nor the app name are taken from an answer without pages.
        QCOMPARE(fixture.workspace.project().pages, project.pages);
        QCOMPARE(fixture.workspace.project().appName, QString());
        QCOMPARE(fixture.toasts,
            QStringList {
                u"error: Planning the pages | The AI answered without any pages, so the plan stays as it "
                "was. Try again."_s });
        QVERIFY(fixture.workspace.run()); // the run stays with the failure and offers a retry
        // The project file was never written, because the failed plan saved nothing.
        QVERIFY(!QFileInfo::exists(project.projectFile()));
    }

    void writesTwelvePagesFourAtATime()
    {
        QStringList ids;
        for (int i = 1; i <= 12; ++i) {
            ids << u"page_%1"_s.arg(i);
            // Each page gets one answer delayed by 20 ms, so several writers are in flight at the
            // same time.
            m_service->queue(u"page-code/"_s + ids.last(), Json::array({ Json { { "delayMs", 20 } } }));
        }
        Test::ServiceWorkspace fixture(*m_service, m_token, Test::builtProject(m_dir->path(), ids));
        WorkspaceController& workspace = fixture.workspace;

        Test::await(workspace.generateAll());

        // No more than four pages were written at once, and four were reached.
        QCOMPARE(fixture.mostWritingAtOnce, 4);
        QCOMPARE(Test::untakenQueues(*m_service), QSet<QString>()); // each page asked the service once
        QCOMPARE(fixture.busyLabels.first(), u"Writing pages"_s);
        // The first label is generic; progress labels then count from 0 of 12 up to 12 of 12.
        QCOMPARE(fixture.busyLabels.at(1), u"Writing 12 pages (0 of 12 done)"_s);
        QCOMPARE(fixture.busyLabels.last(), u"Writing 12 pages (12 of 12 done)"_s);
        QCOMPARE(fixture.toasts, QStringList { u"success: All 12 pages written"_s });
        for (const QString& id : ids) {
            const PageSpec* page = workspace.project().pageById(id);
            QCOMPARE(page->status, PageStatus::generated);
            QVERIFY(fixture.file(page->entryFile()).contains(u"class Page"_s));
            QVERIFY(fixture.exists(page->apiFile()));
        }
        QCOMPARE(workspace.run(), nullptr); // every step done: the progress closes
        // The router is rewritten once per written page.
        QCOMPARE(fixture.files->calls.count(u"rewriteRouter"_s), 12);

        // Nothing is left to write: the check does not run again, and nothing is asked.
        fixture.toasts.clear();
        // A second run finds every page generated, so it shows no toast.
        Test::await(workspace.generateAll());
        QCOMPARE(fixture.toasts, QStringList());
    }

    void aFailingPageFailsOnlyItself()
    {
        const QStringList ids { u"alpha"_s, u"beta"_s, u"gamma"_s };
        // All of beta's queued answers are bad gateways, so beta fails after its retries.
        m_service->queue(u"page-code/beta"_s,
            Json::array({ Json { { "status", 502 } }, Json { { "status", 502 } }, Json { { "status", 502 } },
                Json { { "status", 502 } } }));
        // A dropped connection and a bad gateway are retried, then the answer comes.
        m_service->queue(
            u"page-code/gamma"_s, Json::array({ Json { { "drop", "reset" } }, Json { { "status", 502 } } }));
        Test::ServiceWorkspace fixture(*m_service, m_token, Test::builtProject(m_dir->path(), ids));
        WorkspaceController& workspace = fixture.workspace;

        Test::await(workspace.generateAll());

        QCOMPARE(workspace.project().pageById(u"alpha"_s)->status, PageStatus::generated);
        QCOMPARE(workspace.project().pageById(u"gamma"_s)->status, PageStatus::generated);
        const PageSpec* beta = workspace.project().pageById(u"beta"_s);
        QCOMPARE(beta->status, PageStatus::failed);
        QVERIFY2(!beta->notes.isEmpty(), "the failure's text is the page's notes");
        // The failure toast names the page by its title.
        QCOMPARE(fixture.toasts, QStringList { u"error: Some pages failed | Beta"_s });
        QVERIFY(workspace.run());
        // The run stays open with the pages step failed, while the check step still completed.
        QCOMPARE(workspace.run()->state(RunStep::pages), RunStepState::failed);
        QCOMPARE(workspace.run()->state(RunStep::check), RunStepState::done);
        QCOMPARE(Test::untakenQueues(*m_service), QSet<QString>());
    }

    void anExpiredSessionStopsEveryWriter()
    {
        SessionController session;
        // A registered session controller lets the 401 answer end the session and send the
        // navigator to login.
        Registry::put(&session);
        Navigator& navigator = Navigator::instance();
        navigator.setRoutes({ RouteSpec { Routes::login, {}, {} }, RouteSpec { Routes::workspace, {}, {} } });
        // The navigator starts on the workspace route, so the move to login can be checked.
        QVERIFY(navigator.offAllNamed(Routes::workspace));
        // The first writers wait on slow answers while page_2's answer says the session is over.
        QStringList ids;
        for (int i = 1; i <= 9; ++i) {
            ids << u"page_%1"_s.arg(i);
            // page_2 answers 401 at once, while every other page waits 1500 ms.
            m_service->queue(u"page-code/"_s + ids.last(),
                i == 2 ? Json::array(
                    { Json { { "status", 401 }, { "message", "Your session is no longer valid." } } })
                       : Json::array({ Json { { "delayMs", 1500 } } }));
        }
        Test::ServiceWorkspace fixture(*m_service, m_token, Test::builtProject(m_dir->path(), ids));
        WorkspaceController& workspace = fixture.workspace;

        Test::await(workspace.generateAll());

        QCOMPARE(navigator.currentRoute(), Routes::login);
        QCOMPARE(fixture.toasts.last(), u"error: Writing pages | Your session is no longer valid."_s);
        const QSet<QString> untaken = Test::untakenQueues(*m_service);
        // With four writers at once, pages 1 to 4 started; the 401 stopped any further writer, so
        // pages 5 to 9 were never asked.
        QCOMPARE(untaken,
            (QSet<QString> { u"page-code/page_5"_s, u"page-code/page_6"_s, u"page-code/page_7"_s,
                u"page-code/page_8"_s, u"page-code/page_9"_s }));
        QStringList statuses;
        for (const PageSpec& page : workspace.project().pages)
            statuses << enumName(page.status);
        // The slow pages already in flight still finish as generated, page_2 fails, and the rest
        // stay planned.
        QCOMPARE(statuses.join(u' '),
            u"generated failed generated generated planned planned planned planned planned"_s);
        QVERIFY(!workspace.isBusy());
        // The navigator is a shared instance, so its routes are reset for the tests that follow.
        navigator.reset();
    }

    void writesOnlyThePagesOwnFiles()
    {
        const QString outside = m_dir->filePath(u"outside"_s);
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(Test::writeText(outside + u"/sentinel.dart"_s, u"keep"_s));
        // The answer mixes orders' own files with another page's file, a path that climbs out
        // through "..", and the shared route index.
        m_service->writeScript(u"page-code/orders.json"_s,
            Json { { "data",
                { { "notes", "" },
                    { "files",
                        {
                            Json { { "path", "api/src/routes/orders.js" }, { "content", "// orders\n" } },
                            Json { { "path", "app/lib/features/orders/orders_page.dart" },
                                { "content", "// page\n" } },
                            Json { { "path", "app/lib/features/orders/widgets/row.dart" },
                                { "content", "// row\n" } },
                            Json { { "path", "app/lib/features/items/items_page.dart" },
                                { "content", "// not mine\n" } },
                            Json { { "path", "app/lib/features/orders/../../../../outside/sentinel.dart" },
                                { "content", "// escaped\n" } },
                            Json { { "path", "api/src/routes/index.js" }, { "content", "// shared\n" } },
                        } } } } });
        const QString project = m_dir->filePath(u"project"_s);
        Test::ServiceWorkspace fixture(
            *m_service, m_token, Test::builtProject(project, { u"orders"_s, u"items"_s }));
        WorkspaceController& workspace = fixture.workspace;

        Test::await(workspace.generatePage(u"orders"_s));

        const PageSpec* orders = workspace.project().pageById(u"orders"_s);
        QVERIFY2(orders->status == PageStatus::generated, qPrintable(orders->notes));
        QCOMPARE(fixture.file(u"api/src/routes/orders.js"_s), u"// orders\n"_s);
        QCOMPARE(fixture.file(u"app/lib/features/orders/widgets/row.dart"_s), u"// row\n"_s);
        QVERIFY(!fixture.exists(u"app/lib/features/items"_s));
        // Neither the other page's folder nor the shared index was created, and the sentinel
        // outside kept its text.
        QVERIFY(!fixture.exists(u"api/src/routes/index.js"_s));
        QCOMPARE(Test::readText(outside + u"/sentinel.dart"_s), u"keep"_s);
        // pageFiles lists exactly the three files that were written for orders.
        QCOMPARE(workspace.pageFiles(*workspace.project().pageById(u"orders"_s)),
            (QStringList { u"api/src/routes/orders.js"_s, u"app/lib/features/orders/orders_page.dart"_s,
                u"app/lib/features/orders/widgets/row.dart"_s }));
        QCOMPARE(workspace.messages().last().text, u"Wrote Orders."_s);

        // A folder of the page that links elsewhere is never written through.
        QVERIFY(QDir(fixture.workspace.project().folder).mkpath(u"app/lib/features/items"_s));
        // The items page's widgets folder is made a link to the folder outside the project.
        QVERIFY(QFile::link(outside, QDir(project).filePath(u"app/lib/features/items/widgets"_s)));
        m_service->writeScript(u"page-code/items.json"_s,
            Json { { "data",
                { { "files",
                    { Json { { "path", "app/lib/features/items/widgets/sentinel.dart" },
                        { "content", "// through the link\n" } } } } } } });
        Test::await(workspace.generatePage(u"items"_s));
        // Writing through the link is refused, so the items page fails and the sentinel stays
        // unchanged.
        QCOMPARE(workspace.project().pageById(u"items"_s)->status, PageStatus::failed);
        QCOMPARE(Test::readText(outside + u"/sentinel.dart"_s), u"keep"_s);
    }

    void addsPagesUnderFreeIds_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("route");
        // A leading digit gets a page_ prefix, and the route uses hyphens where the id uses
        // underscores.
        QTest::newRow("leading digit")
            << QStringList { u"2 Factor"_s } << u"page_2_factor"_s << u"/page-2-factor"_s;
        // Adding the same title twice gives the second page a _2 suffix.
        QTest::newRow("taken") << QStringList { u"2 Factor"_s, u"2 Factor"_s } << u"page_2_factor_2"_s
                               << u"/page-2-factor-2"_s;
        // The title Login produces page_login instead of a bare login id.
        QTest::newRow("reserved") << QStringList { u"Login"_s } << u"page_login"_s << u"/page-login"_s;
        // Surrounding spaces are trimmed before the id and route are made from the title.
        QTest::newRow("plain") << QStringList { u"  Order Lines "_s } << u"order_lines"_s
                               << u"/order-lines"_s;
    }
    void addsPagesUnderFreeIds()
    {
        QFETCH(QStringList, titles);
        QFETCH(QString, id);
        QFETCH(QString, route);
        VelmoraProject project = Test::builtProject(m_dir->path(), {});
        // Without a scaffolded base app, each add still records the page but ends with the "Create
        // the base app first." toast.
        project.scaffolded = false;
        Test::ServiceWorkspace fixture(*m_service, m_token, project);
        for (const QString& title : titles)
            Test::await(fixture.workspace.addPage(u" Lists things. "_s, PagePattern::list, {}, true, title));
        const PageSpec& added = fixture.workspace.project().pages.last();
        QCOMPARE(added.id, id);
        QCOMPARE(added.route, route);
        QCOMPARE(added.title, titles.last().trimmed());
        QCOMPARE(added.purpose, u"Lists things."_s);
        QCOMPARE(fixture.workspace.selectedPageId(), std::optional(id));
        QCOMPARE(fixture.toasts.last(), u"info: Create the base app first."_s);
    }

    void movesAndDeletesPages()
    {
        const QString project = m_dir->filePath(u"project"_s);
        Test::ServiceWorkspace fixture(
            *m_service, m_token, Test::builtProject(project, { u"orders"_s, u"items"_s, u"notes"_s }));
        WorkspaceController& workspace = fixture.workspace;
        const int revision = workspace.revision();
        // Moving the first page up is ignored: the revision does not change.
        Test::await(workspace.movePage(u"orders"_s, -1));
        QCOMPARE(workspace.revision(), revision); // nothing moved, nothing saved
        // Moving five places down from the first of three pages puts it last.
        Test::await(workspace.movePage(u"orders"_s, 5));
        QCOMPARE(idsOf(workspace.project().pages), (QStringList { u"items"_s, u"notes"_s, u"orders"_s }));
        QCOMPARE(fixture.files->calls, QStringList { u"rewriteRouter"_s });

        QVERIFY(fixture.put(u"api/src/routes/items.js"_s, u"x"_s));
        QVERIFY(fixture.put(u"app/lib/features/items/items_page.dart"_s, u"x"_s));
        const QString outside = m_dir->filePath(u"outside.dart"_s);
        QVERIFY(Test::writeText(outside, u"keep"_s));
        // A link inside the items folder points at a file outside the project.
        QVERIFY(QFile::link(outside, QDir(project).filePath(u"app/lib/features/items/linked.dart"_s)));
        workspace.selectPage(u"items"_s);
        Test::await(workspace.deletePage(u"items"_s));
        QCOMPARE(idsOf(workspace.project().pages), (QStringList { u"notes"_s, u"orders"_s }));
        QVERIFY(!fixture.exists(u"api/src/routes/items.js"_s));
        // Deleting the page removes its route and feature folder but leaves the link's target
        // untouched.
        QVERIFY(!fixture.exists(u"app/lib/features/items"_s));
        QCOMPARE(Test::readText(outside), u"keep"_s);
        // The deleted page was selected, so the selection clears and the view returns to the plan.
        QCOMPARE(workspace.selectedPageId(), std::nullopt);
        QCOMPARE(workspace.view(), WorkspaceView::plan);

        workspace.project().signIn = PageSpec::signIn();
        // Deleting the id auth leaves the sign-in page in place.
        Test::await(workspace.deletePage(u"auth"_s));
        QVERIFY(workspace.project().signIn);
    }

    void changesTransitionsAndTheSignInTable()
    {
        Test::ServiceWorkspace fixture(
            *m_service, m_token, Test::builtProject(m_dir->path(), { u"orders"_s }));
        WorkspaceController& workspace = fixture.workspace;
        Test::await(workspace.changePageTransition(u"orders"_s, AppTransition::fade));
        // The second identical change writes nothing: the calls and toasts below come from one
        // transition change and one auth change.
        Test::await(workspace.changePageTransition(u"orders"_s, AppTransition::fade)); // the same: nothing
        QCOMPARE(workspace.project().pages[0].transition, std::optional(AppTransition::fade));
        AuthInfo auth;
        auth.table = u"members"_s;
        Test::await(workspace.updateAuth(auth));
        QCOMPARE(workspace.project().auth, std::optional(auth));
        // The designed auth follows the saved auth.
        QCOMPARE(workspace.designedAuth(), std::optional(auth));
        QCOMPARE(fixture.files->calls, (QStringList { u"rewriteRouter"_s, u"writeAuthFiles"_s }));
        QCOMPARE(fixture.toasts, (QStringList { u"success: Saved"_s, u"success: Saved"_s }));
    }

    void resetSignInDropsItsEdit()
    {
        VelmoraProject project = Test::builtProject(m_dir->path(), { u"orders"_s });
        project.signIn = PageSpec::signIn();
        Test::ServiceWorkspace fixture(*m_service, m_token, project);
        PendingEdit edit;
        edit.id = u"auth"_s;
        fixture.workspace.review().setPendingEdit(edit);
        // Resetting the sign-in discards the pending auth edit, then resets the files and rewrites
        // the router in that order.
        Test::await(fixture.workspace.resetSignIn());
        QVERIFY(!fixture.workspace.pendingEdit());
        QCOMPARE(fixture.files->calls, (QStringList { u"resetSignIn"_s, u"rewriteRouter"_s }));
        QCOMPARE(fixture.toasts, QStringList { u"success: The default authentication screens are back"_s });
    }

private:
    // The service and token live for the whole class; the stores and the folder are replaced for
    // each test.
    std::unique_ptr<Test::LocalService> m_service;
    QString m_token;
    std::unique_ptr<Test::IsolatedStores> m_stores;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(WorkspacePagesTest)
#include "tst_workspace_pages.moc"
