/*
 * Shows one page of the workspace: a header, a failure note when there is one, and then either a
 * no-code panel or a tabbed code area with UI code, API code and the page plan. Almost all state
 * lives in the WorkspaceController. On each refresh the view reads the page, its files, the tab,
 * the edits and the problems from it, and caches only the file listing, the selected UI file and
 * the file tab buttons. Workspace signals go through m_refresh so that many of them lead to one
 * refresh. An application-wide event filter turns Control+S into a save of whatever is open.
 */
#include "pages/workspace/page_code_view.h"

#include "controllers/terminal_controller.h"
#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "core/registry.h"
#include "editors/code_editor.h"
#include "pages/workspace/page_code_header.h"
#include "pages/workspace/page_code_panels.h"
#include "pages/workspace/page_dialogs.h"
#include "pages/workspace/page_file_editor.h"
#include "widgets/app_dialog.h"
#include "widgets/layouting.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/segmented_tabs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace Velmora {

using namespace Layouting;

namespace {

// These are indices of the segmented tab bar, in the order its labels are given. They are not
// m_tabStack indices, since that stack has four pages.
constexpr int kTabUi = 0;
constexpr int kTabApi = 1;
constexpr int kTabPlan = 2;

CodeTab tabAt(int index)
{
    // Any index other than 1 or 2 maps to the UI tab.
    return index == kTabApi ? CodeTab::api : index == kTabPlan ? CodeTab::plan : CodeTab::ui;
}

int indexOf(CodeTab tab)
{
    switch (tab) {
    case CodeTab::ui:
        return kTabUi;
    case CodeTab::api:
        return kTabApi;
    case CodeTab::plan:
        return kTabPlan;
    }
    // Reached only by a value outside the three enum cases.
    return kTabUi;
}

/// Control itself, without Shift or Alt: on macOS Qt reports the Control key as Meta.
constexpr Qt::KeyboardModifier kControl =
#ifdef Q_OS_MACOS
    Qt::MetaModifier;
#else
    Qt::ControlModifier;
#endif

/// Saves the edits of the files (all of them when none are given); started from a key or a click.
QCoro::Task<> saveEdits(
    QPointer<WorkspaceController> workspace, std::optional<QStringList> paths = std::nullopt)
{
    // If the workspace is already destroyed when the task starts, the task does nothing.
    if (workspace)
        co_await workspace->saveEdits(std::move(paths));
}

QWidget* editorHost()
{
    // An empty holder with a zero-margin vertical layout, handed to a PageFileEditor as the place
    // for its editor.
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return host;
}

} // namespace

