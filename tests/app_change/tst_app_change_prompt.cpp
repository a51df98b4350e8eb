// The app-change prompt on a workspace that asks the local service: what the main button says
// and allows, what each step's row says, ticking steps, sending a request, discarding and
// starting with the database.

#include "core/registry.h"
#include "pages/workspace/app_change_prompt.h"
#include "workspace_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AppChangeStep)

namespace {

// Builds a database step whose detail is a fixed CREATE TABLE statement. The row test expects this
// same text back as the row's detail. Because ticked defaults to true, the step starts selected
// unless a row asks otherwise.
AppChangeStep schemaStep(bool ticked = true)
{
    AppChangeStep step;
    step.kind = AppChangeKind::schema;
    step.detail = u"CREATE TABLE reports (id INT);"_s;
    step.ticked = ticked;
    return step;
}

// Builds an add-page step whose route is "/" plus the id, so "reports" gives "/reports", and whose
// detail copies the page purpose. The row test expects the route, followed by any roles, in the
// row's meta, for example "/payroll · only admin, staff".
AppChangeStep addStep(const QString& id, const QString& title, QStringList roles = {}, bool ticked = true)
{
    PageSpec page;
    page.id = id;
    page.title = title;
    page.route = u"/"_s + id;
    page.purpose = u"Totals per week."_s;
    page.roles = std::move(roles);
    AppChangeStep step;
    step.kind = AppChangeKind::addPage;
    step.page = page;
    step.target = id;
    step.detail = page.purpose;
    step.ticked = ticked;
    return step;
}

// Builds an edit step that targets a page id, which may or may not exist. The row title is
// expected to use the page's title when the id is known ("Change Tasks") and the bare id otherwise
// ("Change ghost").
AppChangeStep editStep(const QString& target, bool ticked = true)
{
    AppChangeStep step;
    step.kind = AppChangeKind::editPage;
    step.target = target;
    step.detail = u"Link to the reports."_s;
    step.ticked = ticked;
    return step;
}

// Scripted answer for the app-change route: one page to add ("reports") and one edit of "tasks".
// An empty schema yields exactly two page rows, while a non-empty schema is expected to put a
// database step in front of them.
Json appChangeAnswer(const QString& schema)
{
    return Json { { "data",
        { { "summary", "" }, { "schema", schema.toStdString() },
            { "addPages",
                { Json { { "id", "reports" }, { "title", "Reports" }, { "route", "/reports" },
                    { "purpose", "Totals per week." } } } },
            { "editPages", { Json { { "id", "tasks" }, { "instruction", "Link to the reports." } } } } } } };
}

// Counts only successful app-change requests in the shared service log. Because the log keeps
// growing across tests, callers compare this count against the baseline taken in init rather than
// against zero.
int appChangeRequests(Test::LocalService& service)
{
    return int(service.log().count(u"POST /v1/ai/app-change 200"_s));
}

} // namespace

