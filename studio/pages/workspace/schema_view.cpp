/*
 * Builds the Data stage screen once in the constructor, then `refresh` rewrites every label,
 * visibility and enabled state from the workspace. `refresh` runs coalesced on draft, busy and
 * revision changes, and directly after local choices such as the tab or an example. Actions go to
 * the workspace controller, with its asynchronous calls handed to `detach`, or to the sign-in
 * hook. The SQL text lives in m_sqlText, and a version counter decides when it is pushed into the
 * editor. That way redraws never overwrite typing, while a new workspace draft or a chosen example
 * does replace it. The order of pages in the main stack has to match MainArea.
 */
#include "pages/workspace/schema_view.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "models/enum_traits.h"
#include "pages/projects/project_widgets.h"
#include "pages/workspace/database_dialog.h"
#include "pages/workspace/er_diagram_view.h"
#include "pages/workspace/review_parts.h"
#include "pages/workspace/schema_view_parts.h"
#include "pages/workspace/seed_dialog.h"
#include "pages/workspace/sql_editor_panel.h"
#include "themes/app_theme.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/growing_text_field.h"
#include "widgets/studio/indicators.h"
#include "widgets/studio/segmented_tabs.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace Velmora {

using namespace Layouting;

namespace {

// The number of lines of the AI's SQL summary shown in the draft panel.
constexpr int kSummaryLines = 4;
// One horizontal margin shared by the notices, the editor page and the empty state, so their edges
// line up.
constexpr int kSideMargin = 24;

// Returns the same label so it can be wrapped inline inside a layout expression.
QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

/// A rounded panel with an icon beside its content.
StudioCard* notice(
    const QString& name, const QString& icon, ColorRef tone, ColorRef fill, ColorRef border, QWidget* content)
{
    auto* card = new StudioCard;
    card->setObjectName(name);
    card->setColor(fill);
    card->setBorderColor(border);
    card->setRadius(10);
    card->setPadding(14);
    // The icon is aligned to the top so it stays beside the first line when the content wraps to
    // several lines.
    Row { aligned(new IconMark(icon, tone, 18), Qt::AlignTop), stretched(content) }.spacing(12).attachTo(
        card);
    return card;
}

} // namespace