PageCodeView::PageCodeView(
    WorkspaceController& workspace, const QString& pageId, const WorkspaceHooks& hooks, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_pageId(pageId)
    , m_hooks(hooks)
    , m_refresh(this, [this] { refresh(); })
    , m_header(new PageCodeHeader)
    , m_notes(new PageNotesBox)
    , m_body(new QStackedWidget)
    , m_noCode(new PageNoCodePanel)
    , m_tabs(new SegmentedTabs(
          { QStringLiteral("UI code"), QStringLiteral("API code"), QStringLiteral("Plan") }, kTabUi))
    , m_hotReload(makeButton(QStringLiteral("Hot reload"), QString(), QStringLiteral("bolt")))
    , m_save(makeButton(QString(), QStringLiteral("filled"), QStringLiteral("check")))
    , m_fileStrip(new QWidget)
    , m_tabStack(new QStackedWidget)
    , m_uiPage(editorHost())
    , m_apiPage(editorHost())
    , m_ui(new PageFileEditor(workspace, m_uiPage, QStringLiteral("uiEditor"), this))
    , m_api(new PageFileEditor(workspace, m_apiPage, QStringLiteral("apiEditor"), this))
    , m_noApi(makeLabel(QStringLiteral("This page has no API routes."), QStringLiteral("muted")))
    , m_plan(new PagePlanDetails)
    , m_planPage(makeVerticalScroll(m_plan))
{
    setObjectName(QStringLiteral("pageCodeView"));
    m_tabs->setObjectName(QStringLiteral("pageCodeTabs"));
    m_hotReload->setObjectName(QStringLiteral("pageCodeHotReload"));
    m_save->setObjectName(QStringLiteral("pageCodeSave"));
    m_save->setToolTip(QStringLiteral("Save all (Ctrl+S saves the open file)"));
    m_fileStrip->setObjectName(QStringLiteral("pageCodeFileTabs"));
    m_noApi->setObjectName(QStringLiteral("pageCodeNoApi"));
    m_noApi->setAlignment(Qt::AlignCenter);
    auto* fileRow = new QHBoxLayout(m_fileStrip);
    fileRow->setContentsMargins(16, 0, 16, 8);
    fileRow->setSpacing(6);
    fileRow->addStretch(1);

    // Stack order is the UI editor host, the API host, the no-API label, then the scrolled plan.
    // refresh always picks pages by widget, not by index.
    m_tabStack->addWidget(m_uiPage);
    m_tabStack->addWidget(m_apiPage);
    m_tabStack->addWidget(m_noApi);
    m_tabStack->addWidget(m_planPage);
    // The bar keeps its height when the buttons come and go.
    auto* bar = Row { m_tabs, Stretch {}, m_hotReload, m_save }.spacing(8).margins(16, 10, 16, 10).emerge();
    // The extra 20 matches the bar's top and bottom margins of 10 each.
    bar->setMinimumHeight(m_save->sizeHint().height() + 20);
    m_code = Column {
        bar,
        m_fileStrip,
        makeDivider(),
        stretched(m_tabStack),
    }
                 .emerge();
    // m_body switches between the no-code panel and the code column.
    m_body->addWidget(m_noCode);
    m_body->addWidget(m_code);
    Column {
        m_header,
        Row { m_notes }.margins(20, 12, 20, 0).emerge(),
        stretched(m_body),
    }
        .attachTo(this);
    // Names the row around the notes box, because refresh shows and hides that row rather than the
    // box itself.
    m_notes->parentWidget()->setObjectName(QStringLiteral("pageNotesRow"));

    // Both write buttons start the same generation for this page. detach runs the task without
    // waiting for it.
    const auto write = [this] { detach(m_workspace.generatePage(m_pageId)); };
    connect(m_header, &PageCodeHeader::writeClicked, this, write);
    connect(m_noCode, &PageNoCodePanel::writeClicked, this, write);
    connect(m_header, &PageCodeHeader::detailsClicked, this, [this] {
        if (m_hooks.pageDetails)
            m_hooks.pageDetails(m_pageId);
    });
    // Reset and delete only open confirmations. The workspace acts only after the user confirms.
    connect(m_header, &PageCodeHeader::resetClicked, this, [this] { confirmResetSignIn(m_workspace, this); });
    connect(m_header, &PageCodeHeader::deleteClicked, this,
        [this] { confirmDeletePage(m_workspace, m_pageId, this); });
    connect(m_ui, &PageFileEditor::opened, this, &PageCodeView::editorOpened);
    connect(m_api, &PageFileEditor::opened, this, &PageCodeView::editorOpened);
    connect(m_tabs, &SegmentedTabs::tapped, this, [this](int index) { selectTab(tabAt(index)); });
    connect(m_hotReload, &QPushButton::clicked, this, [this] { detach(m_workspace.hotReload()); });
    connect(m_save, &QPushButton::clicked, this, [this] { detach(saveEdits(&m_workspace)); });

    // Any of these changes can alter what is shown. Scheduling instead of calling refresh directly
    // folds a burst of signals into one refresh.
    const auto schedule = [this] { m_refresh.schedule(); };
    connect(&m_workspace, &WorkspaceController::busyChanged, this, schedule);
    connect(&m_workspace, &WorkspaceController::revisionChanged, this, schedule);
    connect(&m_workspace, &WorkspaceController::filesRevisionChanged, this, schedule);
    connect(&m_workspace.viewState(), &ViewState::changed, this, schedule);
    connect(&m_workspace.check(), &CheckState::changed, this, schedule);
    connect(&m_workspace.codeEdits(), &CodeEditsState::changed, this, schedule);
    // Without a registered TerminalController, changes to the running status reach this view only
    // through the other signals.
    if (auto* terminals = Registry::find<TerminalController>())
        connect(terminals, &TerminalController::statusChanged, this, schedule);
    // Control+S wherever the keyboard is in this window.
    qApp->installEventFilter(this);
    // The first refresh fills every part of the view at once.
    refresh();
}

PageCodeView::~PageCodeView() = default;

const PageSpec* PageCodeView::page() const
{
    return m_workspace.project().pageById(m_pageId);
}

CodeTab PageCodeView::tab() const
{
    return m_workspace.viewState().codeTab();
}

void PageCodeView::selectTab(CodeTab tab)
{
    // Refreshes right away instead of scheduling, so the new tab shows without delay.
    m_workspace.viewState().setCodeTab(tab);
    refresh();
}

void PageCodeView::selectUiFile(const QString& path)
{
    // A path that is not one of the page's UI files is ignored, and so is the file already
    // selected, which avoids a needless refresh.
    if (!m_uiFiles.contains(path) || path == m_selectedUi)
        return;
    m_selectedUi = path;
    refresh();
}

QStringList PageCodeView::fileTabLabels() const
{
    QStringList labels;
    if (m_fileStrip->isHidden())
        return labels;
    for (const QToolButton* tab : m_fileTabs)
        labels.append(tab->text());
    return labels;
}

CodeEditor* PageCodeView::uiEditor() const
{
    return m_ui->editor();
}

CodeEditor* PageCodeView::apiEditor() const
{
    return m_api->editor();
}

bool PageCodeView::isLoaded(CodeTab tab) const
{
    // The Plan tab has no editor, so asking about it gives the UI editor's state.
    return (tab == CodeTab::api ? m_api : m_ui)->isLoaded();
}

void PageCodeView::saveOpenFile()
{
    switch (tab()) {
    case CodeTab::ui:
        // What gets saved depends on the tab. On UI, only the selected file. On API, only the
        // route file, and only if it is among the listed files. On Plan, every unsaved edit, which
        // is what nullopt means.
        if (!m_selectedUi.isEmpty())
            detach(saveEdits(&m_workspace, QStringList { m_selectedUi }));
        break;
    case CodeTab::api:
        if (m_files.contains(m_apiFile))
            detach(saveEdits(&m_workspace, QStringList { m_apiFile }));
        break;
    case CodeTab::plan:
        detach(saveEdits(&m_workspace));
        break;
    }
}

// Drawing -----------------------------------------------------------------------------------------

void PageCodeView::refresh()
{
    const PageSpec* shown = page();
    if (!shown)
        return; // the page left the plan; the workspace shows something else next
    const PageSpec& page = *shown;
    const bool busy = m_workspace.isBusy();
    m_header->showPage(page, busy, bool(m_hooks.pageDetails));
    // The notes row shows only for a failed page with notes that are not blank. Otherwise the old
    // notes stay in the box, hidden.
    const bool failed = page.status == PageStatus::failed && !page.notes.trimmed().isEmpty();
    m_notes->parentWidget()->setVisible(failed);
    if (failed)
        m_notes->setNotes(page.notes);

    // The listing comes first, because every later step depends on m_files and m_uiFiles.
    listFiles();
    // With no files, the view shows the no-code panel and drops both editors so that no stale file
    // stays open. The write button there also needs the workspace not to be busy.
    if (m_files.isEmpty()) {
        m_noCode->showPage(page, !busy, m_workspace.project().scaffolded);
        m_body->setCurrentWidget(m_noCode);
        m_ui->drop();
        m_api->drop();
        return;
    }
    m_body->setCurrentWidget(m_code);
    // Runs before the fallback below, so the file of an opened problem wins over the first UI
    // file.
    followOpenedProblem();
    // Falls back to the first UI file. value(0) gives an empty path when there is none.
    if (m_selectedUi.isEmpty() || !m_uiFiles.contains(m_selectedUi))
        m_selectedUi = m_uiFiles.value(0);

    const CodeEditsState& edits = m_workspace.codeEdits();
    // Hot reload shows only while the app runs. Save shows only when there are edits, and is
    // disabled while a save is in progress.
    m_hotReload->setVisible(m_workspace.appRunning());
    m_save->setVisible(edits.hasEdits());
    m_save->setText(PageCodeRules::saveLabel(edits.edits().size()));
    m_save->setEnabled(!edits.saving());

    const CodeTab current = tab();
    m_tabs->setSelected(indexOf(current));
    syncFileTabs();
    // The file strip shows only on the UI tab with two or more UI files. syncFileTabs still runs
    // on the other tabs, so the labels stay current.
    m_fileStrip->setVisible(current == CodeTab::ui && m_uiFiles.size() >= 2);
    switch (current) {
    case CodeTab::ui:
        // With no UI file, the empty host shows and the editor is dropped.
        if (m_selectedUi.isEmpty()) {
            m_tabStack->setCurrentWidget(m_uiPage);
            m_ui->drop();
        } else {
            m_ui->show(m_selectedUi);
            m_tabStack->setCurrentWidget(m_uiPage);
        }
        break;
    case CodeTab::api:
        // The API tab needs the route file among the listed files. Without it, the "no API routes"
        // label shows instead.
        if (m_files.contains(m_apiFile)) {
            m_api->show(m_apiFile);
            m_tabStack->setCurrentWidget(m_apiPage);
        } else {
            m_tabStack->setCurrentWidget(m_noApi);
        }
        break;
    case CodeTab::plan:
        m_plan->showPage(page);
        m_tabStack->setCurrentWidget(m_planPage);
        break;
    }
    // Both editors update their problem marks on every refresh, including the one that is not in
    // view.
    m_ui->syncProblems();
    m_api->syncProblems();
}

void PageCodeView::listFiles()
{
    // The listing reads the page's folder: only again when the studio wrote files or the plan
    // changed.
    const std::pair<int, int> at { m_workspace.filesRevision(), m_workspace.revision() };
    // For example, a refresh caused by a busy change at (3, 7) reuses the listing already made at
    // (3, 7). A new filesRevision of 4 makes it read the folder again.
    if (m_listedAt == at)
        return;
    m_listedAt = at;
    const PageSpec* shown = page();
    // A page without a safe id gets an empty API file name.
    m_apiFile = shown && shown->hasSafeId() ? shown->apiFile() : QString();
    m_files = shown ? m_workspace.pageFiles(*shown) : QStringList();
    m_uiFiles = PageCodeRules::uiFiles(m_files, m_apiFile);
}

void PageCodeView::followOpenedProblem()
{
    const std::optional<Problem>& opened = m_workspace.openedProblem();
    if (!opened) {
        // Forgetting the followed problem when none is open lets the same problem be followed
        // again if it is reopened.
        m_followed.reset();
        return;
    }
    // Skips a problem that was already followed, and one whose file is not among this page's
    // files.
    if (opened == m_followed || !m_files.contains(opened->file))
        return;
    // A problem opened from the check list shows its file, once.
    m_followed = opened;
    if (opened->file == m_apiFile) {
        // Sets the tab on the view state directly rather than through selectTab, because refresh
        // is already running and reads the tab next.
        m_workspace.viewState().setCodeTab(CodeTab::api);
    } else {
        m_workspace.viewState().setCodeTab(CodeTab::ui);
        m_selectedUi = opened->file;
    }
}

void PageCodeView::syncFileTabs()
{
    auto* row = static_cast<QHBoxLayout*>(m_fileStrip->layout());
    // Buttons are rebuilt only when the list of UI files changes. Otherwise only their labels and
    // checked states are updated.
    if (m_fileTabsFor != m_uiFiles) {
        qDeleteAll(m_fileTabs);
        m_fileTabs.clear();
        for (const QString& path : std::as_const(m_uiFiles)) {
            auto* tab = new QToolButton;
            tab->setObjectName(QStringLiteral("pageCodeFileTab"));
            tab->setCheckable(true);
            tab->setAutoRaise(true);
            tab->setToolButtonStyle(Qt::ToolButtonTextOnly);
            tab->setToolTip(path);
            connect(tab, &QToolButton::clicked, this, [this, path] { selectUiFile(path); });
            // Inserts each tab before the trailing stretch added in the constructor, which keeps
            // the tabs left-aligned in file order.
            row->insertWidget(row->count() - 1, tab);
            m_fileTabs.append(tab);
        }
        m_fileTabsFor = m_uiFiles;
    }
    const PageSpec* shown = page();
    const QString uiDir = shown && shown->hasSafeId() ? shown->uiDir() : QString();
    const CodeEditsState& edits = m_workspace.codeEdits();
    // Index i pairs button i with m_uiFiles[i]. This holds because m_fileTabsFor equals m_uiFiles
    // after the rebuild above.
    for (qsizetype i = 0; i < m_fileTabs.size(); ++i) {
        const QString& path = m_uiFiles[i];
        // The label is derived from the path, the page's UI folder and whether the file has
        // unsaved edits.
        m_fileTabs[i]->setText(PageCodeRules::fileTabLabel(path, uiDir, edits.isDirty(path)));
        m_fileTabs[i]->setChecked(path == m_selectedUi);
    }
}

// Keyboard ----------------------------------------------------------------------------------------

bool PageCodeView::isSaveKey(QObject* watched, QEvent* event) const
{
    // ShortcutOverride counts as well, so the press is claimed before any shortcut sees it.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held
        = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key->key() != Qt::Key_S || held != kControl)
        return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // Only while this view is on screen in the window the key is for, with no dialog over it.
    return widget && isVisible() && widget->window() == window() && !AppDialog::topmost(this)
        && m_body->currentWidget() == m_code;
}

bool PageCodeView::eventFilter(QObject* watched, QEvent* event)
{
    if (!isSaveKey(watched, event))
        return QWidget::eventFilter(watched, event);
    // Taken before any shortcut (the editor's own Save among them), so one press saves once.
    event->accept();
    // Only a real press saves. The ShortcutOverride and auto-repeated presses are still accepted
    // and swallowed, so holding the keys down saves once.
    if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        saveOpenFile();
    return true;
}

} // namespace Velmora
