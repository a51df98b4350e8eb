// The build check from the workspace: problems grouped by page on a written project checked with
// the flutter stand-in and real node, the toasts of loud and quiet checks, opening a problem, the
// AI fix through the local service's build-fix answers (only the fixed pages' files are taken),
// accepting it re-checks clean, closing stops a check; then the check view's cases.

#include "core/detach.h"
#include "core/tool_environment.h"
#include "manual_delay.h"
#include "pages/workspace/check_view.h"
#include "pages/workspace/problem_groups.h"
#include "workspace_fixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

const QString kOrdersDart = u"app/lib/features/orders/orders_page.dart"_s;
const QString kDashboardDart = u"app/lib/features/dashboard/dashboard_page.dart"_s;
const QString kShared = u"app/lib/core/api_client.dart"_s;
const QString kOrdersRoute = u"api/src/routes/orders.js"_s;

// Builds a Dart snippet whose second line carries an analyzer marker with the given severity and
// message. Each marker counts as one problem, so joining two warning snippets gives the "2
// warnings" seen below.
QString marked(const QString& severity, const QString& message)
{
    return u"class X {}\n  y; // analyzer: "_s + severity + u" code_name "_s + message + u'\n';
}

// One entry of the "files" array in a queued build-fix answer: a project-relative path and the
// whole new content of that file.
Json file(const QString& path, const QString& content)
{
    return Json { { "path", path.toStdString() }, { "content", content.toStdString() } };
}

} // namespace

// Each case uses the one local service started in initTestCase. init writes a fresh project for
// the case and cleanup removes it, so no case sees another's files, environment or tool overlay.
class CheckTest : public Test::ServiceTestCase {
    Q_OBJECT
private Q_SLOTS:
    // Stops the whole run at once if the service cannot start, and shows the service's own error
    // text.
    void initTestCase() { QVERIFY2(startService(), qPrintable(m_service->errorString())); }
    void init()
    {
        startTest();
        // Each case gets its own log path, so a case in which flutter never runs finds no file
        // there (see notBuiltYet).
        m_flutterLog = m_dir->filePath(u"flutter.log"_s);
        // Set before the workspace is built, so every flutter call the check makes writes its
        // arguments to this file.
        qputenv("VELMORA_FAKE_FLUTTER_LOG", m_flutterLog.toLocal8Bit());
        // Writes a project with two pages, orders and dashboard. The puts below reset its route
        // and Dart files so every case starts from routes that load and Dart files with no
        // markers.
        m_fixture = std::make_unique<Test::ServiceWorkspace>(*m_service, m_token,
            Test::writtenProject(m_dir->filePath(u"shop"_s), { u"orders"_s, u"dashboard"_s }));
        // Node treats the routes' .js files as ES modules only with this type field, so the import
        // statements in index.js can load.
        put(u"api/package.json"_s, u"{ \"type\": \"module\" }\n"_s);
        // index.js imports both routes, so a route that throws while loading becomes a problem in
        // the check.
        put(u"api/src/routes/index.js"_s,
            u"import orders from './orders.js';\nimport dashboard from './dashboard.js';\n"
            u"export default [orders, dashboard];\n"_s);
        put(kOrdersRoute, u"export default 'orders';\n"_s);
        put(u"api/src/routes/dashboard.js"_s, u"export default 'dashboard';\n"_s);
        put(kOrdersDart, u"class OrdersPage {}\n"_s);
        put(kDashboardDart, u"class DashboardPage {}\n"_s);
        put(kShared, u"class ApiClient {}\n"_s);
    }
    void cleanup()
    {
        // The fixture goes first, so the workspace and any check it still runs are gone before the
        // environment is restored.
        m_fixture.reset();
        // Cleared here as well as set in the cases, because a case can fail before it reaches its
        // own cleanup.
        qunsetenv("VELMORA_FAKE_FLUTTER_HANG");
        // Removes any PATH overlay, so the next case finds flutter again.
        ToolEnvironment::setOverlay(std::nullopt);
        endTest();
    }