// m_sqlText and m_seenDraft both start as the current draft, so the first `refresh` does not count
// it as new. m_loadedVersion starts at -1 against version 0, so the first `refresh` still loads
// the text into the editor.
SchemaView::SchemaView(WorkspaceController& workspace, const WorkspaceHooks& hooks, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_hooks(hooks)
    , m_sqlText(workspace.sqlDraft())
    , m_seenDraft(workspace.sqlDraft())
{
    setObjectName(QStringLiteral("schemaView"));

    // These builders set the member widgets that the layout and the connections below use, so they
    // must run first.
    QWidget* topBar = makeTopBar();
    QWidget* promptBox = makePromptBox();
    makeNotices();

    m_editor = new SqlEditorPanel;
    m_empty = makeEmptyState();
    m_diagram = new ErDiagramView;
    m_diagram->setObjectName(QStringLiteral("erDiagram"));
    auto* editorPage = new QWidget;
    Column { m_editor }.margins(kSideMargin, 4, kSideMargin, 20).attachTo(editorPage);
    // The pages must be added in MainArea order (sqlEditor, emptyState, diagram), because
    // `refresh` uses int(m_area) as the stack index.
    m_main = new QStackedWidget;
    m_main->addWidget(editorPage);
    m_main->addWidget(m_empty);
    m_main->addWidget(m_diagram);

    // Every notice stays in this column at all times; `refresh` hides the ones that do not apply.
    auto* notices = Column {
        promptBox,
        m_changeNotice,
        m_draftPanel,
        m_signInWarning,
        m_readyPanel,
        m_failureBox,
    }
                        .spacing(12)
                        .margins(kSideMargin, 16, kSideMargin, 12)
                        .emerge();
    Column { topBar, notices, stretched(m_main) }.attachTo(this);

    // Tab 1 is SQL; any other tab shows the diagram.
    connect(m_tabs, &SegmentedTabs::tapped, this, [this](int index) { setShowSql(index == 1); });
    // Typing only updates m_sqlText and does not bump the version, so `refresh` never pushes the
    // text back into the editor while the user types.
    connect(m_editor, &SqlEditorPanel::edited, this, [this](const QString& text) { m_sqlText = text; });
    // An example bumps the version so that the `refresh` called right after it loads the example
    // into the editor.
    connect(m_editor, &SqlEditorPanel::exampleChosen, this, [this](const QString& text) {
        m_sqlText = text;
        ++m_editorVersion;
        refresh();
    });
    // Applies m_sqlText, so the user's edits are what gets sent, not the original draft.
    connect(m_editor, &SqlEditorPanel::applyRequested, this, [this] { apply(m_sqlText); });

    connect(&workspace.schemaDraft(), &SchemaDraftState::changed, this, &SchemaView::scheduleRefresh);
    connect(&workspace, &WorkspaceController::busyChanged, this, &SchemaView::scheduleRefresh);
    connect(&workspace, &WorkspaceController::revisionChanged, this, &SchemaView::scheduleRefresh);
    refresh();
}

SchemaView::~SchemaView() = default;

QWidget* SchemaView::makeTopBar()
{
    auto* bar = new PanelBar;
    bar->setObjectName(QStringLiteral("schemaTopBar"));
    // Diagram is index 0 and SQL is index 1, matching `setShowSql` and `setSelected` in `refresh`.
    m_tabs = new SegmentedTabs({ QStringLiteral("Diagram"), QStringLiteral("SQL") });
    m_tabs->setObjectName(QStringLiteral("schemaTabs"));
    m_connection = new ElidedLabel(QString(), QStringLiteral("muted"));
    m_connection->setObjectName(QStringLiteral("schemaConnection"));
    m_connection->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_connectionButton = makeButton(QStringLiteral("Connection"), QString(), QStringLiteral("settings"));
    m_connectionButton->setObjectName(QStringLiteral("schemaConnectionButton"));
    m_signIn = makeButton(QString(), QString(), QStringLiteral("lock"));
    m_signIn->setObjectName(QStringLiteral("schemaSignIn"));
    m_sampleData = makeButton(QStringLiteral("Sample data"), QString(), QStringLiteral("storage"));
    m_sampleData->setObjectName(QStringLiteral("schemaSampleData"));
    m_sync = makeButton(QStringLiteral("Sync database"), QString(), QStringLiteral("restart"));
    m_sync->setObjectName(QStringLiteral("schemaSync"));

    QHBoxLayout* row = bar->row();
    row->addWidget(m_tabs);
    row->addSpacing(16);
    row->addWidget(new IconMark(QStringLiteral("database"), ColorRef("muted"), 16));
    row->addSpacing(6);
    row->addWidget(m_connection, 1);
    row->addSpacing(12);
    for (QPushButton* button : { m_connectionButton, m_signIn, m_sampleData, m_sync }) {
        row->addWidget(button);
        row->addSpacing(8);
    }

    connect(m_connectionButton, &QPushButton::clicked, this, [this] {
        if (!m_workspace)
            return;
        // The coroutine lambda takes the workspace and host as parameters rather than captures.
        // Captures would live in the temporary lambda object, which is gone after this statement
        // while the coroutine may still be suspended. Parameters are stored in the coroutine
        // frame.
        detach([](WorkspaceController& workspace, QWidget* host) -> QCoro::Task<> {
            co_await showDatabaseDialog(workspace, host);
        }(*m_workspace, this));
    });
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        if (m_hooks.signIn)
            m_hooks.signIn();
    });
    connect(m_sampleData, &QPushButton::clicked, this, [this] {
        // Besides the hidden button, this checks again that the project has tables before opening
        // the seed dialog.
        if (m_workspace && !m_workspace->project().tables.isEmpty())
            showSeedDialog(*m_workspace, this);
    });
    connect(m_sync, &QPushButton::clicked, this, [this] {
        // Sync reloads the schema, the same call the empty state's Read existing tables button
        // makes.
        if (m_workspace)
            detach(m_workspace->reloadSchema());
    });
    return bar;
}

