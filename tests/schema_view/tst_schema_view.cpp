/*
 * Tests the workspace's schema page and the seed selection behind it. Each test builds a Fixture:
 * a WorkspaceController on a temporary project whose AI calls fail at once and which records every
 * busy label it shows, so a test can tell which job a click started even after that job has ended.
 * A SchemaView is then built on that workspace and driven through its accessors and named child
 * widgets, and the tests check the main area, the visible panels, the editor's text and version,
 * and which actions are enabled. SeedSelection is tested on its own for the rules by which ticking
 * one table ticks or unticks the tables linked to it, and again through the seed dialog. Tests
 * that need a real MySQL or PostgreSQL server work in a scratch database.
 */
#include "config/built_in_settings.h"
#include "controllers/workspace_controller.h"
#include "db_test_support.h"
#include "editors/code_editor.h"
#include "pages/workspace/schema_view.h"
#include "pages/workspace/seed_dialog.h"
#include "pages/workspace/sql_editor_panel.h"
#include "test_support.h"
#include "widgets/app_dialog.h"
#include "widgets/studio/growing_text_field.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// A column that is not a key and is not nullable unless asked.
ColumnInfo plainColumn(const QString& name, const QString& type, bool nullable = false)
{
    ColumnInfo column;
    column.name = name;
    column.type = type;
    column.nullable = nullable;
    return column;
}

// An auto-increment int primary key named id, which every test table has.
ColumnInfo keyColumn()
{
    ColumnInfo id = plainColumn(u"id"_s, u"int"_s);
    id.primaryKey = true;
    id.autoIncrement = true;
    return id;
}

/// A column linking to `table`: required unless nullable or defaulted.
ColumnInfo linkColumn(
    const QString& name, const QString& table, bool nullable = false, bool hasDefault = false)
{
    // The link always targets the id column of the table given. As seedWalks shows, only a link
    // that is neither nullable nor defaulted makes the target a table this one needs.
    ColumnInfo column = plainColumn(name, u"int"_s, nullable);
    column.hasDefault = hasDefault;
    column.references = ColumnRef { table, u"id"_s };
    return column;
}

// Two tables where orders needs customers through a required customer_id link; customers has the
// email column that the ready text names as the sign-in column.
QList<TableInfo> shopTables()
{
    return {
        TableInfo { u"customers"_s, { keyColumn(), plainColumn(u"email"_s, u"varchar(255)"_s) } },
        TableInfo { u"orders"_s, { keyColumn(), linkColumn(u"customer_id"_s, u"customers"_s) } },
    };
}

/// A workspace on a project of its own whose AI requests go nowhere (refused at once).
struct Fixture {
    // auth makes customers the sign-in table; scaffolded marks the app as built, which changes
    // what the view offers (see the rows of showsTheStateOfTheSchema).
    explicit Fixture(QList<TableInfo> tables = {}, bool auth = false, bool scaffolded = false)
    {
        VelmoraProject project = VelmoraProject::create(dir.filePath(u"shop"_s));
        project.name = u"Shop"_s;
        project.conceptText = u"A small web shop."_s;
        project.db.database = u"shop"_s;
        project.tables = std::move(tables);
        if (auth) {
            project.auth = AuthInfo {};
            project.auth->table = u"customers"_s;
        }
        project.scaffolded = scaffolded;
        workspace = std::make_unique<WorkspaceController>(project);
        AiClient::Options options;
        options.baseUrl = u"http://127.0.0.1:9"_s;
        // The token is produced at once, without any real sign-in.
        options.token = []() -> QCoro::Task<QString> { co_return u"token"_s; };
        // The delay returns at once, so any wait between attempts adds no time to the tests.
        options.delay = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        workspace->setAiOptions(options);
        // The workspace gets the same delay that returns at once.
        workspace->setDelay(options.delay);
        // Busy may be set and cleared before a QTRY check looks, so each label is recorded as busy
        // turns on; the connection has the workspace as its context, so it ends with the
        // workspace.
        QObject::connect(workspace.get(), &WorkspaceController::busyChanged, workspace.get(), [this] {
            if (workspace->isBusy())
                busyLabels << workspace->busy();
        });
    }

    // Returns only the messages the user sent in the schema conversation, in order, so a test sees
    // exactly what its action asked of the AI.
    QStringList userMessages() const
    {
        QStringList texts;
        for (const AssistantMessage& message : workspace->messages()) {
            if (message.fromUser && message.conversation == ConversationId::schema())
                texts << message.text;
        }
        return texts;
    }

    // Members are destroyed in reverse order, so the workspace goes before the temporary folder it
    // works in, and the stores go last.
    Test::IsolatedStores stores;
    QTemporaryDir dir;
    // Held by pointer because it can only be made once the project exists.
    std::unique_ptr<WorkspaceController> workspace;
    QStringList busyLabels;
};

// A script result whose first four statements succeeded and whose fifth failed with a fixed error,
// which gives the view an apply failure to show, as in "Applied 4 statement(s), then this failed".
ScriptResult failedAfterFour(const QString& statement)
{
    ScriptResult result;
    for (int i = 1; i <= 4; ++i)
        result.results << StatementResult { u"CREATE TABLE t%1 (id INT)"_s.arg(i), std::nullopt };
    result.results << StatementResult { statement, u"Table 'e' already exists"_s };
    return result;
}