    void problemsAreGroupedByPage()
    {
        put(kOrdersDart, marked(u"error"_s, u"Undefined name 'y'."_s));
        put(kDashboardDart, marked(u"warning"_s, u"Unused import."_s));
        put(kShared, marked(u"error"_s, u"Undefined name 'apiBase'."_s));
        // A route that fails to load in Node.
        put(kOrdersRoute, u"export default 'orders';\nthrow new Error('no database');\n"_s);
        WorkspaceController& workspace = m_fixture->workspace;

        // false asks for a loud check. The result comes back from the await and is also stored on
        // the workspace, as the next line checks.
        const std::optional<BuildErrors> result = Test::await(workspace.checkForErrors(false));
        QVERIFY(result);
        QCOMPARE(workspace.buildErrors(), result);
        QVERIFY(workspace.checkedAt());
        QCOMPARE(
            result->files, (QStringList { u"app/lib/core/api_client.dart"_s, kOrdersDart, kOrdersRoute }));
        // The orders page counts its Dart error and its route's load error, so 2.
        QCOMPARE(workspace.problemsByPage().value(u"orders"_s).errors, 2);
        QCOMPARE(workspace.problemsByPage().value(u"dashboard"_s).errors, 0);
        // A warning counts as a problem but not as an error.
        QCOMPARE(workspace.problemsByPage().value(u"dashboard"_s).problems, 1);
        // The Node load failure is the last problem, after the analyzer's.
        const Problem& route = result->problems.last();
        QCOMPARE(route.file, kOrdersRoute);
        QCOMPARE(route.line, 2);
        QCOMPARE(route.message, u"Error: no database"_s);
        QCOMPARE(m_fixture->toasts, QStringList()); // errors are shown by the view, not a toast
        // The stand-in was asked exactly as the real analyzer is.
        QCOMPARE(Test::readText(m_flutterLog), u"flutter\nanalyze\n--no-pub\n"_s);

        // Opening a page's problem selects its page; a shared file's opens nothing.
        const Problem shared = result->problems.first();
        // The shared file belongs to no page, so openedProblem stays empty.
        workspace.openProblem(shared);
        QCOMPARE(workspace.openedProblem(), std::nullopt);
        // The route belongs to orders, so opening its problem selects that page.
        workspace.openProblem(route);
        QCOMPARE(workspace.openedProblem(), route);
        QCOMPARE(workspace.selectedPageId(), u"orders"_s);
    }

    // A loud check with no errors toasts a summary, and a quiet one toasts nothing. An info marker
    // is not counted at all, so a file with one reads as having no problems.
    void toastsOfLoudAndQuietChecks_data()
    {
        QTest::addColumn<QString>("dashboard");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("two warnings, loud")
            << marked(u"warning"_s, u"One."_s) + marked(u"warning"_s, u"Two."_s) << false
            << QStringList { u"success: No errors, 2 warnings"_s };
        QTest::newRow("two warnings, quiet")
            << marked(u"warning"_s, u"One."_s) + marked(u"warning"_s, u"Two."_s) << true << QStringList();
        QTest::newRow("clean, loud") << u"class DashboardPage {}\n"_s << false
                                     << QStringList { u"success: No problems found"_s };
        QTest::newRow("an info is nothing") << marked(u"info"_s, u"Prefer const."_s) << false
                                            << QStringList { u"success: No problems found"_s };
    }
    void toastsOfLoudAndQuietChecks()
    {
        QFETCH(QString, dashboard);
        QFETCH(bool, quiet);
        QFETCH(QStringList, toasts);
        put(kDashboardDart, dashboard);
        const std::optional<BuildErrors> result = Test::await(m_fixture->workspace.checkForErrors(quiet));
        QVERIFY(result);
        // No row has errors, so the toasts compared are only the success summaries or nothing.
        QVERIFY(!result->hasErrors());
        QCOMPARE(m_fixture->toasts, toasts);
    }

    void aToolThatCannotStartKeepsTheLastResult()
    {
        WorkspaceController& workspace = m_fixture->workspace;
        // A first check that succeeds leaves a result for the failed check to keep.
        QVERIFY(Test::await(workspace.checkForErrors(true)));
        const std::optional<BuildErrors> before = workspace.buildErrors();
        // The tools' PATH holds nothing.
        ToolEnvironment::setOverlay(QMap<QString, QString> { { u"PATH"_s, m_dir->filePath(u"empty"_s) } });
        QCOMPARE(Test::await(workspace.checkForErrors(true)), std::nullopt);
        // Even a quiet check toasts a tool that cannot start.
        QCOMPARE(m_fixture->toasts,
            QStringList { u"error: Checking the app for errors | flutter was not found on PATH."_s });
        QCOMPARE(workspace.buildErrors(), before);
        // The busy state is cleared after the failure too.
        QVERIFY(!workspace.isBusy());
    }