QWidget* SchemaView::makePromptBox()
{
    m_prompt = new GrowingTextField(1, 4);
    m_prompt->setObjectName(QStringLiteral("schemaPrompt"));
    m_ask = makeButton(QStringLiteral("Ask AI"), QStringLiteral("filled"), QStringLiteral("sparkle"));
    m_ask->setObjectName(QStringLiteral("schemaAsk"));
    m_busy = makeLabel(QString(), QStringLiteral("soft"));
    m_busy->setObjectName(QStringLiteral("schemaBusy"));
    // Under the field, past the sparkle.
    m_busyRow = Row { new Spinner(14), m_busy, Stretch {} }.spacing(8).margins(28, 0, 0, 0).emerge();

    auto* box = new StudioCard;
    box->setObjectName(QStringLiteral("schemaPromptBox"));
    box->setRadius(12);
    box->setPadding(10);
    box->setBorderColor(ColorRef("border"));
    Column {
        Row {
            aligned(new IconMark(QStringLiteral("sparkle"), ColorRef("accentText"), 18), Qt::AlignTop),
            stretched(m_prompt),
            aligned(m_ask, Qt::AlignBottom),
        }
            .spacing(10),
        m_busyRow,
    }
        .spacing(6)
        .attachTo(box);

    // Submitting and clicking both go to `sendPrompt`, which does its own busy and blank checks.
    connect(m_prompt, &GrowingTextField::submitted, this, &SchemaView::sendPrompt);
    connect(m_ask, &QPushButton::clicked, this, &SchemaView::sendPrompt);
    return box;
}

