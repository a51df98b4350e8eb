/*
 * Drives the workspace controller's AI edit flows against a scripted local service, one test per
 * flow. Each test stores a canned JSON answer for an endpoint path with writeScript, starts a
 * controller action, awaits it, and then checks the pending edit, the files on disk, the chat
 * messages and the toasts. init runs before every test: it writes a project with the pages tasks
 * and dashboard and seeds four files through the fixture, so each test starts from the same disk.
 * Between proposing and applyPendingEdit, the tests make their review choices through
 * workspace.review().
 */
#include "core/registry.h"
#include "services/line_diff/line_diff.h"
#include "workspace_fixture.h"

#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// These are the paths of the tasks page's route, entry, card and obsolete row. init seeds every
// one of them except kCard, so any proposal for kCard arrives as a new file with an empty before
// text.
const QString kRoute = u"api/src/routes/tasks.js"_s;
const QString kEntry = u"app/lib/features/tasks/tasks_page.dart"_s;
const QString kCard = u"app/lib/features/tasks/task_card.dart"_s;
const QString kOld = u"app/lib/features/tasks/old_row.dart"_s;

/// The route file: numbered lines, so that two far-apart changes make two hunks.
QString routeText(const QString& first, const QString& last)
{
    // Builds 22 lines: first, then line1 to line20, then last, each ending in a newline. Changing
    // only first and last leaves 20 equal lines between them, so the diff yields two separate
    // hunks instead of one merged hunk.
    QStringList lines { first };
    for (int i = 1; i <= 20; ++i)
        lines << u"const line%1 = %1;"_s.arg(i);
    lines << last;
    return lines.join(u'\n') + u'\n';
}

// Builds one proposed file entry in the service's {path, content} shape, converting the Qt strings
// to std::string for the Json type.
Json file(const QString& path, const QString& content)
{
    return Json { { "path", path.toStdString() }, { "content", content.toStdString() } };
}

// Wraps an edit answer as {data: {summary, files, deletedFiles}}. deleted defaults to an empty
// array, so answers without deletions still carry the key.
Json editAnswer(const QString& summary, const Json& files, const Json& deleted = Json::array())
{
    return Json { { "data",
        { { "summary", summary.toStdString() }, { "files", files }, { "deletedFiles", deleted } } } };
}

} // namespace

/// AI edits under review, app-wide changes and ideas, against the local service.
class WorkspaceEditsTest : public Test::ServiceTestCase {
    Q_OBJECT
private Q_SLOTS:
    // The service is started once for the whole class, and its errorString is shown if it fails to
    // start.
    void initTestCase() { QVERIFY2(startService(), qPrintable(m_service->errorString())); }
    void init()
    {
        startTest();
        // The seeded files give the tasks page an existing route, entry and obsolete file, and
        // give the dashboard page one file. Tests use the dashboard file to check that another
        // page's files are left alone.
        VelmoraProject project = Test::writtenProject(m_dir->path(), { u"tasks"_s, u"dashboard"_s });
        m_fixture = std::make_unique<Test::ServiceWorkspace>(*m_service, m_token, project);
        // The route starts as "// tasks" … "export default {};", which is the baseline that the
        // two-hunk test diffs against.
        QVERIFY(m_fixture->put(kRoute, routeText(u"// tasks"_s, u"export default {};"_s)));
        QVERIFY(m_fixture->put(kEntry, u"class TasksPage {}\n"_s));
        QVERIFY(m_fixture->put(kOld, u"class OldRow {}\n"_s));
        QVERIFY(m_fixture->put(u"api/src/routes/dashboard.js"_s, u"// dashboard\n"_s));
    }
    void cleanup()
    {
        // The fixture and its workspace are destroyed before endTest, so nothing from this test
        // outlives its teardown.
        m_fixture.reset();
        endTest();
    }