    void notBuiltYet()
    {
        WorkspaceController& workspace = m_fixture->workspace;
        // An unscaffolded project is never checked. A quiet check says nothing, a loud one gives
        // an info toast, and flutter never runs.
        workspace.project().scaffolded = false;
        QCOMPARE(Test::await(workspace.checkForErrors(true)), std::nullopt);
        QCOMPARE(m_fixture->toasts, QStringList());
        QCOMPARE(Test::await(workspace.checkForErrors(false)), std::nullopt);
        QCOMPARE(m_fixture->toasts, QStringList { u"info: Create the base app first."_s });
        // No log file means flutter was never started.
        QVERIFY(!QFileInfo::exists(m_flutterLog));
    }

    void aFixBecomesAnEditAndAcceptingItChecksClean()
    {
        put(kOrdersDart, marked(u"error"_s, u"Undefined name 'y'."_s));
        WorkspaceController& workspace = m_fixture->workspace;
        // Quiet, so the check itself adds no toast before the fix is tested.
        const std::optional<BuildErrors> found = Test::await(workspace.checkForErrors(true));
        QVERIFY(found && found->hasErrors());
        const QString fixed = u"class OrdersPage {}\nconst y = 1;\n"_s;
        // The answer also names a path outside the project, another page's file, and the route
        // file unchanged: only the fixed page's changed file is taken.
        m_service->queue(u"build-fix"_s,
            Json::array({ Json { { "data",
                { { "explanation", "Declares y." },
                    { "files",
                        Json::array({ file(kOrdersDart, fixed), file(u"../outside.dart"_s, u"x"_s),
                            file(u"app/lib/features/orders/../../core/api_client.dart"_s, u"x"_s),
                            file(kDashboardDart, u"class Other {}\n"_s),
                            file(kOrdersRoute, u"export default 'orders';\n"_s) }) } } } } }));

        Test::await(workspace.fixWithAi(*found));
        QVERIFY(m_service->log().contains(u"POST /v1/ai/build-fix 200"_s));
        QCOMPARE(workspace.run(), nullptr);
        // The fix is not written to disk yet. It waits as a pending edit for review.
        QVERIFY(workspace.pendingEdit());
        const PendingEdit& edit = *workspace.pendingEdit();
        QCOMPARE(edit.id, u"orders"_s);
        QCOMPARE(edit.explanation, u"Declares y."_s);
        // The route file was sent unchanged and counts as no change, so only the orders Dart file
        // remains.
        QCOMPARE(edit.changes.size(), 1);
        QCOMPARE(edit.changes.first().path, kOrdersDart);
        QCOMPARE(edit.changes.first().after, fixed);
        QCOMPARE(workspace.selectedPageId(), u"orders"_s);
        QCOMPARE(
            workspace.messages().last().text, u"Proposed a fix for the errors. Ready to review: 1 file."_s);
        const PromptEntry& prompt = workspace.project().prompts.last();
        QCOMPARE(prompt.op, u"BUILD-FIX"_s);
        // The prompt carries the analyzer output with the project folder removed, so its paths are
        // relative, as the next check shows.
        QVERIFY(!prompt.prompt.contains(workspace.project().folder)); // the log without the folder
        QVERIFY2(
            prompt.prompt.contains(u"lib/features/orders/orders_page.dart"_s), qPrintable(prompt.prompt));
        // The path outside the project was never written.
        QCOMPARE(m_fixture->file(u"../outside.dart"_s), QString());
        QCOMPARE(m_fixture->toasts, QStringList());
        // The check's busy label comes first, then the fix's own label.
        QCOMPARE(
            m_fixture->busyLabels, (QStringList { u"Checking the app for errors"_s, u"Fixing errors"_s }));

        // Applying the edit writes the file and runs a new check, whose clean result is checked
        // next.
        Test::await(workspace.applyPendingEdit());
        QCOMPARE(m_fixture->file(kOrdersDart), fixed);
        QVERIFY(workspace.buildErrors());
        QVERIFY(!workspace.buildErrors()->hasErrors());
        // The dashboard file from the answer was not taken, so it is untouched.
        QCOMPARE(m_fixture->file(kDashboardDart), u"class DashboardPage {}\n"_s);
    }