void SchemaView::makeNotices()
{
    // The schema change.
    m_changeTitle = wrapped(makeLabel(QString(), QStringLiteral("strong")));
    m_changeTitle->setObjectName(QStringLiteral("schemaChangeTitle"));
    m_changeBody = wrapped(makeLabel(QString(), QStringLiteral("soft")));
    m_changeBody->setObjectName(QStringLiteral("schemaChangeBody"));
    m_notNow = makeButton(QStringLiteral("Not now"), QStringLiteral("text"));
    m_notNow->setObjectName(QStringLiteral("schemaChangeNotNow"));
    m_updatePages = makeButton(QString(), QStringLiteral("filled"), QStringLiteral("sparkle"));
    m_updatePages->setObjectName(QStringLiteral("schemaChangeUpdate"));
    m_changeNotice = notice(QStringLiteral("schemaChangeNotice"), QStringLiteral("info"),
        ColorRef("accentText"), ColorRef("accentPanel"), ColorRef("accentBorder"),
        Column {
            m_changeTitle, m_changeBody, Space { 4 }, Row { Stretch {}, m_notNow, m_updatePages }.spacing(8) }
            .spacing(6)
            .emerge());
    // Not now is passed to the workspace; the notice hides on a later `refresh` if the workspace's
    // schemaChange becomes empty.
    connect(m_notNow, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->dismissSchemaChange();
    });
    connect(m_updatePages, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            detach(m_workspace->updatePagesForSchema());
    });

    // The draft.
    m_draftTitle = makeLabel(QString(), QStringLiteral("strong"));
    m_draftTitle->setObjectName(QStringLiteral("draftTitle"));
    m_draftSummary = wrapped(makeLabel(QString(), QStringLiteral("soft")));
    m_draftSummary->setObjectName(QStringLiteral("draftSummary"));
    m_discard = makeButton(QStringLiteral("Discard"), QStringLiteral("text"));
    m_discard->setObjectName(QStringLiteral("draftDiscard"));
    m_viewSql = makeButton(QStringLiteral("View SQL"), QString(), QStringLiteral("code"));
    m_viewSql->setObjectName(QStringLiteral("draftViewSql"));
    m_applyDraft
        = makeButton(QStringLiteral("Apply to database"), QStringLiteral("filled"), QStringLiteral("play"));
    m_applyDraft->setObjectName(QStringLiteral("draftApply"));
    m_draftPanel = notice(QStringLiteral("draftPanel"), QStringLiteral("schema"), ColorRef("accentText"),
        ColorRef("surface"), ColorRef("accentBorder"),
        Column {
            m_draftTitle,
            m_draftSummary,
            wrapped(
                makeLabel(QStringLiteral("Nothing reaches the database until you apply it. You can edit the "
                                         "SQL first. DROP TABLE statements from the AI are removed."),
                    QStringLiteral("muted"))),
            Space { 4 },
            Row { Stretch {}, m_discard, m_viewSql, m_applyDraft }.spacing(8),
        }
            .spacing(6)
            .emerge());
    connect(m_discard, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->discardSqlDraft();
    });
    // The View SQL button hides itself once the SQL tab is showing (see `refresh`).
    connect(m_viewSql, &QPushButton::clicked, this, [this] { setShowSql(true); });
    // Applies the editor's current text, so edits made in the SQL tab are what reaches `applySql`.
    connect(m_applyDraft, &QPushButton::clicked, this, [this] { apply(m_sqlText); });

    // No sign-in table.
    m_addAccounts
        = makeButton(QStringLiteral("Add one with AI"), QStringLiteral("filled"), QStringLiteral("sparkle"));
    m_addAccounts->setObjectName(QStringLiteral("addAccountsTable"));
    m_chooseTable = makeButton(QStringLiteral("Choose a table"), QString(), QStringLiteral("lock"));
    m_chooseTable->setObjectName(QStringLiteral("chooseAccountsTable"));
    m_signInWarning = notice(QStringLiteral("signInWarning"), QStringLiteral("warning"), ColorRef("warning"),
        ColorRef("surface"), ColorRef("warning"),
        Column {
            makeLabel(QStringLiteral("No sign-in table found"), QStringLiteral("strong")),
            wrapped(
                makeLabel(QStringLiteral("Every page of the app is behind sign-in. Pick the table your users "
                                         "sign in with, or let the assistant add one."),
                    QStringLiteral("soft"))),
            Space { 4 },
            Row { Stretch {}, m_chooseTable, m_addAccounts }.spacing(8),
        }
            .spacing(6)
            .emerge());
    connect(m_addAccounts, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            detach(m_workspace->addAccountsTable());
    });
    // Choose a table opens the same sign-in hook as the top bar's button, and is disabled when
    // that hook is empty.
    connect(m_chooseTable, &QPushButton::clicked, this, [this] {
        if (m_hooks.signIn)
            m_hooks.signIn();
    });

    // Ready to build.
    m_readyTitle = makeLabel(QString(), QStringLiteral("strong"));
    m_readyTitle->setObjectName(QStringLiteral("readyTitle"));
    m_readyText = wrapped(makeLabel(QString(), QStringLiteral("soft")));
    m_readyText->setObjectName(QStringLiteral("readyText"));
    m_build = makeButton(
        QStringLiteral("Build the app"), QStringLiteral("filled"), QStringLiteral("rocket_launch"));
    m_build->setObjectName(QStringLiteral("buildApp"));
    m_readyPanel = notice(QStringLiteral("readyPanel"), QStringLiteral("check-circle"), ColorRef("success"),
        ColorRef("surface"), ColorRef("border"),
        Row { stretched(Column { m_readyTitle, m_readyText }.spacing(4).emerge()),
            aligned(m_build, Qt::AlignVCenter) }
            .spacing(16)
            .emerge());
    connect(m_build, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            detach(m_workspace->buildApp());
    });

    // The failed apply.
    m_failureText = makeLabel(QString());
    m_failureText->setFont(AppTheme::monospaceFont(12));
    m_failureText->setObjectName(QStringLiteral("applyFailureText"));
    m_failureText->setWordWrap(true);
    // The text is selectable so the failure message can be copied.
    m_failureText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failureBox = notice(QStringLiteral("applyFailure"), QStringLiteral("error-circle"), ColorRef("error"),
        ColorRef("errorSoft"), ColorRef("error"), m_failureText);
}