    void aHunkLeftOutIsNotWritten()
    {
        // Both the first and the last line differ from the seeded route, which gives two hunks to
        // choose between.
        const QString proposed = routeText(u"// tasks, sorted"_s, u"export default { sorted: true };"_s);
        // The answer proposes the changed route, the unchanged entry, a new card and a dashboard
        // file. It asks to delete the entry, the old row and a dashboard file, so the controller
        // must filter out whatever does not belong to this page or changes nothing.
        m_service->writeScript(u"page-edit/tasks.json"_s,
            editAnswer(u"Sorts the tasks."_s,
                Json::array({ file(kRoute, proposed), file(kEntry, u"class TasksPage {}\n"_s),
                    file(kCard, u"class TaskCard {}\n"_s),
                    file(u"app/lib/features/dashboard/x.dart"_s, u"no"_s) }),
                Json::array(
                    { kEntry.toStdString(), kOld.toStdString(), "app/lib/features/dashboard/y.dart" })));
        WorkspaceController& workspace = m_fixture->workspace;

        QVERIFY(Test::await(workspace.editPage(u"tasks"_s, u"Sort the tasks"_s)));

        QVERIFY(workspace.pendingEdit());
        const PendingEdit edit = *workspace.pendingEdit();
        QCOMPARE(edit.explanation, u"Sorts the tasks."_s);
        QCOMPARE(edit.instruction, u"Sort the tasks"_s);
        QCOMPARE(edit.changes.size(), 2); // the unchanged entry file and another page's file are not proposed
        QCOMPARE(edit.changes[0].path, kRoute);
        QCOMPARE(edit.changes[1].before, QString()); // a new file
        QCOMPARE(edit.deletions, QStringList { kOld }); // never the entry file, never another page's
        // The count is 3: two file changes plus one deletion. The message just before it is the
        // user's own instruction.
        QCOMPARE(workspace.messages().last().text, u"Ready to review: 3 files."_s);
        QCOMPARE(workspace.messages().at(workspace.messages().size() - 2).text, u"Sort the tasks"_s);

        // Take the last line's change, leave the first line's out.
        const QList<DiffLine> lines = diffLines(edit.changes[0].before, edit.changes[0].after);
        // Hunk 0 is the first-line change and hunk 1 the last-line change.
        QCOMPARE(diffHunks(lines).size(), 2);
        // Excludes hunk 0 of the route's 2 hunks. With one hunk in and one out, the change's tick
        // becomes partial.
        workspace.review().setHunkIncluded(kRoute, 0, false, 2);
        QCOMPARE(workspace.pendingEdit()->changes[0].tick(), ChangeTick::partial);

        Test::await(workspace.applyPendingEdit());

        // Only the included hunk lands: the seeded first line stays and the proposed last line is
        // written.
        QCOMPARE(m_fixture->file(kRoute), routeText(u"// tasks"_s, u"export default { sorted: true };"_s));
        QCOMPARE(m_fixture->file(kCard), u"class TaskCard {}\n"_s);
        QVERIFY(!m_fixture->exists(kOld));
        QVERIFY(m_fixture->exists(kEntry));
        QVERIFY(!workspace.pendingEdit());
        // The toast counts the 2 written files, the route and the card, while the review message
        // above counted 3 because it included the deletion.
        QCOMPARE(m_fixture->toasts, QStringList { u"success: Applied 2 files"_s });
        // Applying this edit leaves a single rewriteRouter call on the files service.
        QCOMPARE(m_fixture->files->calls, QStringList { u"rewriteRouter"_s });
    }

    void anUnchangedAnswerKeepsTheChoiceAtOnce()
    {
        // The only proposed file equals the entry text seeded by init, so the answer changes
        // nothing.
        m_service->writeScript(u"page-edit/tasks.json"_s,
            editAnswer(QString(), Json::array({ file(kEntry, u"class TasksPage {}\n"_s) })));
        WorkspaceController& workspace = m_fixture->workspace;
        // Asks for numbered pages and the sort feature.
        const ListChoice choice { ListPaging::pages, { ListFeature::sort } };
        Test::await(workspace.changeListFeatures(u"tasks"_s, choice));
        // Because nothing changed, no edit waits for review and the list choice is stored on the
        // page at once.
        QVERIFY(!workspace.pendingEdit());
        const PageSpec* page = workspace.project().pageById(u"tasks"_s);
        QCOMPARE(page->paging, ListPaging::pages);
        QCOMPARE(page->listFeatures, choice.features);
        // The chat records a fixed label for the request, followed by the no-change reply.
        QCOMPARE(workspace.messages().last().text, u"The AI made no changes."_s);
        QCOMPARE(
            workspace.messages().at(workspace.messages().size() - 2).text, u"Change the list features"_s);
    }

