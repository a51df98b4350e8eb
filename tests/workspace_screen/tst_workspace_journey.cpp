// One way through the workspace's screens against the local service, by clicks: plan the pages
// from the empty plan, write them all, ask the app-change prompt for a change and carry it out,
// open the page that waits for review from the sidebar, and accept the change.

#include "controllers/workspace_controller.h"
#include "core/registry.h"
#include "local_service.h"
#include "pages/workspace/app_change_prompt.h"
#include "pages/workspace/assistant_dock.h"
#include "pages/workspace/plan_view.h"
#include "pages/workspace/review_header.h"
#include "pages/workspace/review_view.h"
#include "pages/workspace/stage_area.h"
#include "pages/workspace/workspace_page.h"
#include "pages/workspace/workspace_sidebar.h"
#include "test_support.h"
#include "workspace_fixture.h"

#include <QPushButton>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// Builds a service answer for one page: empty notes and a single file with the given path and
// content.
Json pageCode(const char* path, const char* content)
{
    return Json { { "data",
        { { "notes", "" }, { "files", { Json { { "path", path }, { "content", content } } } } } } };
}

// qFatal stops the whole run, not just this test, when a named button is missing.
QPushButton* button(QWidget* root, const char* name)
{
    auto* found = root->findChild<QPushButton*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no button %s", name);
    return found;
}

} // namespace

class WorkspaceJourneyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void planWriteAskReviewAccept()
    {
        Test::IsolatedStores stores;
        Test::LocalService service;
        QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
        const QString token = service.issueToken(u"octo"_s);
        // The plan answer lists two pages, which later gives two cards and the label "Write 2
        // pages".
        service.writeScript(u"app-plan.json"_s,
            Json { { "data",
                { { "appName", "Task Board" },
                    { "pages",
                        { Json { { "id", "tasks" }, { "title", "Tasks" }, { "route", "/tasks" } },
                            Json {
                                { "id", "board" }, { "title", "Board" }, { "route", "/board" } } } } } } });
        service.writeScript(u"page-code/tasks.json"_s, pageCode("api/src/routes/tasks.js", "// tasks\n"));
        service.writeScript(u"page-code/board.json"_s, pageCode("api/src/routes/board.js", "// board\n"));
        // The change answer adds no pages and edits only tasks, so exactly one page-edit request
        // is expected later.
        service.writeScript(u"app-change.json"_s,
            Json { { "data",
                { { "summary", "" }, { "schema", "" }, { "addPages", Json::array() },
                    { "editPages",
                        { Json { { "id", "tasks" }, { "instruction", "Sort the tasks." } } } } } } });
        // The edit's new content replaces the tasks route file only after the review is accepted.
        service.writeScript(u"page-edit/tasks.json"_s,
            Json { { "data",
                { { "summary", "Sorted." },
                    { "files",
                        { Json { { "path", "api/src/routes/tasks.js" },
                            { "content", "// tasks, sorted\n" } } } } } } });

        QTemporaryDir dir;
        // The project starts built, with one table, but with no pages; this is what makes the plan
        // show its empty card.
        VelmoraProject project = VelmoraProject::create(dir.path());
        project.name = u"Tasks"_s;
        project.scaffolded = true;
        project.scaffoldVersion = 19;
        project.tables = { TableInfo { u"tasks"_s, {} } };
        // The fixture wires the AI client to the local service and records shared app files
        // instead of writing them.
        Test::ServiceWorkspace fixture(service, token, project);
        WorkspaceController& workspace = fixture.workspace;
        // The progress view ticks on the workspace's delay; on screen it must be a real one.
        workspace.setDelay(realDelay());
        // The workspace is put on the plan before the screen is built, so the stage area has a
        // plan view to return.
        workspace.showPlan();
        WorkspacePage screen(workspace);
        screen.resize(1400, 900);
        screen.show();
        PlanView* plan = screen.stageArea()->plan();
        QVERIFY(plan);

        // Plan from the empty plan's card.
        QTest::mouseClick(button(plan, "emptyPlanButton"), Qt::LeftButton);
        // QTRY_ macros keep processing events until the condition holds or they time out, letting
        // the asynchronous AI calls finish.
        QTRY_COMPARE(plan->cards().size(), 2);
        QTRY_VERIFY(!workspace.isBusy());
        QCOMPARE(button(plan, "writeAllButton")->text(), u"Write 2 pages"_s);

        // Write them all.
        QTest::mouseClick(button(plan, "writeAllButton"), Qt::LeftButton);
        QTRY_VERIFY(workspace.stageState(Stage::build) == StageState::done);
        QTRY_VERIFY(!workspace.isBusy());
        // Once every page is written, the write-all button is hidden.
        QVERIFY(!button(plan, "writeAllButton")->isVisible());
        // Resolves the project-relative path to the file on disk, so its contents can be compared
        // before and after the change.
        const QString route = workspace.project().resolve(u"api/src/routes/tasks.js"_s);
        QCOMPARE(Test::readText(route), u"// tasks\n"_s);

        // Ask the prompt for a change, then carry it out.
        AppChangePrompt* prompt = plan->appChangePrompt();
        QTRY_VERIFY(prompt->isVisible());
        // The field takes focus first so the simulated key clicks land in it.
        prompt->field()->setFocus();
        QTest::keyClicks(prompt->field(), u"Sort the tasks"_s);
        QTest::mouseClick(prompt->askButton(), Qt::LeftButton);
        QTRY_VERIFY(workspace.appChange().has_value());
        QTRY_VERIFY(!workspace.isBusy());
        // After an answer arrives, the main button turns into "Carry out".
        QTRY_COMPARE(prompt->mainButton()->text(), u"Carry out"_s);
        QTest::mouseClick(prompt->mainButton(), Qt::LeftButton);
        QTRY_VERIFY(workspace.pendingEdit().has_value());
        QTRY_VERIFY(!workspace.isBusy());
        // Counts log lines for page-edit requests that returned 200; exactly one shows the change
        // touched only tasks.
        QCOMPARE(service.log().count(u"POST /v1/ai/page-edit 200"_s), 1);

        // The sidebar marks the page; opening it shows the review; accepting writes the change.
        auto* sidebar = qobject_cast<WorkspaceSidebar*>(screen.sidebar());
        // The row's review badge is how the sidebar marks a page whose edit waits for acceptance.
        QTRY_COMPARE(sidebar->row(u"tasks"_s)->badge(), u"review"_s);
        QTest::mouseClick(sidebar->row(u"tasks"_s), Qt::LeftButton);
        QTRY_VERIFY(screen.stageArea()->showsReview());
        // The assistant is not shown over a review.
        QVERIFY(!screen.stageArea()->dock()->isVisible());
        QPushButton* accept = screen.stageArea()->review()->header()->acceptButton();
        // The accept button can start out disabled, so the test waits for it to enable before
        // clicking.
        QTRY_VERIFY(accept->isEnabled());
        QTest::mouseClick(accept, Qt::LeftButton);
        QTRY_VERIFY(!workspace.pendingEdit());
        QTRY_VERIFY(!workspace.isBusy());
        // The file holds the edited content only after acceptance, not when the edit was carried
        // out.
        QCOMPARE(Test::readText(route), u"// tasks, sorted\n"_s);
        QTRY_VERIFY(sidebar->row(u"tasks"_s)->badge().isEmpty());
        // Clears the shared registry so entries made during the journey do not reach other tests.
        Registry::clear();
    }
};

// Widgets are shown here, so a full GUI application object is needed.
QTEST_MAIN(WorkspaceJourneyTest)
#include "tst_workspace_journey.moc"