QWidget* SchemaView::makeEmptyState()
{
    m_readTables = makeButton(QStringLiteral("Read existing tables"), QString(), QStringLiteral("download"));
    m_readTables->setObjectName(QStringLiteral("readExistingTables"));
    m_design = makeButton(
        QStringLiteral("Design the database"), QStringLiteral("filled"), QStringLiteral("sparkle"));
    m_design->setObjectName(QStringLiteral("designDatabase"));
    auto* text
        = wrapped(makeLabel(QStringLiteral("The assistant designs the tables from your app description. You "
                                           "review the SQL, then apply it. Already have tables? Read them "
                                           "from the database."),
            QStringLiteral("muted")));
    text->setAlignment(Qt::AlignHCenter);
    auto* title = makeLabel(QStringLiteral("No tables yet"), QStringLiteral("heading"));
    title->setAlignment(Qt::AlignHCenter);
    auto* inner = Column {
        aligned(new IconMark(QStringLiteral("schema"), ColorRef("faint"), 44), Qt::AlignHCenter),
        Space { 6 },
        title,
        text,
        Space { 10 },
        Row { Stretch {}, m_readTables, m_design, Stretch {} }.spacing(10),
    }
                      .spacing(6)
                      .emerge();
    // Caps the width so the explanation wraps into a narrow centred block.
    inner->setMaximumWidth(460);
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("schemaEmpty"));
    // A stretch of 2 above and 3 below places the content a little above the vertical centre.
    Column { Stretch { 2 }, Row { Stretch {}, inner, Stretch {} }, Stretch { 3 } }
        .margins(kSideMargin)
        .attachTo(empty);
    connect(m_readTables, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            detach(m_workspace->reloadSchema());
    });
    connect(m_design, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            detach(m_workspace->askSchema(QString()));
    });
    return empty;
}

void SchemaView::setShowSql(bool show)
{
    // Returns early on an unchanged choice, which avoids a redundant redraw.
    if (m_showSql == show)
        return;
    m_showSql = show;
    refresh();
}

void SchemaView::sendPrompt()
{
    // A busy workspace or blank text leaves the field untouched, so the user's text is not lost.
    if (!m_workspace || m_workspace->isBusy())
        return;
    const QString text = m_prompt->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    // The field is cleared only once the request is about to be sent.
    m_prompt->clear();
    detach(m_workspace->askSchema(text));
}

void SchemaView::apply(const QString& sql)
{
    // Ignored while busy; nothing tells the user.
    if (m_workspace && !m_workspace->isBusy())
        detach(m_workspace->applySql(sql));
}