// The panels whose visibility is checked, in the order the expected lists name them.
const QStringList kPanels { u"schemaChangeNotice"_s, u"draftPanel"_s, u"signInWarning"_s, u"readyPanel"_s,
    u"applyFailure"_s };

// Ctrl+Enter, the shortcut that sends a prompt or applies the editor's SQL.
void pressCtrlEnter(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Return, Qt::ControlModifier);
}

} // namespace

class SchemaViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheStateOfTheSchema_data();
    void showsTheStateOfTheSchema();
    void editorTextFollowsEachNewDraft();
    void busyDisablesEveryAction();
    void promptAsksTheAiWithTheTrimmedText();
    void emptyStateDesignsTheDatabase();
    void ctrlEnterInTheEditorApplies();
    void applyRunsTheEditedDraft();
    void examplesAppendToTheText_data();
    void examplesAppendToTheText();
    void examplesRunOnTheServer_data();
    void examplesRunOnTheServer();
    void seedWalks_data();
    void seedWalks();
    void seedSubtitles();
    void seedDialogCountsRowsOnce();
    void seedDialogSeedsTheTickedTables();
};

// Each row sets the project's tables, sign-in and scaffold state, and an optional draft, schema
// change and failed apply. It then names the main area, the panels expected to be visible, and one
// label with its expected text (no label when empty).
void SchemaViewTest::showsTheStateOfTheSchema_data()
{
    QTest::addColumn<bool>("tables");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<bool>("scaffolded");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QString>("failedStatement");
    QTest::addColumn<SchemaView::MainArea>("area");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");

    using Area = SchemaView::MainArea;
    const QString oneTable = u"CREATE TABLE a (id INT);"_s;
    // A change of six lines, two more than the notice lists.
    const QStringList sixLines { u"new table a (id)"_s, u"b: added x int"_s, u"c: removed y"_s,
        u"d: z is now int NULL"_s, u"new table e (id)"_s, u"table f was dropped"_s };
    // A statement of 15 lines: the opening line and 14 column lines. The failure text is cut at
    // ten lines: the count line, the error, an empty line, then the first seven lines of the
    // statement, ending at c6.
    QString longStatement = u"CREATE TABLE e ("_s;
    for (int i = 1; i <= 14; ++i)
        longStatement += u"\n  c%1 INT,"_s.arg(i);

    QTest::newRow("no tables, no draft: the empty state")
        << false << false << false << QString() << QStringList() << QString() << Area::emptyState
        << QStringList() << u"draftTitle"_s << u"Proposed change: 0 statements"_s;
    QTest::newRow("a draft without tables opens on SQL")
        << false << false << false << oneTable << QStringList() << QString() << Area::sqlEditor
        << QStringList { u"draftPanel"_s } << u"draftTitle"_s << u"Proposed change: 1 statement"_s;
    // The note and the empty statement after it are not counted, which leaves 2.
    QTest::newRow("a comment-only statement is not counted")
        << false << false << false
        << u"CREATE TABLE a (id INT);\n-- just a note\n;\nCREATE TABLE b (id INT);"_s << QStringList()
        << QString() << Area::sqlEditor << QStringList { u"draftPanel"_s } << u"draftTitle"_s
        << u"Proposed change: 2 statements"_s;
    // With tables present the diagram stays the main area, and the draft summary shows instead of
    // the SQL editor; the summary is empty here.
    QTest::newRow("a draft over tables keeps the diagram")
        << true << true << true << oneTable << QStringList() << QString() << Area::diagram
        << QStringList { u"draftPanel"_s } << u"draftSummary"_s << QString();
    QTest::newRow("tables without a sign-in table")
        << true << false << false << QString() << QStringList() << QString() << Area::diagram
        << QStringList { u"signInWarning"_s } << QString() << QString();
    QTest::newRow("ready to build") << true << true << false << QString() << QStringList() << QString()
                                    << Area::diagram << QStringList { u"readyPanel"_s } << u"readyTitle"_s
                                    << u"Ready to build from 2 tables"_s;
    QTest::newRow("ready names the sign-in column")
        << true << true << false << QString() << QStringList() << QString() << Area::diagram
        << QStringList { u"readyPanel"_s } << u"readyText"_s
        << u"Users sign in with customers.email. Velmora creates the base app and plans the pages, then "
           "writes them all."_s;
    // Scaffolded, with no draft and no change: no panel shows.
    QTest::newRow("a built app has nothing to prompt")
        << true << true << true << QString() << QStringList() << QString() << Area::diagram << QStringList()
        << QString() << QString();
    // Only the first four lines of the change are listed, followed by "… and 2 more".
    QTest::newRow("a change of six lines shows four")
        << true << true << true << QString() << sixLines << QString() << Area::diagram
        << QStringList { u"schemaChangeNotice"_s } << u"schemaChangeBody"_s
        << u"new table a (id)\nb: added x int\nc: removed y\nd: z is now int NULL\n… and 2 more\nThe API "
           u"models "
           "are already regenerated; the pages keep their old code until they are updated."_s;
    QTest::newRow("a change without pages suggests pages")
        << true << true << true << QString() << sixLines << QString() << Area::diagram
        << QStringList { u"schemaChangeNotice"_s } << u"schemaChangeTitle"_s
        << u"The database changed. Add pages for the new tables?"_s;
    // The schema change notice is held back while a draft is shown.
    QTest::newRow("a change waits while a draft is shown")
        << true << true << true << oneTable << sixLines << QString() << Area::diagram
        << QStringList { u"draftPanel"_s } << QString() << QString();
    QTest::newRow("a failed apply keeps the draft")
        << true << true << true << oneTable << QStringList() << u"CREATE TABLE e (id INT)"_s << Area::diagram
        << QStringList { u"draftPanel"_s, u"applyFailure"_s } << u"applyFailureText"_s
        << u"Applied 4 statement(s), then this failed:\nTable 'e' already exists\n\nCREATE TABLE e (id INT)"_s;
    QTest::newRow("the failure shows ten lines at most")
        << true << true << true << QString() << QStringList() << longStatement << Area::diagram
        << QStringList { u"applyFailure"_s } << u"applyFailureText"_s
        << u"Applied 4 statement(s), then this failed:\nTable 'e' already exists\n\nCREATE TABLE e (\n  c1 "
           u"INT,\n  "
           "c2 INT,\n  c3 INT,\n  c4 INT,\n  c5 INT,\n  c6 INT,"_s;
}