    void aFixThatChangesNothing()
    {
        put(kOrdersDart, marked(u"error"_s, u"Undefined name 'y'."_s));
        WorkspaceController& workspace = m_fixture->workspace;
        const std::optional<BuildErrors> found = Test::await(workspace.checkForErrors(true));
        QVERIFY(found);
        // The local service's own answer: no files, and what it cannot fix.
        Test::await(workspace.fixWithAi(*found));
        QCOMPARE(workspace.pendingEdit(), std::nullopt);
        QCOMPARE(m_fixture->toasts,
            (QStringList {
                u"error: Some errors need a manual fix | Start the Velmora service with an AI backend "
                u"to have build problems fixed."_s,
                u"info: The demo answers of the local Velmora service cannot read build problems."_s }));

        // An answer that only repeats the files, without an explanation.
        m_fixture->toasts.clear();
        m_service->queue(u"build-fix"_s,
            Json::array({ Json { { "data",
                { { "explanation", "" },
                    { "files", Json::array({ file(kOrdersDart, m_fixture->file(kOrdersDart)) }) } } } } }));
        // onlyFiles limits the fix to the orders file. An answer equal to the current content is
        // no change, so no edit is made.
        Test::await(workspace.fixWithAi(*found, QStringList { kOrdersDart }));
        QCOMPARE(m_fixture->toasts, QStringList { u"info: The AI found nothing to change."_s });
        QCOMPARE(workspace.pendingEdit(), std::nullopt);
    }

    void nothingVelmoraCanFix()
    {
        // The only error is in the shared file, so fixWithAi refuses before it asks the service.
        put(kShared, marked(u"error"_s, u"Undefined name 'apiBase'."_s));
        WorkspaceController& workspace = m_fixture->workspace;
        const std::optional<BuildErrors> found = Test::await(workspace.checkForErrors(true));
        QVERIFY(found && found->hasErrors());
        // Proves that the refusal starts no run.
        QSignalSpy runs(&workspace, &WorkspaceController::runChanged);
        // The number of build-fix requests so far, so the check below shows no new one was made.
        const qsizetype asked = m_service->log().count(u"/v1/ai/build-fix"_s);
        Test::await(workspace.fixWithAi(*found));
        QCOMPARE(m_fixture->toasts,
            QStringList {
                u"error: Nothing Velmora can fix | The errors are not in page files. Check the scaffold "
                u"files by hand."_s });
        QCOMPARE(runs.size(), 0);
        QCOMPARE(m_service->log().count(u"/v1/ai/build-fix"_s), asked);
        // A page's files left out by onlyFiles are not fixed either.
        put(kOrdersDart, marked(u"error"_s, u"Undefined name 'y'."_s));
        const std::optional<BuildErrors> both = Test::await(workspace.checkForErrors(true));
        m_fixture->toasts.clear();
        // Both files now have errors, but onlyFiles keeps only the shared one, so nothing is
        // fixable again.
        Test::await(workspace.fixWithAi(*both, QStringList { kShared }));
        QCOMPARE(m_fixture->toasts.size(), 1);
        QVERIFY(m_fixture->toasts.first().startsWith(u"error: Nothing Velmora can fix"_s));
    }

    void closingStopsARunningCheck()
    {
        // flutter hangs on analyze, so the check keeps running until it is stopped.
        qputenv("VELMORA_FAKE_FLUTTER_HANG", "analyze");
        WorkspaceController& workspace = m_fixture->workspace;
        // detach starts the check without awaiting it, so the test can close the workspace while
        // the check runs.
        detach([](WorkspaceController& w) -> QCoro::Task<> { co_await w.checkForErrors(false); }(workspace));
        QTRY_VERIFY(workspace.check().running());
        QVERIFY(workspace.isBusy());
        workspace.onClose();
        QTRY_VERIFY(!workspace.check().running());
        QTRY_VERIFY(!workspace.isBusy());
        // A stopped check stores no result.
        QCOMPARE(workspace.buildErrors(), std::nullopt);
        // Unlike stopping through the stopper in viewBeforeAnyCheck, closing adds no toast.
        QCOMPARE(m_fixture->toasts, QStringList());
    }