void SchemaView::refresh()
{
    if (!m_workspace)
        return;
    WorkspaceController& workspace = *m_workspace;
    const VelmoraProject& project = workspace.project();
    const bool busy = workspace.isBusy();
    const bool hasTables = !project.tables.isEmpty();
    const QString& draft = workspace.sqlDraft();

    // A new draft replaces whatever the editor holds.
    if (draft != m_seenDraft) {
        m_seenDraft = draft;
        m_sqlText = draft;
        ++m_editorVersion;
    }
    // The editor is reloaded only when the version has moved. Example: on the first pass, version
    // 0 against loaded -1 loads it; a second pass without a new draft or example leaves the editor
    // as typed.
    if (m_loadedVersion != m_editorVersion) {
        m_loadedVersion = m_editorVersion;
        m_editor->setText(m_sqlText);
    }
    // Without tables, a waiting draft forces the SQL tab even when m_showSql is false, so a fresh
    // project lands on the proposed SQL.
    const bool sqlTab = m_showSql || (!hasTables && !draft.isEmpty());

    // The top bar.
    const DbSettings& db = project.db;
    m_tabs->setSelected(sqlTab ? 1 : 0);
    // Example: host db, port 5432 and database crm give "<type label> · db:5432 / crm". The
    // tooltip repeats the full text in case the label elides it.
    const QString connection = enumLabel(db.type) + QStringLiteral(" · ") + db.host + QLatin1Char(':')
        + QString::number(db.port) + QStringLiteral(" / ") + db.database;
    m_connection->setText(connection);
    m_connection->setToolTip(connection);
    m_connectionButton->setEnabled(!busy);
    // Sign-in and Sample data appear only once the project has tables.
    m_signIn->setVisible(hasTables);
    m_signIn->setText(
        project.auth ? QStringLiteral("Sign-in: ") + project.auth->table : QStringLiteral("Sign-in"));
    // Without a sign-in hook the button stays disabled and its tooltip explains why.
    m_signIn->setEnabled(!busy && bool(m_hooks.signIn));
    m_signIn->setToolTip(m_hooks.signIn ? QString() : notYetTooltip(QStringLiteral("The sign-in dialog")));
    m_sampleData->setVisible(hasTables);
    m_sampleData->setEnabled(!busy);
    m_sync->setEnabled(!busy);

    // The prompt box.
    m_prompt->setEnabled(!busy);
    m_prompt->setPlaceholderText(hasTables
            ? QStringLiteral(
                "Change the database with AI, e.g. Add a phone column to customers  (Ctrl + Enter)")
            : QStringLiteral(
                "Describe the tables you need, e.g. customers, deals and notes  (Ctrl + Enter)"));
    m_ask->setEnabled(!busy);
    m_busyRow->setVisible(busy);
    m_busy->setText(workspace.busy());

    // The schema change, when no draft waits.
    const std::optional<SchemaChange>& change = workspace.schemaChange();
    // While a draft waits, the change notice stays hidden even when a schema change exists.
    m_changeNotice->setVisible(change && draft.isEmpty());
    if (change) {
        QStringList titles;
        // A page id that no longer resolves is shown as the id itself.
        for (const QString& id : change->pages) {
            const PageSpec* page = project.pageById(id);
            titles << (page ? page->title : id);
        }
        m_changeTitle->setText(SchemaTexts::changeTitle(change->pages.size()));
        m_changeBody->setText(SchemaTexts::changeBody(change->lines, titles));
        // A change that touches no pages offers to suggest pages instead of updating them.
        m_updatePages->setText(
            change->pages.isEmpty() ? QStringLiteral("Suggest pages") : QStringLiteral("Update the pages"));
    }
    m_notNow->setEnabled(!busy);
    m_updatePages->setEnabled(!busy);

    // The draft.
    m_draftPanel->setVisible(!draft.isEmpty());
    m_draftTitle->setText(SchemaTexts::proposedChange(draft, db.type));
    m_draftSummary->setText(SchemaTexts::firstLines(workspace.sqlSummary(), kSummaryLines));
    // The summary label hides when the summary is blank after trimming, though its text is still
    // set above.
    m_draftSummary->setVisible(!workspace.sqlSummary().trimmed().isEmpty());
    m_viewSql->setVisible(!sqlTab);
    for (QPushButton* button : { m_discard, m_viewSql, m_applyDraft })
        button->setEnabled(!busy);

    // The next step once the tables are in.
    const bool nextStep = draft.isEmpty() && hasTables;
    // Without sign-in, the warning shows. With sign-in and not yet scaffolded, the ready panel
    // shows. With sign-in and already scaffolded, neither shows.
    m_signInWarning->setVisible(nextStep && !project.auth);
    m_addAccounts->setEnabled(!busy);
    m_chooseTable->setEnabled(!busy && bool(m_hooks.signIn));
    m_chooseTable->setToolTip(
        m_hooks.signIn ? QString() : notYetTooltip(QStringLiteral("The sign-in dialog")));
    m_readyPanel->setVisible(nextStep && project.auth && !project.scaffolded);
    // These texts read auth->table, so they are filled only when sign-in is set.
    if (project.auth) {
        m_readyTitle->setText(QStringLiteral("Ready to build from ")
            + SchemaTexts::counted(project.tables.size(), QStringLiteral("table")));
        m_readyText->setText(QStringLiteral("Users sign in with ") + project.auth->table + QLatin1Char('.')
            + project.auth->emailColumn
            + QStringLiteral(". Velmora creates the base app and plans the pages, then writes them all."));
    }
    m_build->setEnabled(!busy);

    // The failed apply.
    const std::optional<ScriptResult>& last = workspace.lastApply();
    // The box shows only for a failed last apply, but its text is set whenever a result exists.
    m_failureBox->setVisible(last && !last->ok());
    m_failureText->setText(last ? SchemaTexts::applyFailure(*last) : QString());

    // The main area.
    m_area = sqlTab ? MainArea::sqlEditor : !hasTables ? MainArea::emptyState : MainArea::diagram;
    m_main->setCurrentIndex(int(m_area));
    // The editor's target takes the first table's name when there is one.
    m_editor->setTarget(db.database, db.type, hasTables ? project.tables.first().name : QString());
    m_editor->setBusy(busy);
    m_readTables->setEnabled(!busy);
    m_design->setEnabled(!busy);
    const QString accounts = project.auth ? project.auth->table : QString();
    // The diagram is redrawn only when the tables or the sign-in table change. m_drawn forces the
    // first draw even when both still equal their empty defaults.
    if (!m_drawn || m_drawnTables != project.tables || m_drawnAccounts != accounts) {
        m_drawn = true;
        m_drawnTables = project.tables;
        m_drawnAccounts = accounts;
        m_diagram->setTables(project.tables, accounts);
    }
}

} // namespace Velmora