    void filesChangedMeanwhileAreFlagged()
    {
        const QString proposed = routeText(u"// tasks v2"_s, u"export default {};"_s);
        m_service->writeScript(u"page-edit/tasks.json"_s,
            editAnswer(
                u"v2"_s, Json::array({ file(kRoute, proposed), file(kCard, u"class TaskCard {}\n"_s) })));
        WorkspaceController& workspace = m_fixture->workspace;
        // The user saves the route file while the AI works on what it was given.
        m_fixture->beforeRequest = [this] { m_fixture->put(kRoute, u"// saved by hand\n"_s); };
        Test::await(workspace.editPage(u"tasks"_s, u"Version two"_s));
        // The hook is cleared so that later requests in this test do not overwrite the route
        // again.
        m_fixture->beforeRequest = nullptr;
        QVERIFY(workspace.pendingEdit());
        // A stale change arrives unticked, and its before text shows the current disk content
        // rather than the text that was sent.
        QCOMPARE(workspace.pendingEdit()->changes[0].stale, true);
        QCOMPARE(workspace.pendingEdit()->changes[0].accepted, false);
        QCOMPARE(workspace.pendingEdit()->changes[0].before, u"// saved by hand\n"_s);
        // The card did not exist before or after the request, so it is not stale.
        QCOMPARE(workspace.pendingEdit()->changes[1].stale, false);

        // The new file appears on disk before the user accepts: nothing is written.
        QVERIFY(m_fixture->put(kCard, u"// mine\n"_s));
        // The serial is kept to prove that the refused apply updates the same edit instead of
        // replacing it.
        const quint64 serial = workspace.pendingEdit()->serial;
        Test::await(workspace.applyPendingEdit());
        QCOMPARE(m_fixture->file(kCard), u"// mine\n"_s);
        // The route stays as saved by hand because it was unticked; the card is refused because it
        // went stale during apply.
        QCOMPARE(m_fixture->file(kRoute), u"// saved by hand\n"_s);
        QCOMPARE(m_fixture->toasts,
            QStringList {
                u"info: Some files changed after the AI proposed this edit. Look at them again before you accept."_s });
        QVERIFY(workspace.pendingEdit());
        QCOMPARE(workspace.pendingEdit()->serial, serial);
        // The refused change's before text is refreshed to what is on disk now, and it is
        // unticked.
        QCOMPARE(workspace.pendingEdit()->changes[1].before, u"// mine\n"_s);
        QCOMPARE(workspace.pendingEdit()->changes[1].tick(), ChangeTick::none);

        // Ticked again after a look, it is written over the new content.
        workspace.review().setChangeAccepted(kCard, true);
        Test::await(workspace.applyPendingEdit());
        QCOMPARE(m_fixture->file(kCard), u"class TaskCard {}\n"_s);
        QCOMPARE(m_fixture->file(kRoute), u"// saved by hand\n"_s);
        QCOMPARE(m_fixture->toasts.last(), u"success: Applied 1 file"_s);
    }

    void aFailedWriteKeepsTheEdit()
    {
        m_service->writeScript(u"page-edit/tasks.json"_s,
            editAnswer(u"Cards."_s, Json::array({ file(kCard, u"class TaskCard {}\n"_s) })));
        WorkspaceController& workspace = m_fixture->workspace;
        // The edit proposes the card as a new file.
        QVERIFY(Test::await(workspace.editPage(u"tasks"_s, u"Cards"_s)));
        // The path became a link to a file outside the page: it is not written through.
        const QString outside = m_dir->filePath(u"outside.dart"_s);
        QVERIFY(Test::writeText(outside, QString()));
        // A symlink is placed at the card's path, pointing at an empty file outside the project
        // folder.
        QVERIFY(QFile::link(outside, QDir(workspace.project().folder).filePath(kCard)));
        Test::await(workspace.applyPendingEdit());
        QVERIFY(workspace.pendingEdit());
        // The link target stays empty, the edit is kept for another try, the error toast carries
        // the "Applying the AI edit | " prefix, and the workspace is no longer busy.
        QCOMPARE(Test::readText(outside), QString());
        QVERIFY(m_fixture->toasts.last().startsWith(u"error: Applying the AI edit | "_s));
        QVERIFY(!workspace.isBusy());
    }