void SchemaViewTest::showsTheStateOfTheSchema()
{
    QFETCH(bool, tables);
    QFETCH(bool, auth);
    QFETCH(bool, scaffolded);
    QFETCH(QString, draft);
    QFETCH(QStringList, change);
    QFETCH(QString, failedStatement);
    QFETCH(SchemaView::MainArea, area);
    QFETCH(QStringList, shown);
    QFETCH(QString, label);
    QFETCH(QString, text);

    Fixture fixture(tables ? shopTables() : QList<TableInfo> {}, auth, scaffolded);
    SchemaDraftState& state = fixture.workspace->schemaDraft();
    state.setSqlDraft(draft);
    if (!change.isEmpty())
        state.setSchemaChange(SchemaChange { change, {} });
    if (!failedStatement.isEmpty())
        state.setLastApply(failedAfterFour(failedStatement));
    // Built after the state is set, so the test checks the view's first layout.
    SchemaView view(*fixture.workspace, WorkspaceHooks {});

    QCOMPARE(view.mainArea(), area);
    QStringList visible;
    for (const QString& name : kPanels) {
        auto* panel = view.findChild<QWidget*>(name);
        QVERIFY2(panel, qPrintable(name));
        // The view is never shown, so isVisibleTo tells whether the panel would show along with
        // the view.
        if (panel->isVisibleTo(&view))
            visible << name;
    }
    QCOMPARE(visible, shown);
    if (!label.isEmpty()) {
        auto* shownLabel = view.findChild<QLabel*>(label);
        QVERIFY2(shownLabel, qPrintable(label));
        QCOMPARE(shownLabel->text(), text);
    }
    // The draft's own button to the SQL shows only while the SQL tab is not.
    QCOMPARE(view.viewSqlButton()->isVisibleTo(&view),
        !draft.isEmpty() && area != SchemaView::MainArea::sqlEditor);
}

// The SQL editor holds the text of the newest draft. The user's edits stay until a new draft or a
// discard replaces them, and editorVersion counts only those replacements.
void SchemaViewTest::editorTextFollowsEachNewDraft()
{
    Fixture fixture(shopTables(), true, true);
    const QString first = u"ALTER TABLE customers ADD COLUMN phone VARCHAR(40) NULL;"_s;
    fixture.workspace->schemaDraft().setSqlDraft(first);
    fixture.workspace->schemaDraft().setSqlSummary(u"One\nTwo\nThree\nFour\nFive"_s);
    SchemaView view(*fixture.workspace, WorkspaceHooks {});
    QCOMPARE(view.sqlText(), first);
    QCOMPARE(view.sqlEditor()->text(), first);
    // The summary shows at most four lines, so the fifth is dropped.
    QCOMPARE(view.draftSummary()->text(), u"One\nTwo\nThree\nFour"_s);
    // The version is read before the first replacement under test.
    const int version = view.editorVersion();

    view.viewSqlButton()->click();
    QVERIFY(view.sqlTabSelected());
    // The button hides once the SQL tab is selected.
    QVERIFY(!view.viewSqlButton()->isVisibleTo(&view));

    // The user's edits stay the view's own text until the next draft replaces them.
    CodeEditor* editor = view.sqlEditor()->editor();
    // Puts the cursor at the end of the single line, so the typed text is appended.
    editor->setCursorPosition(0, int(first.size()));
    QTest::keyClicks(editor, u" -- mine"_s);
    QCOMPARE(view.sqlText(), first + u" -- mine"_s);
    // Typing does not count as a replacement.
    QCOMPARE(view.editorVersion(), version);

    const QString second = u"CREATE TABLE notes (id INT);"_s;
    fixture.workspace->schemaDraft().setSqlDraft(second);
    QTRY_COMPARE(view.sqlText(), second);
    QCOMPARE(view.sqlEditor()->text(), second);
    // The new draft replaces the user's edit and moves the version up by one.
    QCOMPARE(view.editorVersion(), version + 1);

    // Discard empties the draft, and the editor with it.
    view.discardButton()->click();
    QVERIFY(fixture.workspace->sqlDraft().isEmpty());
    QTRY_VERIFY(!view.draftPanel()->isVisibleTo(&view));
    QCOMPARE(view.sqlText(), QString());
    // Discarding is a second replacement, so the version is now two above the start.
    QCOMPARE(view.editorVersion(), version + 2);
}