    // The check view.

    void viewBeforeAnyCheck()
    {
        WorkspaceController& workspace = m_fixture->workspace;
        // The ManualDelay delays end only when fire() is called, so the test decides when each
        // animation tick happens.
        Test::ManualDelay delays;
        // The workspace hands this delay to the check view for its animation ticks.
        workspace.setDelay(delays.delay());
        workspace.project().scaffolded = false;
        {
            // Scoped, so this view is destroyed before the project is marked scaffolded again.
            CheckView view(workspace);
            QCOMPARE(view.body(), CheckView::Body::notScaffolded);
            QVERIFY(!view.checkButton()->isEnabled());
        }
        workspace.project().scaffolded = true;
        put(kOrdersDart, marked(u"error"_s, u"Undefined name 'y'."_s));
        put(kShared, marked(u"warning"_s, u"Unused import."_s));
        CheckView view(workspace);
        view.resize(900, 700);
        view.show();
        QCOMPARE(view.body(), CheckView::Body::notChecked);
        // Scaffolded but not yet checked: the check can be started.
        QVERIFY(view.checkNowButton()->isEnabled());
        // No check has run, so there is no time to show.
        QVERIFY(view.checkedAtLabel()->isHidden());

        // Checking: the animation, then the results. The animation ticks through the delay.
        qputenv("VELMORA_FAKE_FLUTTER_HANG", "analyze");
        view.checkNowButton()->click();
        QTRY_COMPARE(view.body(), CheckView::Body::checking);
        QCOMPARE(view.checkButton()->text(), u"Checking…"_s);
        QVERIFY(!view.checkButton()->isEnabled());
        // The text before the first tick.
        QCOMPARE(view.checkingCounter(), u"Starting…"_s);
        QCOMPARE(view.checkingStatus(), u"Running flutter analyze on the app…"_s);
        // Each pass waits until exactly one delay of kTick is pending, then ends it. Three passes
        // give the counter its "3s" text.
        for (int tick = 1; tick <= 3; ++tick) {
            QTRY_COMPARE(delays.pending(), QList<std::chrono::milliseconds> { CheckView::kTick });
            delays.fire();
        }
        QCOMPARE(view.checkingCounter(), u"3s so far. The first check on a project can take a minute."_s);
        // By the third tick the status has moved on to the Node step.
        QCOMPARE(view.checkingStatus(), u"Loading every API route in Node…"_s);
        QVERIFY(!view.progressLineShown()); // no result under it yet
        // The hanging analyzer is stopped, as closing the workspace would.
        workspace.check().stopper().stop();
        QTRY_VERIFY(!workspace.check().running());
        // The check was stopped and there was no earlier result, so the view goes back to
        // notChecked.
        QCOMPARE(view.body(), CheckView::Body::notChecked);
        QCOMPARE(m_fixture->toasts,
            QStringList { u"error: Checking the app for errors | The check was stopped."_s });
    }