    void aDiskFullMidWayKeepsTheEdit()
    {
        // The shim preloaded into this test fails writes under a folder named "faulty".
        const QString faulty = u"app/lib/features/tasks/faulty/row.dart"_s;
        // The faulty file exists with old text, so a failed write can be checked against that
        // text.
        QVERIFY(m_fixture->put(faulty, u"class Row {}\n"_s));
        m_service->writeScript(u"page-edit/tasks.json"_s,
            editAnswer(u"Rows."_s,
                Json::array({ file(kCard, u"class TaskCard {}\n"_s),
                    file(faulty, u"class Row { final id = 1; }\n"_s) })));
        WorkspaceController& workspace = m_fixture->workspace;
        QVERIFY(Test::await(workspace.editPage(u"tasks"_s, u"Rows"_s)));
        // The project file's bytes are captured to show that a failed apply does not save the
        // project.
        const QByteArray project = Test::readText(workspace.project().projectFile()).toUtf8();

        // The fault is switched on only around this apply and switched off again, so the second
        // apply can succeed.
        qputenv("VELMORA_IO_FAULT", "write");
        Test::await(workspace.applyPendingEdit());
        qunsetenv("VELMORA_IO_FAULT");
        QVERIFY(workspace.pendingEdit());
        QCOMPARE(m_fixture->file(faulty), u"class Row {}\n"_s); // the atomic writer left the old text
        QVERIFY(m_fixture->toasts.last().startsWith(u"error: Applying the AI edit | "_s));
        QCOMPARE(Test::readText(workspace.project().projectFile()).toUtf8(), project);

        // The first file landed before the disk filled up; accepting again finishes the job.
        Test::await(workspace.applyPendingEdit());
        // With the fault gone, both files hold the proposed text and the toast counts 2.
        QCOMPARE(m_fixture->file(faulty), u"class Row { final id = 1; }\n"_s);
        QCOMPARE(m_fixture->file(kCard), u"class TaskCard {}\n"_s);
        QCOMPARE(m_fixture->toasts.last(), u"success: Applied 2 files"_s);
    }

    void reviseAsksAgainWithBothInstructions_data()
    {
        // first is the edit's earlier instruction and sent is the prompt expected after revising.
        // With a first instruction, the new text is joined to it with the rejection sentence; with
        // an empty first instruction (the build-fix row), only the trimmed new text is sent.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("sent");
        QTest::newRow("an instruction")
            << u"Sort the tasks"_s
            << u"Sort the tasks\n\nA first attempt was rejected. Do it this way instead: by due date"_s;
        QTest::newRow("a build fix") << QString() << u"by due date"_s;
    }
    void reviseAsksAgainWithBothInstructions()
    {
        QFETCH(QString, first);
        QFETCH(QString, sent);
        m_service->writeScript(u"page-edit/tasks.json"_s,
            editAnswer(u"Sorted."_s, Json::array({ file(kCard, u"class TaskCard {}\n"_s) })));
        WorkspaceController& workspace = m_fixture->workspace;
        // The edit is built by hand and installed with setPendingEdit, so no service call is
        // needed to have something to revise.
        PendingEdit edit;
        edit.id = u"tasks"_s;
        edit.instruction = first;
        FileChange change;
        change.path = kCard;
        change.after = u"x"_s;
        edit.changes = { change };
        workspace.review().setPendingEdit(edit);
        const quint64 serial = workspace.pendingEdit()->serial;
        Test::await(workspace.reviseEdit(u"   "_s)); // blank: nothing
        // An unchanged serial shows that the blank revision left the edit alone.
        QCOMPARE(workspace.pendingEdit()->serial, serial);
        // The surrounding spaces are trimmed, so "by due date" is what gets joined.
        Test::await(workspace.reviseEdit(u" by due date "_s));
        // The revised prompt is recorded in the project's prompts and becomes the new edit's
        // instruction.
        QCOMPARE(workspace.project().prompts.last().prompt, sent);
        QCOMPARE(workspace.pendingEdit()->instruction, sent);
        // The service log confirms that the revision went to the page-edit endpoint.
        QVERIFY(m_service->log().contains(u"POST /v1/ai/page-edit 200"_s));
    }