// Checks that while the workspace is busy every action button and the prompt are disabled and the
// busy label shows, and that all of them come back once busy is cleared.
void SchemaViewTest::busyDisablesEveryAction()
{
    Fixture fixture(shopTables(), false, false);
    fixture.workspace->schemaDraft().setSqlDraft(u"CREATE TABLE a (id INT);"_s);
    fixture.workspace->schemaDraft().setLastApply(failedAfterFour(u"CREATE TABLE e (id INT)"_s));
    bool signInOpened = false;
    WorkspaceHooks hooks;
    // The sign-in hook only records that it ran.
    hooks.signIn = [&signInOpened] { signInOpened = true; };
    SchemaView view(*fixture.workspace, hooks);
    QVERIFY(!view.busyLabel()->isVisibleTo(&view));
    QVERIFY(view.signInButton()->isEnabled());
    view.signInButton()->click();
    QVERIFY(signInOpened);

    // The buttons are collected again at each use, since they may show or hide as the state
    // changes.
    const auto actions = [&view] {
        QList<QPushButton*> buttons;
        for (QPushButton* button : view.findChildren<QPushButton*>()) {
            // The examples only edit the text and the diagram's Fit only moves the view: they stay.
            const QString name = button->objectName();
            if (button->isVisibleTo(&view) && name != u"sqlExample"_s && name != u"erDiagramFit"_s)
                buttons << button;
        }
        return buttons;
    };
    // At least eight buttons, so the loops below check a real set and not an empty one.
    QVERIFY(actions().size() >= 8);

    // A non-empty label turns busy on and is also the text the busy label shows.
    fixture.workspace->setBusy(u"Applying SQL to shop"_s);
    QTRY_VERIFY(view.busyLabel()->isVisibleTo(&view));
    QCOMPARE(view.busyLabel()->text(), u"Applying SQL to shop"_s);
    QVERIFY(!view.promptField()->isEnabled());
    for (QPushButton* button : actions())
        QVERIFY2(!button->isEnabled(), qPrintable(button->text()));

    // A prompt typed before the busy label came is kept, not sent.
    view.promptField()->setPlainText(u"Add a phone column"_s);
    // sendPrompt while busy keeps the text and sends nothing.
    view.sendPrompt();
    QCOMPARE(view.promptField()->toPlainText(), u"Add a phone column"_s);
    QVERIFY(fixture.userMessages().isEmpty());

    // An empty label turns busy off.
    fixture.workspace->setBusy(QString());
    QTRY_VERIFY(!view.busyLabel()->isVisibleTo(&view));
    for (QPushButton* button : actions())
        QVERIFY2(button->isEnabled(), qPrintable(button->text()));
}

// Checks that Ctrl+Enter in the prompt sends the trimmed text as a user message and clears the
// field, and that blank text sends nothing.
void SchemaViewTest::promptAsksTheAiWithTheTrimmedText()
{
    Fixture fixture(shopTables(), true, true);
    SchemaView view(*fixture.workspace, WorkspaceHooks {});
    GrowingTextField* prompt = view.promptField();
    QCOMPARE(prompt->placeholderText(),
        u"Change the database with AI, e.g. Add a phone column to customers  (Ctrl + Enter)"_s);

    // Only spaces and a newline, so nothing is sent.
    prompt->setPlainText(u"   \n  "_s);
    pressCtrlEnter(prompt);
    QVERIFY(fixture.userMessages().isEmpty());

    prompt->setPlainText(u"  Add a phone column to customers \n"_s);
    pressCtrlEnter(prompt);
    QCOMPARE(prompt->toPlainText(), QString());
    QCOMPARE(fixture.userMessages(), QStringList { u"Add a phone column to customers"_s });
    // Seeing the label shows that the design job ran; the job ends soon because the AI call is
    // refused.
    QTRY_VERIFY(fixture.busyLabels.contains(u"Designing the database"_s));
    // The test waits for the job to end before the fixture is destroyed.
    QTRY_VERIFY(!fixture.workspace->isBusy());
}