    void viewOfResults()
    {
        WorkspaceController& workspace = m_fixture->workspace;
        Test::ManualDelay delays;
        workspace.setDelay(delays.delay());
        // Orders has one error and one warning, dashboard a warning, and the shared file an error:
        // 2 errors and 2 warnings in total.
        put(kOrdersDart, marked(u"error"_s, u"Undefined name 'y'."_s) + marked(u"warning"_s, u"Unused."_s));
        put(kDashboardDart, marked(u"warning"_s, u"Dead code."_s));
        put(kShared, marked(u"error"_s, u"Undefined name 'apiBase'."_s));
        CheckView view(workspace);
        view.resize(900, 700);
        view.show();
        view.checkButton()->click();
        QTRY_COMPARE(view.body(), CheckView::Body::results);
        QTRY_VERIFY(!workspace.check().running());
        QTRY_COMPARE(view.appVerdict(), u"2 errors, 2 warnings"_s);
        // Every route loads, so the API side is clean.
        QCOMPARE(view.apiVerdict(), u"No problems"_s);
        QVERIFY(!view.checkedAtLabel()->isHidden());
        // The time is shown as hours and minutes only.
        QVERIFY(view.checkedAtLabel()->text().contains(QRegularExpression(u"^Checked at \\d\\d:\\d\\d$"_s)));
        QCOMPARE(view.fixAllButton()->text(), u"Fix with AI"_s);
        QVERIFY(!view.fixAllButton()->isHidden());
        QCOMPARE(view.pageGroups().size(), 2); // orders, then dashboard, in page order
        QVERIFY(view.pageGroups().at(0)->fixButton());
        QVERIFY(!view.pageGroups().at(1)->fixButton()); // warnings only: nothing to fix
        QVERIFY(view.sharedGroup());
        // The shared file's single error gets a group of its own with one row.
        QCOMPARE(view.sharedGroup()->rows().size(), 1);
        QCOMPARE(m_fixture->toasts, QStringList());

        // A row of a page opens its problem; a shared file's row opens nothing.
        PageProblemGroup* dashboard = view.pageGroups().at(1);
        // Clicking a page's row selects that page and opens the row's problem.
        dashboard->rows().first()->click();
        QCOMPARE(workspace.selectedPageId(), u"dashboard"_s);
        QCOMPARE(workspace.openedProblem()->file, kDashboardDart);
        view.sharedGroup()->rows().first()->click();
        // The shared row leaves the last opened problem in place.
        QCOMPARE(workspace.openedProblem()->file, kDashboardDart);

        // The same groups stay while only the busy label changes; the Fix buttons wait.
        PageProblemGroup* orders = view.pageGroups().at(0);
        // Any busy label disables the Fix buttons.
        workspace.setBusy(u"Something else"_s);
        QTRY_VERIFY(!orders->fixButton()->isEnabled());
        // The same group object is still there, so the list was not rebuilt.
        QCOMPARE(view.pageGroups().at(0), orders);
        QVERIFY(!view.fixAllButton()->isEnabled());
        workspace.setBusy(QString());
        QTRY_VERIFY(orders->fixButton()->isEnabled());

        // A clean result, then one that failed without a line.
        workspace.check().setBuildErrors(BuildErrors {});
        QTRY_VERIFY(view.cleanCard());
        QCOMPARE(view.appVerdict(), u"No problems"_s);
        QVERIFY(view.pageGroups().isEmpty());
        QVERIFY(view.fixAllButton()->isHidden());
        // A log with no problems stands for a check that failed without a line. Both verdicts then
        // point to the log.
        BuildErrors failed;
        failed.log = u"node: bad option\nError: something broke"_s;
        workspace.check().setBuildErrors(failed);
        QTRY_VERIFY(view.logCard());
        QVERIFY(!view.cleanCard());
        QCOMPARE(view.logBox()->toPlainText(), failed.log);
        // The log box is capped at 360 pixels high.
        QVERIFY(view.logBox()->maximumHeight() <= 360);
        QCOMPARE(view.appVerdict(), u"See the log below"_s);
        QCOMPARE(view.apiVerdict(), u"See the log below"_s);

        // A new check over a result: the thin line runs and the cards say "Checking…".
        qputenv("VELMORA_FAKE_FLUTTER_HANG", "analyze");
        // A new check over an existing result keeps the results body and shows the thin line
        // instead.
        view.checkButton()->click();
        QTRY_VERIFY(view.progressLineShown());
        QCOMPARE(view.body(), CheckView::Body::results);
        QCOMPARE(view.appVerdict(), u"Checking…"_s);
        workspace.check().stopper().stop();
        QTRY_VERIFY(!workspace.check().running());
        // The line goes away once the stopped check ends.
        QTRY_VERIFY(!view.progressLineShown());
    }

private:
    // Writes through the fixture and records a failure in the current case if the write is
    // refused.
    void put(const QString& path, const QString& text) { QVERIFY(m_fixture->put(path, text)); }

    // Built fresh in init and reset in cleanup.
    std::unique_ptr<Test::ServiceWorkspace> m_fixture;
    QString m_flutterLog;
};

QTEST_MAIN(CheckTest)
#include "tst_check.moc"