    void anAppChangeAddsAPageAndEditsTwo()
    {
        // The plan adds reports, which lists a known table and an unknown table, and again, whose
        // route /tasks is already used. It edits dashboard, tasks and a page named ghost that does
        // not exist.
        m_service->writeScript(u"app-change.json"_s,
            Json { { "data",
                { { "summary", "" }, { "schema", "" },
                    { "addPages",
                        { Json { { "id", "reports" }, { "title", "Reports" }, { "route", "/reports" },
                              { "purpose", "Totals per week." }, { "tables", { "tasks", "ghost_table" } } },
                            Json { { "id", "again" }, { "title", "Again" }, { "route", "/tasks" } } } },
                    { "editPages",
                        { Json { { "id", "dashboard" }, { "instruction", "Link to the reports." } },
                            Json { { "id", "tasks" }, { "instruction", "Link to the reports." } },
                            Json { { "id", "ghost" }, { "instruction", "Nobody." } } } } } } });
        m_service->writeScript(u"page-edit/tasks.json"_s,
            editAnswer(u"A link."_s, Json::array({ file(kCard, u"class TaskCard {}\n"_s) })));
        m_service->writeScript(u"page-edit/dashboard.json"_s,
            editAnswer(u"A tile."_s,
                Json::array({ file(u"api/src/routes/dashboard.js"_s, u"// with reports\n"_s) })));
        WorkspaceController& workspace = m_fixture->workspace;

        Test::await(workspace.askApp(u" Add weekly reports "_s));
        QVERIFY(workspace.appChange());
        QCOMPARE(workspace.appChange()->steps.size(), 4); // two pages to add, two known pages to edit
        QCOMPARE(workspace.messages().last().text,
            u"Here is what would change. Untick anything you do not want."_s);

        Test::await(workspace.carryOutAppChange());

        QVERIFY(!workspace.appChange());
        const PageSpec* reports = workspace.project().pageById(u"reports"_s);
        QVERIFY(reports);
        QCOMPARE(reports->status, PageStatus::generated);
        // The unknown table is dropped from the added page's tables.
        QCOMPARE(reports->tables, QStringList { u"tasks"_s });
        QVERIFY(!workspace.project().pageById(u"again"_s)); // its route is taken
        QVERIFY(workspace.pendingEdit());
        const PendingEdit& edit = *workspace.pendingEdit();
        QVERIFY(edit.appWide);
        QCOMPARE(edit.id, u"tasks"_s); // the first page in plan order with changes
        QCOMPARE(edit.changes.size(), 2);
        // The explanation joins the two page summaries with a blank line.
        QCOMPARE(edit.explanation.split(u"\n\n"_s).size(), 2);
        QCOMPARE(workspace.selectedPageId(), std::optional(u"tasks"_s));
        QCOMPARE(m_fixture->file(u"api/src/routes/dashboard.js"_s), u"// dashboard\n"_s); // until accepted
        QVERIFY(m_fixture->exists(reports->entryFile()));
        // The busy label counted progress across the two page edits.
        QVERIFY(m_fixture->busyLabels.contains(u"Changing 2 pages (2 of 2 done)"_s));
        // When the change is carried out, no run is left open.
        QCOMPARE(workspace.run(), nullptr);
    }