// With no tables, the empty state shows its own hint and a button that asks the AI to design the
// whole database.
void SchemaViewTest::emptyStateDesignsTheDatabase()
{
    Fixture fixture;
    SchemaView view(*fixture.workspace, WorkspaceHooks {});
    QCOMPARE(view.mainArea(), SchemaView::MainArea::emptyState);
    QCOMPARE(view.promptField()->placeholderText(),
        u"Describe the tables you need, e.g. customers, deals and notes  (Ctrl + Enter)"_s);
    view.findChild<QPushButton*>(u"designDatabase"_s)->click();
    QCOMPARE(fixture.userMessages(), QStringList { u"Design the database for this app."_s });
    QTRY_VERIFY(fixture.busyLabels.contains(u"Designing the database"_s));
    QTRY_VERIFY(!fixture.workspace->isBusy());
}

// Checks that Ctrl+Enter in the SQL editor applies its text, but not while the workspace is busy.
void SchemaViewTest::ctrlEnterInTheEditorApplies()
{
    Fixture fixture(shopTables(), true, true);
    // The database settings are chosen so that the apply is refused.
    fixture.workspace->project().db.host = u"127.0.0.1"_s;
    fixture.workspace->project().db.port = 9;
    SchemaView view(*fixture.workspace, WorkspaceHooks {});
    view.setShowSql(true);
    SqlEditorPanel* panel = view.sqlEditor();
    QCOMPARE(panel->applyButton()->toolTip(), u"Ctrl+Enter"_s);
    QSignalSpy applies(panel, &SqlEditorPanel::applyRequested);
    // The shortcut needs the editor to hold focus, and that needs a window that is shown, exposed
    // and active.
    view.resize(1000, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    panel->editor()->setFocus();
    QTRY_VERIFY(panel->editor()->hasFocus());

    fixture.workspace->setBusy(u"Reading the database"_s);
    QTRY_VERIFY(!panel->applyButton()->isEnabled());
    pressCtrlEnter(panel->editor());
    // No apply was requested while busy.
    QCOMPARE(applies.size(), 0);
    fixture.workspace->setBusy(QString());
    QTRY_VERIFY(panel->applyButton()->isEnabled());

    QTest::keyClicks(panel->editor(), u"CREATE TABLE notes (id INT);"_s);
    pressCtrlEnter(panel->editor());
    // One key press gives exactly one request.
    QCOMPARE(applies.size(), 1);
    // The text goes to the database (here refused), under the apply's own label.
    QTRY_VERIFY(fixture.busyLabels.contains(u"Applying SQL to shop"_s));
    QTRY_VERIFY(!fixture.workspace->isBusy());
}

// Needs a PostgreSQL server. Checks that applying sends the editor's edited text and not the
// draft.
void SchemaViewTest::applyRunsTheEditedDraft()
{
    VELMORA_REQUIRE_DB_SERVER(server, DbType::postgres);
    Test::ScratchDatabase scratch(server);
    Fixture fixture;
    fixture.workspace->project().db = scratch.settings;
    fixture.workspace->schemaDraft().setSqlDraft(u"CREATE TABLE drafted (id INT);"_s);
    SchemaView view(*fixture.workspace, WorkspaceHooks {});
    // A draft with no tables opens on the SQL tab.
    QVERIFY(view.sqlTabSelected());

    // What reaches the server is the editor's text, not the draft as the AI wrote it.
    CodeEditor* editor = view.sqlEditor()->editor();
    // With everything selected, the typed text replaces the whole draft.
    editor->selectAll();
    QTest::keyClicks(editor, u"CREATE TABLE edited (id INT PRIMARY KEY);"_s);
    view.applyDraftButton()->click();
    QTRY_VERIFY(fixture.busyLabels.contains(u"Applying SQL to "_s + scratch.settings.database));
    QTRY_VERIFY(!fixture.workspace->isBusy());

    QStringList names;
    for (const TableInfo& table : Test::await(fixture.workspace->db()->readSchema()))
        names << table.name;
    // Only the edited table exists; the drafted one was never created.
    QCOMPARE(names, QStringList { u"edited"_s });
    // The applied draft is gone; the view now shows the table read back.
    QTRY_VERIFY(!view.draftPanel()->isVisibleTo(&view));
    QCOMPARE(view.mainArea(), SchemaView::MainArea::diagram);
    QCOMPARE(view.sqlText(), QString());
}

// before is the editor's text and after is the text once the new-column example is added. Blank
// text is replaced outright; otherwise trailing blank space is trimmed and the example follows one
// empty line, so "SELECT 1;  \n\n\n" becomes "SELECT 1;\n\n" followed by the example.
void SchemaViewTest::examplesAppendToTheText_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString column = u"ALTER TABLE customers ADD COLUMN phone VARCHAR(40) NULL;\n"_s;
    QTest::newRow("an empty editor gets the example alone") << QString() << column;
    QTest::newRow("blank text is replaced") << u"  \n\n "_s << column;
    QTest::newRow("after the text and an empty line")
        << u"SELECT 1;  \n\n\n"_s << u"SELECT 1;\n\n"_s + column;
}

void SchemaViewTest::examplesAppendToTheText()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    Fixture fixture(shopTables(), true, true);
    SchemaView view(*fixture.workspace, WorkspaceHooks {});
    view.setShowSql(true);
    view.sqlEditor()->editor()->setText(before);
    const int version = view.editorVersion();

    view.sqlEditor()->exampleButton(SqlExample::newColumn)->click();
    QCOMPARE(view.sqlText(), after);
    QCOMPARE(view.sqlEditor()->text(), after);
    // Adding an example counts as one replacement of the editor's text.
    QCOMPARE(view.editorVersion(), version + 1);
}

