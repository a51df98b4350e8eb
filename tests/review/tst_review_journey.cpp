// The whole way of an AI edit through the window, against the local service: the pages are
// planned and written, a page is edited, the stage area shows the review in the page's place, one
// change is left out in the diff and the rest accepted with the button.

#include "controllers/workspace_controller.h"
#include "core/registry.h"
#include "local_service.h"
#include "pages/workspace/diff_view.h"
#include "pages/workspace/review_diff_pane.h"
#include "pages/workspace/review_header.h"
#include "pages/workspace/review_view.h"
#include "pages/workspace/stage_area.h"
#include "recording_app_files.h"
#include "test_support.h"

#include <QPushButton>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

/// A route file whose first and last lines are far apart, so changing both makes two hunks.
std::string routeFile(const char* first, const char* last)
{
    std::string text = std::string(first) + "\n";
    for (int i = 1; i <= 20; ++i)
        text += "const line" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    return text + last + "\n";
}

Json pageFile(const char* path, const std::string& content)
{
    return Json { { "path", path }, { "content", content } };
}

} // namespace

class ReviewJourneyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void planWriteEditLeaveOutAccept()
    {
        Test::IsolatedStores stores;
        Test::LocalService service;
        QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
        // The token the service issues for this user is returned later by the client options'
        // token coroutine.
        const QString token = service.issueToken(u"octo"_s);
        service.writeScript(u"app-plan.json"_s,
            Json { { "data",
                { { "appName", "Task Board" },
                    { "pages",
                        { Json { { "id", "tasks" }, { "title", "Tasks" }, { "route", "/tasks" } },
                            Json {
                                { "id", "board" }, { "title", "Board" }, { "route", "/board" } } } } } } });
        service.writeScript(u"page-code/tasks.json"_s,
            Json { { "data",
                { { "notes", "" },
                    { "files",
                        { pageFile("api/src/routes/tasks.js",
                            routeFile("// tasks", "export default {};")) } } } } });
        // The edit's script changes both the first line and the export line of the same route file
        // that the page-code script wrote.
        service.writeScript(u"page-edit/tasks.json"_s,
            Json { { "data",
                { { "summary", "Sorted, and a title." },
                    { "files",
                        { pageFile("api/src/routes/tasks.js",
                            routeFile(
                                "// tasks, with a title", "export default { sorted: true };")) } } } } });

        QTemporaryDir dir;
        VelmoraProject project = VelmoraProject::create(dir.path());
        project.name = u"Tasks"_s;
        project.scaffolded = true;
        project.scaffoldVersion = 19;
        WorkspaceController workspace(project);
        AiClient::Options options;
        options.baseUrl = service.baseAddress();
        options.token = [token]() -> QCoro::Task<QString> { co_return token; };
        workspace.setAiOptions(options);
        workspace.setAppFiles(
            std::make_unique<Test::RecordingAppFiles>(std::make_shared<Test::AppFilesLog>()));
        StageArea area(workspace);
        // Sizing and showing the area gives the diff view real geometry, so the hunk control
        // clicked below has a usable rectangle.
        area.resize(1280, 800);
        area.show();

        Test::await(workspace.planPages());
        Test::await(workspace.generateAll());
        QCOMPARE(workspace.stageState(Stage::build), StageState::done);
        const QString route = workspace.project().resolve(u"api/src/routes/tasks.js"_s);
        // After generation, the route file holds the page-code script's text byte for byte.
        QCOMPARE(Test::readText(route), QString::fromStdString(routeFile("// tasks", "export default {};")));

        workspace.selectPage(u"tasks"_s);
        QVERIFY(!area.showsReview());
        QVERIFY(Test::await(workspace.editPage(u"tasks"_s, u"Sort them and give the file a title"_s)));
        // The review takes the page's place some time after the edit returns, so the check polls.
        QTRY_VERIFY(area.showsReview());

        DiffView* diff = area.review()->diffPane()->diffView();
        // The two hunks are the first-line change and the last-line change; the diff may still be
        // computing, so the count is polled.
        QTRY_COMPARE(diff->hunkCount(), 2);
        diff->ensureRowVisible(diff->hunks().at(0).first);
        // Clicking the first hunk's control leaves that change out, which makes the file partly
        // taken.
        QTest::mouseClick(diff->viewport(), Qt::LeftButton, {}, diff->hunkControlRect(0).center());
        QPushButton* accept = area.review()->header()->acceptButton();
        // A partly taken file turns the label into a count, "Accept 1", rather than "all".
        QTRY_COMPARE(accept->accessibleName(), u"Accept 1 & reload"_s);
        accept->click();

        // The first line's change stays out; the last line's is in, byte for byte.
        QTRY_VERIFY(!workspace.pendingEdit());
        // Applying the edit keeps the workspace busy for a while, so the disk is read only after
        // busy clears.
        QTRY_VERIFY(!workspace.isBusy());
        QCOMPARE(Test::readText(route),
            QString::fromStdString(routeFile("// tasks", "export default { sorted: true };")));
        QVERIFY(!area.showsReview());
        Registry::clear();
    }
};

// QTEST_MAIN creates a QApplication, which the widgets of the stage area need.
QTEST_MAIN(ReviewJourneyTest)
#include "tst_review_journey.moc"