    void anAppChangeWaitsForItsSchema()
    {
        m_service->writeScript(u"app-change.json"_s,
            Json { { "data",
                { { "summary", "A new table." }, { "schema", "CREATE TABLE notes (id INT);" },
                    { "addPages", Json::array() }, { "editPages", Json::array() } } } });
        WorkspaceController& workspace = m_fixture->workspace;
        Test::await(workspace.askApp(u"Notes"_s));
        QVERIFY(workspace.appChange());

        // The first carry-out stops at the database step: it switches to the schema view, marks
        // the schema as asked and fills the SQL draft.
        Test::await(workspace.carryOutAppChange());
        QCOMPARE(workspace.view(), WorkspaceView::schema);
        QVERIFY(workspace.appChange()->schemaAsked);
        QVERIFY(!workspace.sqlDraft().isEmpty());

        // A second carry-out is refused while the SQL has not been applied.
        Test::await(workspace.carryOutAppChange());
        QCOMPARE(
            m_fixture->toasts.last(), u"info: Apply the SQL on Data first, or untick the database step."_s);

        // Unticking step 0, the database step, lets the next carry-out finish and clears the app
        // change.
        workspace.review().setAppChangeStepTicked(0, false);
        Test::await(workspace.carryOutAppChange());
        QVERIFY(!workspace.appChange());
    }

    void moreIdeasKeepTheEarlierOnes()
    {
        // Builds a suggestion answer in which each title's instruction is "Add " plus that title.
        const auto ideas = [](std::initializer_list<const char*> titles) {
            Json list = Json::array();
            for (const char* title : titles)
                list.push_back(Json { { "title", title }, { "instruction", std::string("Add ") + title } });
            return Json { { "data", { { "summary", "" }, { "suggestions", list } } } };
        };
        WorkspaceController& workspace = m_fixture->workspace;
        // The first batch lists Filters twice.
        m_service->writeScript(u"page-suggest/tasks.json"_s, ideas({ "Filters", "Export", "Filters" }));
        Test::await(workspace.suggestFeatures(u"tasks"_s, false));
        m_service->writeScript(u"page-suggest/tasks.json"_s, ideas({ "Export", "Labels" }));
        // With more set to true, the earlier ideas are kept and only unseen titles are appended,
        // giving Filters, Export, Labels.
        Test::await(workspace.suggestFeatures(u"tasks"_s, true));
        QStringList titles;
        for (const PageSuggestion& idea : workspace.suggestions().value(u"tasks"_s))
            titles << idea.title;
        QCOMPARE(titles, (QStringList { u"Filters"_s, u"Export"_s, u"Labels"_s }));
        QCOMPARE(workspace.ideasFor(), std::nullopt);

        m_service->writeScript(u"page-edit/tasks.json"_s,
            editAnswer(u"Labels."_s, Json::array({ file(kCard, u"class TaskCard {}\n"_s) })));
        // Suggestions are applied by serial; the last one is Labels.
        const quint64 labels = workspace.suggestions().value(u"tasks"_s).last().serial;
        Test::await(workspace.applySuggestion(u"tasks"_s, labels));
        // The applied idea is removed, so 3 ideas become 2.
        QCOMPARE(workspace.suggestions().value(u"tasks"_s).size(), 2);
        QCOMPARE(workspace.pendingEdit()->instruction, u"Add Labels"_s);
    }