void SchemaViewTest::examplesRunOnTheServer_data()
{
    QTest::addColumn<DbType>("kind");
    QTest::newRow("mysql") << DbType::mysql;
    QTest::newRow("postgres") << DbType::postgres;
}

// Runs each SQL example for the kind of database on a real server, as one script, and checks the
// schema, index and link it leaves.
void SchemaViewTest::examplesRunOnTheServer()
{
    QFETCH(DbType, kind);
    VELMORA_REQUIRE_DB_SERVER(server, kind);
    Test::ScratchDatabase scratch(server);
    const std::unique_ptr<DatabaseClient> client = DatabaseClient::of(scratch.settings);
    const QString key
        = kind == DbType::postgres ? u"SERIAL PRIMARY KEY"_s : u"INT AUTO_INCREMENT PRIMARY KEY"_s;
    // customers supplies the id the examples link to, and row 1 is the customer that the later
    // insert into notes refers to.
    QVERIFY(Test::await(client->runStatements({ u"CREATE TABLE customers (id %1)"_s.arg(key),
                            u"INSERT INTO customers (id) VALUES (1)"_s }))
                .ok());

    // Every example in one script, as the editor builds it; the index comes before the rename.
    QString script;
    // The examples are appended in this order, as the editor would append them.
    for (SqlExample example :
        { SqlExample::newTable, SqlExample::newColumn, SqlExample::index, SqlExample::renameColumn })
        script = appendSqlExample(script, sqlExample(example, kind, u"customers"_s));
    const ScriptResult result = Test::await(client->runScript(script));
    QVERIFY2(result.ok(), qPrintable(result.failure() ? *result.failure()->error : QString()));
    // One result for each of the four examples.
    QCOMPARE(result.results.size(), 4);

    const QList<TableInfo> tables = Test::await(client->readSchema());
    // Returns an empty TableInfo for a name that was not read back.
    const auto table = [&tables](const QString& name) {
        for (const TableInfo& info : tables) {
            if (info.name == name)
                return info;
        }
        return TableInfo {};
    };
    // The new phone column was renamed to mobile and is still nullable.
    QVERIFY(table(u"customers"_s).column(u"mobile"_s));
    QVERIFY(!table(u"customers"_s).column(u"phone"_s));
    QVERIFY(table(u"customers"_s).column(u"mobile"_s)->nullable);
    // The new notes table links to customers through customers_id and has an auto-increment key.
    const ColumnInfo* link = table(u"notes"_s).column(u"customers_id"_s);
    QVERIFY(link && link->references);
    QCOMPARE(link->references->table, u"customers"_s);
    QVERIFY(table(u"notes"_s).primaryKey() && table(u"notes"_s).primaryKey()->autoIncrement);

    // The server holds the index and enforces the link and the defaulted timestamp.
    const QString indexes = kind == DbType::postgres
        ? u"SELECT indexname AS n FROM pg_indexes WHERE tablename = 'customers'"_s
        : u"SELECT INDEX_NAME AS n FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
          "TABLE_NAME = 'customers'"_s;
    QStringList names;
    for (const QueryRow& row : Test::await(client->query(indexes)))
        names << row.value(u"n"_s).toString();
    // The index made on phone keeps its name after the column is renamed.
    QVERIFY2(names.contains(u"idx_customers_phone"_s), qPrintable(names.join(u", "_s)));
    // Customer 1 exists, so the insert succeeds; body is given and the other columns are left to
    // the server.
    QVERIFY(
        Test::await(client->runStatements({ u"INSERT INTO notes (customers_id, body) VALUES (1, 'hi')"_s }))
            .ok());
    // There is no customer 7, so the server refuses the row.
    QVERIFY(
        !Test::await(client->runStatements({ u"INSERT INTO notes (customers_id, body) VALUES (7, 'x')"_s }))
             .ok());
}

void SchemaViewTest::seedWalks_data()
{
    // customers <- orders (required) <- items (required); notes links to customers, nullable;
    // gifts links to orders with a default.
    QTest::addColumn<qint64>("customerRows");
    // customerRows is the count given for customers, or -1 for none; start is what is ticked
    // first; table and tick are the change; ticked is the expected result in table order.
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QStringList>("ticked");

    const QStringList all { u"customers"_s, u"orders"_s, u"items"_s, u"notes"_s, u"gifts"_s };
    // items needs orders, which needs customers, and both are empty, so both are ticked along with
    // items.
    QTest::newRow("ticking pulls the empty tables it requires, and theirs") << qint64(
        0) << QStringList() << u"items"_s << true << QStringList { u"customers"_s, u"orders"_s, u"items"_s };
    QTest::newRow("a nullable or defaulted link pulls nothing")
        << qint64(0) << QStringList() << u"notes"_s << true << QStringList { u"notes"_s };
    // orders needs customers, but customers has 12 rows, so it is not pulled in.
    QTest::newRow("a required table with rows is not pulled")
        << qint64(12) << QStringList() << u"orders"_s << true << QStringList { u"orders"_s };
    // With all five ticked, unticking the empty customers table also unticks orders and items,
    // which need it directly or through orders; notes and gifts do not need it and stay ticked.
    QTest::newRow("unticking an empty table pushes back those that require it")
        << qint64(0) << all << u"customers"_s << false << QStringList { u"notes"_s, u"gifts"_s };
    // customers has rows, so the tables that need it can still be filled, and only customers is
    // unticked.
    QTest::newRow("unticking a table with rows pushes nothing")
        << qint64(3) << all << u"customers"_s << false
        << QStringList { u"orders"_s, u"items"_s, u"notes"_s, u"gifts"_s };
    // With no count for customers it is treated like 0, so ticking orders pulls it in.
    QTest::newRow("an uncounted table counts as empty")
        << qint64(-1) << QStringList() << u"orders"_s << true << QStringList { u"customers"_s, u"orders"_s };
}