// Each test gets a fresh project with the pages "tasks" and "dashboard", a workspace wired to the
// local service, and a shown prompt built on that workspace. The service itself is started once
// for the whole class.
class AppChangePromptTest : public Test::ServiceTestCase {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(startService(), qPrintable(m_service->errorString())); }
    void init()
    {
        startTest();
        VelmoraProject project = Test::writtenProject(m_dir->path(), { u"tasks"_s, u"dashboard"_s });
        m_fixture = std::make_unique<Test::ServiceWorkspace>(*m_service, m_token, project);
        // Baseline for appChangeRequests, taken before the test acts, so a test can later check
        // for exactly one new request.
        m_requestsBefore = appChangeRequests(*m_service);
        m_prompt = std::make_unique<AppChangePrompt>(m_fixture->workspace);
        m_prompt->resize(820, 700);
        // The prompt must be shown for the isVisible-based checks, such as a row's check box
        // becoming visible, to hold.
        m_prompt->show();
    }
    void cleanup()
    {
        // The prompt is dropped before the fixture because the prompt was constructed on the
        // fixture's workspace.
        m_prompt.reset();
        m_fixture.reset();
        endTest();
    }

    // Each row sets the change's flags and whether something runs, then states the main button's
    // label, whether it is enabled, and whether the prompt shows it is waiting.
    void mainButtonFollowsTheChange_data()
    {
        QTest::addColumn<QList<AppChangeStep>>("steps");
        QTest::addColumn<bool>("schemaAsked");
        QTest::addColumn<bool>("schemaApplied");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("waiting");

        const QList<AppChangeStep> withSchema { schemaStep(), addStep(u"reports"_s, u"Reports"_s) };
        // A ticked database step that has not been asked for yet turns the main button into "Start
        // with the database".
        QTest::newRow("database first")
            << withSchema << false << false << false << u"Start with the database"_s << true << false;
        // Unticking the database step drops that first stage, so the button reads "Carry out" at
        // once.
        QTest::newRow("database step unticked")
            << QList { schemaStep(false), addStep(u"reports"_s, u"Reports"_s) } << false << false << false
            << u"Carry out"_s << true << false;
        // Once the SQL has been asked for but not yet applied, the button reads "Carry out" but
        // stays disabled while the prompt shows it is waiting.
        QTest::newRow("waiting for the SQL")
            << withSchema << true << false << false << u"Carry out"_s << false << true;
        QTest::newRow("SQL applied") << withSchema << true << true << false << u"Continue"_s << true << false;
        QTest::newRow("pages only") << QList { editStep(u"tasks"_s) } << false << false << false
                                    << u"Carry out"_s << true << false;
        // With every step unticked there is nothing to carry out, so the button is disabled even
        // though nothing runs.
        QTest::newRow("nothing ticked")
            << QList { addStep(u"reports"_s, u"Reports"_s, {}, false), editStep(u"tasks"_s, false) } << false
            << false << false << u"Carry out"_s << false << false;
        // A running task disables the button even though a ticked step remains.
        QTest::newRow("something runs")
            << QList { editStep(u"tasks"_s) } << false << false << true << u"Carry out"_s << false << false;
    }
    void mainButtonFollowsTheChange()
    {
        QFETCH(QList<AppChangeStep>, steps);
        QFETCH(bool, schemaAsked);
        QFETCH(bool, schemaApplied);
        QFETCH(bool, busy);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        QFETCH(bool, waiting);

        WorkspaceController& workspace = m_fixture->workspace;
        AppChange change;
        change.instruction = u"Add weekly reports"_s;
        change.steps = steps;
        change.schemaAsked = schemaAsked;
        change.schemaApplied = schemaApplied;
        // The change goes in through the review state. The prompt picks it up later, which is why
        // the next check polls with QTRY.
        workspace.review().setAppChange(change);
        if (busy)
            workspace.setBusy(u"Writing Tasks"_s);

        QTRY_VERIFY(m_prompt->showsProposal());
        QCOMPARE(m_prompt->mainButton()->text(), label);
        QCOMPARE(m_prompt->mainButton()->isEnabled(), enabled);
        QCOMPARE(m_prompt->showsWaiting(), waiting);
        // A running task locks the discard button, the text field and the ask button together.
        QCOMPARE(m_prompt->discardButton()->isEnabled(), !busy);
        QCOMPARE(m_prompt->field()->isEnabled(), !busy);
        QCOMPARE(m_prompt->askButton()->isEnabled(), !busy);
        // Nothing can be unticked while something runs, nor the database step once its SQL is in.
        const QList<AppChangeStepRow*> rows = m_prompt->stepRows();
        QCOMPARE(rows.size(), steps.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Only a database step whose SQL has already been applied is locked. Its check box
            // stays disabled even when nothing runs.
            const bool applied = steps[i].kind == AppChangeKind::schema && schemaApplied;
            QCOMPARE(rows[i]->checkBox()->isEnabled(), !busy && !applied);
            QCOMPARE(rows[i]->checkBox()->isChecked(), steps[i].ticked);
        }
    }

    // Meta is expected to stay empty for database and edit steps. Only add-page steps show a
    // route.
    void stepRowsSayWhatEachStepDoes_data()
    {
        QTest::addColumn<AppChangeStep>("step");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("meta");
        QTest::addColumn<QString>("detail");

        QTest::newRow("database") << schemaStep() << u"Change the database"_s << QString()
                                  << u"CREATE TABLE reports (id INT);"_s;
        QTest::newRow("new page") << addStep(u"reports"_s, u"Reports"_s) << u"New page: Reports"_s
                                  << u"/reports"_s << u"Totals per week."_s;
        QTest::newRow("new page with roles")
            << addStep(u"payroll"_s, u"Payroll"_s, { u"admin"_s, u"staff"_s }) << u"New page: Payroll"_s
            << u"/payroll · only admin, staff"_s << u"Totals per week."_s;
        QTest::newRow("known page") << editStep(u"tasks"_s) << u"Change Tasks"_s << QString()
                                    << u"Link to the reports."_s;
        QTest::newRow("unknown page")
            << editStep(u"ghost"_s) << u"Change ghost"_s << QString() << u"Link to the reports."_s;
    }
    void stepRowsSayWhatEachStepDoes()
    {
        QFETCH(AppChangeStep, step);
        QFETCH(QString, title);
        QFETCH(QString, meta);
        QFETCH(QString, detail);

        AppChange change;
        change.steps = { step };
        m_fixture->workspace.review().setAppChange(change);
        // The rows are rebuilt after the change is set, so the test waits until exactly one row
        // exists.
        QTRY_COMPARE(m_prompt->stepRows().size(), 1);
        AppChangeStepRow* row = m_prompt->stepRows().front();
        QCOMPARE(row->title(), title);
        QCOMPARE(row->meta(), meta);
        QCOMPARE(row->detail(), detail);
        // The detail label also carries the full detail text as its tooltip.
        QCOMPARE(row->findChild<QLabel*>(u"appChangeStepDetail"_s)->toolTip(), detail);
    }

    // Clicking a check box writes the tick straight into the workspace's app change, so there is
    // no separate apply step to test.
    void tickingAStepChangesIt()
    {
        WorkspaceController& workspace = m_fixture->workspace;
        AppChange change;
        change.steps = { addStep(u"reports"_s, u"Reports"_s), editStep(u"tasks"_s) };
        workspace.review().setAppChange(change);
        QTRY_COMPARE(m_prompt->stepRows().size(), 2);
        const QList<AppChangeStepRow*> rows = m_prompt->stepRows();
        QTRY_VERIFY(rows[1]->checkBox()->isVisible()); // new rows show on the next turn

        QTest::mouseClick(rows[1]->checkBox(), Qt::LeftButton);
        // Unticking the second step leaves the first one ticked.
        QCOMPARE(workspace.appChange()->steps[1].ticked, false);
        QCOMPARE(workspace.appChange()->steps[0].ticked, true);
        QTest::mouseClick(rows[0]->checkBox(), Qt::LeftButton);
        QCOMPARE(workspace.appChange()->steps[0].ticked, false);
        QTRY_VERIFY(!m_prompt->mainButton()->isEnabled()); // nothing left to carry out

        QTest::mouseClick(rows[1]->checkBox(), Qt::LeftButton);
        QCOMPARE(workspace.appChange()->steps[1].ticked, true);
        QTRY_VERIFY(m_prompt->mainButton()->isEnabled());
        QCOMPARE(m_prompt->stepRows(), rows); // the rows were updated in place
    }

    // Leading and trailing whitespace is trimmed before sending. Blank text, or any text while
    // something runs, sends nothing.
    void sendingAsksTheService_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("withKeys"); // Ctrl + Enter rather than "Ask AI"
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("sent"); // empty: nothing goes out

        // The text "  Add weekly reports \n" is expected to go out as "Add weekly reports".
        QTest::newRow("button") << u"  Add weekly reports \n"_s << false << false << u"Add weekly reports"_s;
        QTest::newRow("ctrl+enter") << u"Add weekly reports"_s << true << false << u"Add weekly reports"_s;
        QTest::newRow("blank") << u"  \n  "_s << false << false << QString();
        QTest::newRow("blank with keys") << u" "_s << true << false << QString();
        QTest::newRow("something runs") << u"Add weekly reports"_s << false << true << QString();
    }
    void sendingAsksTheService()
    {
        QFETCH(QString, typed);
        QFETCH(bool, withKeys);
        QFETCH(bool, busy);
        QFETCH(QString, sent);

        // An empty schema in the scripted answer means the reply holds only the two page steps
        // checked below.
        m_service->writeScript(u"app-change.json"_s, appChangeAnswer(QString()));
        WorkspaceController& workspace = m_fixture->workspace;
        AppChangeField* field = m_prompt->field();
        field->setPlainText(typed);
        // The text is typed before the workspace is marked busy, so the refusal comes from the
        // busy state and not from an empty field.
        if (busy)
            workspace.setBusy(u"Writing Tasks"_s);

        if (withKeys) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        } else {
            // The button is disabled while something runs; sending is refused all the same.
            if (busy)
                m_prompt->send();
            else
                QTest::mouseClick(m_prompt->askButton(), Qt::LeftButton);
        }

        // An empty expected value marks a refused send.
        if (sent.isEmpty()) {
            // askApp says the request before it waits for anything: nothing was asked.
            QCOMPARE(field->toPlainText(), typed);
            // A refused send adds no message to the conversation and leaves no app change in
            // place.
            QVERIFY(workspace.messages().isEmpty());
            QVERIFY(!workspace.appChange());
            return;
        }
        // An accepted send clears the field at once, before the answer arrives.
        QCOMPARE(field->toPlainText(), QString());
        QTRY_VERIFY(workspace.appChange());
        QTRY_VERIFY(!workspace.isBusy());
        // Exactly one new app-change request reached the service.
        QCOMPARE(appChangeRequests(*m_service), m_requestsBefore + 1);
        // The trimmed text is recorded both as the project's latest prompt and as the change's
        // instruction.
        QCOMPARE(workspace.project().prompts.last().prompt, sent);
        QCOMPARE(workspace.appChange()->instruction, sent);
        // The two steps the service answered, and the last two messages of the conversation.
        QTRY_COMPARE(m_prompt->stepRows().size(), 2);
        QCOMPARE(m_prompt->stepRows()[0]->title(), u"New page: Reports"_s);
        QCOMPARE(m_prompt->stepRows()[1]->title(), u"Change Tasks"_s);
        QCOMPARE(m_prompt->shownMessages(),
            (QStringList { sent, u"Here is what would change. Untick anything you do not want."_s }));
        // No database step came back, so the button goes straight to "Carry out".
        QCOMPARE(m_prompt->mainButton()->text(), u"Carry out"_s);
    }

    // Only messages of the app conversation count. Here the app messages, in order, are "Add
    // reports", "Nothing needs to change." and "Add a calendar"; the last two are shown, and the
    // page message is ignored.
    void showsTheLastTwoMessagesAndTheSpinner()
    {
        WorkspaceController& workspace = m_fixture->workspace;
        workspace._say(ConversationId::app(), u"Add reports"_s, true);
        workspace._say(ConversationId::page(u"tasks"_s), u"Not this one"_s, true);
        workspace._say(ConversationId::app(), u"Nothing needs to change."_s);
        workspace._say(ConversationId::app(), u"Add a calendar"_s, true);
        QTRY_COMPARE(
            m_prompt->shownMessages(), (QStringList { u"Nothing needs to change."_s, u"Add a calendar"_s }));
        QVERIFY(!m_prompt->showsSpinner());

        // A busy text with no tracked run shows the spinner, labelled with that same text.
        workspace.setBusy(u"Working out the change"_s);
        QTRY_VERIFY(m_prompt->showsSpinner());
        QCOMPARE(m_prompt->findChild<QLabel*>(u"appChangeRunning"_s)->text(), u"Working out the change"_s);
        // A tracked run shows its own progress instead.
        workspace.setRun(std::make_shared<BuildRun>(
            u"Changing Task Board"_s, QList { RunStep::pages }, []() -> QCoro::Task<> { co_return; }));
        // Once a run is set, the spinner is hidden even though the busy text is still set.
        QTRY_VERIFY(!m_prompt->showsSpinner());
        workspace.setRun(nullptr);
        workspace.setBusy(QString());
        // With neither a run nor a busy text, the spinner stays hidden.
        QTRY_VERIFY(!m_prompt->showsSpinner());
    }

    // Discarding clears the proposal, but half-typed text in the field survives.
    void discardClearsTheProposal()
    {
        WorkspaceController& workspace = m_fixture->workspace;
        AppChange change;
        change.steps = { editStep(u"tasks"_s) };
        workspace.review().setAppChange(change);
        m_prompt->field()->setPlainText(u"half typed"_s);
        QTRY_VERIFY(m_prompt->showsProposal());

        QTest::mouseClick(m_prompt->discardButton(), Qt::LeftButton);

        // The discard takes effect synchronously on the workspace; only the prompt's redraw needs
        // polling.
        QVERIFY(!workspace.appChange());
        QTRY_VERIFY(!m_prompt->showsProposal());
        QVERIFY(m_prompt->stepRows().isEmpty());
        QCOMPARE(m_prompt->field()->toPlainText(), u"half typed"_s); // kept across refreshes
    }

    void theDatabaseComesFirst()
    {
        // A non-empty schema in the answer makes the proposal start with a database step.
        m_service->writeScript(u"app-change.json"_s, appChangeAnswer(u"CREATE TABLE reports (id INT);"_s));
        WorkspaceController& workspace = m_fixture->workspace;
        // Starting on the plan makes the later switch to the schema view observable.
        workspace.showPlan();
        Test::await(workspace.askApp(u"Reports with their own table"_s));
        QTRY_COMPARE(m_prompt->mainButton()->text(), u"Start with the database"_s);
        QCOMPARE(m_prompt->stepRows().front()->title(), u"Change the database"_s);

        // Pressing "Start with the database" sends a request to the schema route rather than
        // carrying out the pages.
        QTest::mouseClick(m_prompt->mainButton(), Qt::LeftButton);

        // The SQL is asked for on Data; the prompt waits for it to be applied.
        QTRY_VERIFY(!workspace.isBusy());
        QVERIFY(workspace.appChange()->schemaAsked);
        // The SQL draft is filled in and the view moves to the schema stage.
        QVERIFY(!workspace.sqlDraft().isEmpty());
        QCOMPARE(workspace.view(), WorkspaceView::schema);
        QTRY_VERIFY(m_prompt->showsWaiting());
        QCOMPARE(m_prompt->mainButton()->text(), u"Carry out"_s);
        QVERIFY(!m_prompt->mainButton()->isEnabled());
        QVERIFY(m_service->log().contains(u"POST /v1/ai/schema 200"_s));

        // Returning to the plan and pressing the go-to-Data button brings the schema view back.
        workspace.showPlan();
        QTest::mouseClick(m_prompt->goToDataButton(), Qt::LeftButton);
        QCOMPARE(workspace.view(), WorkspaceView::schema);

        // Unticking the database step leaves the pages to carry out.
        QTest::mouseClick(m_prompt->stepRows().front()->checkBox(), Qt::LeftButton);
        // Unticking the database step ends the wait, and the page steps can be carried out
        // straight away.
        QTRY_VERIFY(!m_prompt->showsWaiting());
        QVERIFY(m_prompt->mainButton()->isEnabled());
    }

private:
    std::unique_ptr<Test::ServiceWorkspace> m_fixture;
    std::unique_ptr<AppChangePrompt> m_prompt;
    int m_requestsBefore = 0;
};

QTEST_MAIN(AppChangePromptTest)
#include "tst_app_change_prompt.moc"