    void signInChoicesAreKeptOrProposed()
    {
        WorkspaceController& workspace = m_fixture->workspace;
        // No sign-in screens written yet: the choices are kept for when they are.
        Test::await(workspace.changeSignInLayout(SignInLayout::split));
        QCOMPARE(workspace.project().signInLayout, std::optional(SignInLayout::split));
        AuthOptions options;
        options.forgotPassword = true;
        Test::await(workspace.changeAuthOptions(options));
        QCOMPARE(workspace.project().authOptions, options);
        // The two saves leave these two file calls, in this order.
        QCOMPARE(m_fixture->files->calls, (QStringList { u"writeAuthFiles"_s, u"rewriteRouter"_s }));
        QCOMPARE(m_fixture->toasts,
            (QStringList {
                u"success: Sign-in layout saved. It is built when the sign-in screens are written."_s,
                u"success: Authentication options saved"_s }));

        // Written sign-in screens get the layout as an edit, kept once it is accepted.
        workspace.project().signIn = PageSpec::signIn(PageStatus::generated);
        QVERIFY(m_fixture->put(u"app/lib/features/auth/auth_page.dart"_s, u"class AuthPage {}\n"_s));
        m_service->writeScript(u"page-edit/auth.json"_s,
            editAnswer(u"Split."_s,
                Json::array({ file(u"app/lib/features/auth/auth_page.dart"_s,
                    u"class AuthPage { final split = true; }\n"_s) })));
        Test::await(workspace.changeSignInLayout(SignInLayout::hero));
        // With written screens, the layout becomes an edit: the project keeps split while the edit
        // carries hero.
        QCOMPARE(workspace.project().signInLayout, std::optional(SignInLayout::split));
        QVERIFY(workspace.pendingEdit());
        QCOMPARE(workspace.pendingEdit()->signInLayout, std::optional(SignInLayout::hero));
        QCOMPARE(workspace.project().prompts.last().prompt,
            WorkspaceController::signInLayoutInstruction(SignInLayout::hero));
        Test::await(workspace.applyPendingEdit());
        // Accepting the edit stores hero on the project and writes the proposed auth page.
        QCOMPARE(workspace.project().signInLayout, std::optional(SignInLayout::hero));
        QCOMPARE(m_fixture->file(u"app/lib/features/auth/auth_page.dart"_s),
            u"class AuthPage { final split = true; }\n"_s);
    }

    void instructionsSayWhatChanges()
    {
        PageSpec page;
        page.paging = ListPaging::loadMore;
        page.listFeatures = { ListFeature::pullToRefresh, ListFeature::sort };
        // The same paging and features produce no instruction.
        QCOMPARE(
            WorkspaceController::listFeaturesInstruction(page, { ListPaging::loadMore, page.listFeatures }),
            std::nullopt);
        // Going from loadMore to pages, adding filters and dropping sort yields one line per
        // difference; pullToRefresh stays and is not mentioned.
        QCOMPARE(*WorkspaceController::listFeaturesInstruction(
                     page, { ListPaging::pages, { ListFeature::pullToRefresh, ListFeature::filters } }),
            u"Change the list features of this list page as below, following the list feature notes in the "
            u"page "
            "description. Build the list from PagedList and the other parts of package:app/core/lists.dart "
            "if it "
            "does not use them yet, and change the API route where a feature needs it. Keep everything else "
            "the "
            "page does.\n"
            "- Paging: switch from Load more to Pages. Numbered pages with previous and next buttons.\n"
            "- Add Filters: Narrow the list down by its fields.\n"
            "- Remove Sort."_s);

        AuthOptions old;
        AuthOptions now;
        now.loginWith = { LoginWith::email, LoginWith::username };
        now.forgotPassword = true;
        // The default options are compared with email or username sign-in plus forgot password.
        // The "(was: email)" text shows what the default sign-in is.
        QCOMPARE(WorkspaceController::authOptionsInstruction(old, now),
            u"Change the authentication screens and their API to the AUTHENTICATION OPTIONS given with this "
            u"page, "
            "following them exactly. Keep the layout, the look, the wording and everything else the flow "
            "does.\n"
            "- Sign-in: people now sign in with their email or username (was: email). Registration asks for "
            "what "
            "the options list under \"registration asks for\".\n"
            "- Add Forgot password."_s);
        // Only the start of the layout instruction is checked.
        QVERIFY(WorkspaceController::signInLayoutInstruction(SignInLayout::split)
                    .startsWith(u"Rebuild the sign-in screens in the Split screen layout, following"_s));
    }

private:
    // The fixture is rebuilt in init for each test and reset in cleanup.
    std::unique_ptr<Test::ServiceWorkspace> m_fixture;
};

// The tests run under a non-GUI application object.
QTEST_GUILESS_MAIN(WorkspaceEditsTest)
#include "tst_workspace_edits.moc"