void SchemaViewTest::seedWalks()
{
    QFETCH(qint64, customerRows);
    QFETCH(QStringList, start);
    QFETCH(QString, table);
    QFETCH(bool, tick);
    QFETCH(QStringList, ticked);

    QList<TableInfo> tables = shopTables();
    tables << TableInfo { u"items"_s, { keyColumn(), linkColumn(u"order_id"_s, u"orders"_s) } }
           << TableInfo { u"notes"_s, { keyColumn(), linkColumn(u"customer_id"_s, u"customers"_s, true) } }
           << TableInfo { u"gifts"_s, { keyColumn(), linkColumn(u"order_id"_s, u"orders"_s, false, true) } };
    SeedSelection selection(tables);
    // Every other table is empty.
    QMap<QString, qint64> counts { { u"orders"_s, 0 }, { u"items"_s, 0 }, { u"notes"_s, 0 },
        { u"gifts"_s, 0 } };
    if (customerRows >= 0)
        counts.insert(u"customers"_s, customerRows);
    selection.setCounts(counts);
    // Starts with nothing ticked, so the start list alone decides the first state.
    selection.clear();
    for (const QString& name : start)
        selection.setTicked(name, true);
    // Checks the start state before the change under test.
    QCOMPARE(selection.ticked(), start);

    selection.setTicked(table, tick);
    QCOMPARE(selection.ticked(), ticked);
}

// Checks the subtitles, count line, confirm label and only() of a selection of three tables, with
// customers as the sign-in table.
void SchemaViewTest::seedSubtitles()
{
    QList<TableInfo> tables = shopTables();
    tables << TableInfo { u"tags"_s, { keyColumn() } };
    SeedSelection selection(tables, u"customers"_s);
    // Before any counts arrive the subtitle says rows are being counted; customers is marked as
    // the sign-in table and orders as needing customers.
    QCOMPARE(selection.subtitle(u"customers"_s), u"counting rows… · sign-in accounts"_s);
    QCOMPARE(selection.subtitle(u"orders"_s), u"counting rows… · needs customers"_s);

    selection.setCounts({ { u"customers"_s, 1 }, { u"orders"_s, 12 }, { u"tags"_s, -1 } });
    // A count of 1 uses the singular "row".
    QCOMPARE(selection.subtitle(u"customers"_s), u"1 row · sign-in accounts"_s);
    QCOMPARE(selection.subtitle(u"orders"_s), u"12 rows · needs customers"_s);
    // A count of -1 reads as unknown, and a table with no links gets no second part.
    QCOMPARE(selection.subtitle(u"tags"_s), u"rows unknown"_s);
    selection.setCounts({ { u"tags"_s, 0 } });
    // A count of 0 reads as empty.
    QCOMPARE(selection.subtitle(u"tags"_s), u"empty"_s);

    QCOMPARE(selection.countLine(), u"3 of 3 tables"_s);
    QCOMPARE(selection.confirmLabel(), u"Fill all tables"_s);
    // With every table ticked, only() gives no list.
    QCOMPARE(selection.only(), std::nullopt);
    selection.untick(u"tags"_s);
    QCOMPARE(selection.confirmLabel(), u"Fill 2 tables"_s);
    selection.clear();
    selection.tick(u"tags"_s);
    QCOMPARE(selection.countLine(), u"1 of 3 tables"_s);
    QCOMPARE(selection.confirmLabel(), u"Fill 1 table"_s);
    // With only some tables ticked, only() lists their names.
    QCOMPARE(selection.only(), QStringList { u"tags"_s });
}

// Needs a PostgreSQL server. Checks that the seed dialog counts rows once the pool is free and
// shows the counts the server has.
void SchemaViewTest::seedDialogCountsRowsOnce()
{
    VELMORA_REQUIRE_DB_SERVER(server, DbType::postgres);
    Test::ScratchDatabase scratch(server);
    Fixture fixture(shopTables(), true, true);
    fixture.workspace->project().db = scratch.settings;
    const std::unique_ptr<DatabaseClient> client = fixture.workspace->db();
    // Two customers and no orders, so the counts should read 2 rows and empty.
    QVERIFY(
        Test::await(client->runStatements({ u"CREATE TABLE customers (id SERIAL PRIMARY KEY, email TEXT)"_s,
                        u"CREATE TABLE orders (id SERIAL PRIMARY KEY, customer_id INT NOT "
                        "NULL REFERENCES customers(id))"_s,
                        u"INSERT INTO customers (email) VALUES ('a@b.c'), ('d@e.f')"_s }))
            .ok());

    // Never shown: painting uses the pool that is held.
    QWidget host;
    host.resize(900, 700);
    // While this hold lives the counts cannot run, so the dialog stays in its counting state.
    auto hold = std::make_unique<Test::PoolHold>();
    // With no counter given, the dialog counts through the workspace's database.
    AppDialog* dialog = showSeedDialog(*fixture.workspace, &host);
    QVERIFY(dialog);
    const auto subtitle = [dialog](const QString& table) {
        for (QLabel* label : dialog->findChildren<QLabel*>(u"seedSubtitle"_s)) {
            if (label->property("table").toString() == table)
                return label->text();
        }
        return QString();
    };
    // Lets pending events run, so any count that could run would finish now; none can while the
    // hold lives.
    QCoreApplication::processEvents();
    QCOMPARE(subtitle(u"customers"_s), u"counting rows… · sign-in accounts"_s);
    QCOMPARE(subtitle(u"orders"_s), u"counting rows… · needs customers"_s);

    // The counts arrive once the pool is free again, as the server has them.
    hold.reset();
    QTRY_COMPARE(subtitle(u"customers"_s), u"2 rows · sign-in accounts"_s);
    // Checked without waiting, since the test expects both counts to arrive together.
    QCOMPARE(subtitle(u"orders"_s), u"empty · needs customers"_s);
    // Closes the dialog before the host widget is destroyed.
    dialog->closeWith();
}

// Uses a counter that reports customers as empty and gives nothing for orders, and checks the
// confirm label and the message each selection sends.
void SchemaViewTest::seedDialogSeedsTheTickedTables()
{
    Fixture fixture(shopTables(), true, true);
    QWidget host;
    host.resize(900, 700);
    host.show();
    const auto open = [&] {
        AppDialog* dialog
            = showSeedDialog(*fixture.workspace, &host, []() -> QCoro::Task<QMap<QString, qint64>> {
                  co_return QMap<QString, qint64> { { u"customers"_s, 0 } };
              });
        return dialog;
    };
    // Finds the checkbox of one table by its table property, or null if there is none.
    const auto tick = [](AppDialog* dialog, const QString& table) {
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>(u"seedTick"_s)) {
            if (box->property("table").toString() == table)
                return box;
        }
        return static_cast<QCheckBox*>(nullptr);
    };

    AppDialog* dialog = open();
    auto* confirm = dialog->findChild<QPushButton*>(u"dialogConfirm"_s);
    // Waits for the injected count to reach the first subtitle.
    QTRY_COMPARE(dialog->findChild<QLabel*>(u"seedSubtitle"_s)->text(), u"empty · sign-in accounts"_s);
    // The intro gives the sample password for accounts in the sign-in table.
    QVERIFY(dialog->findChild<QLabel*>(u"seedIntro"_s)
                ->text()
                .endsWith(u" Sample accounts in customers sign in with the password \""_s
                    + BuiltInSettings::samplePassword() + u"\"."_s));
    QCOMPARE(confirm->text(), u"Fill all tables"_s);
    dialog->findChild<QPushButton*>(u"seedClear"_s)->click();
    // Clear unticks both tables, leaving nothing to fill, so the confirm button is disabled.
    QCOMPARE(dialog->findChild<QLabel*>(u"seedCountLine"_s)->text(), u"0 of 2 tables"_s);
    QVERIFY(!confirm->isEnabled());
    // Ticking orders ticks the empty customers table it requires.
    tick(dialog, u"orders"_s)->click();
    QVERIFY(tick(dialog, u"customers"_s)->isChecked());
    QCOMPARE(confirm->text(), u"Fill all tables"_s);
    confirm->click();
    // With every table ticked, the message names no table.
    QTRY_COMPARE(fixture.userMessages(), QStringList { u"Add sample data."_s });
    QTRY_VERIFY(!fixture.workspace->isBusy());

    // A new dialog opens with every table ticked again.
    dialog = open();
    confirm = dialog->findChild<QPushButton*>(u"dialogConfirm"_s);
    // Waits until the counts are shown before the ticks are changed.
    QTRY_VERIFY(!dialog->findChild<QLabel*>(u"seedSubtitle"_s)->text().startsWith(u"counting"_s));
    tick(dialog, u"orders"_s)->click();
    // Unticking orders leaves customers ticked, since customers does not need orders.
    QCOMPARE(confirm->text(), u"Fill 1 table"_s);
    confirm->click();
    // The second user message names the one table left.
    QTRY_COMPARE(fixture.userMessages().value(1), u"Add sample data to customers."_s);
    QTRY_VERIFY(!fixture.workspace->isBusy());
}

// A full application, since the tests build widgets.
QTEST_MAIN(SchemaViewTest)
#include "tst_schema_view.moc"
