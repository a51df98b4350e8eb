/*
 * Builds the workspace screen as a column holding the top bar, a row of the sidebar and the
 * stacked main area, and the status bar. The page owns one shared hook set. fillHooks fills the
 * hooks whose dialogs and views exist, and the same pointer goes to the stage area, top bar and
 * sidebar. After a caller edits hooks(), hooksChanged hands the set out again and rebuilds the
 * menu bar's items. Each change of the workspace's view state runs syncSidebar and syncMain, which
 * sweep the sidebar's width and pick the stage area or the terminal panel.
 */
#include "pages/workspace/workspace_page.h"

#include "controllers/workspace_controller.h"
#include "pages/workspace/check_view.h"
#include "pages/workspace/list_features_dialog.h"
#include "pages/workspace/page_code_view.h"
#include "pages/workspace/page_dialogs.h"
#include "pages/workspace/schema_view.h"
#include "pages/workspace/shared_file_dialog.h"
#include "pages/workspace/stage_area.h"
#include "pages/workspace/terminal/terminal_panel.h"
#include "pages/workspace/terminal/workspace_status_bar.h"
#include "pages/workspace/workspace_sidebar.h"
#include "pages/workspace/workspace_top_bar.h"
#include "themes/studio_motion.h"
#include "widgets/studio_menu_bar.h"

#include <QBoxLayout>
#include <QStackedWidget>
#include <QVariantAnimation>

namespace Velmora {

WorkspacePage::WorkspacePage(WorkspaceController& workspace, WorkspacePageParts parts, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_parts(parts)
    , m_menus(parts.menus)
    , m_column(new QVBoxLayout(this))
    , m_body(new QHBoxLayout)
    , m_main(new QStackedWidget)
{
    setProperty("role", QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);
    // Before any piece is made: the assistant dock keeps a copy.
    fillHooks();
    m_stageArea = new StageArea(workspace, m_hooks);
    m_main->setObjectName(QStringLiteral("workspaceMain"));
    m_main->addWidget(m_stageArea);
    if (parts.terminals) {
        // The panel's close callback holds a QPointer, so a close that arrives after the
        // controller is gone does nothing instead of calling through a dead reference.
        QPointer<WorkspaceController> guard(&workspace);
        m_terminalPanel = new TerminalPanel(*parts.terminals, [guard] {
            if (guard)
                guard->hideTerminal();
        });
        m_main->addWidget(m_terminalPanel);
    }

    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    // The stack takes all spare width; setSidebar later inserts the sidebar at index 0 of this
    // row, to the left of the stack.
    m_body->addWidget(m_main, 1);
    m_column->addLayout(m_body, 1);
    // The body row is already in the column, so inserting the top bar at index 0 puts it above the
    // row; the status bar is inserted at the end, below it.
    setTopBar(new WorkspaceTopBar(workspace, m_hooks, parts.terminals, parts.session));
    auto* sidebar = new WorkspaceSidebar(workspace);
    sidebar->setHooks(m_hooks);
    setSidebar(sidebar);
    // The status bar needs both the terminals and the theme; without either its slot stays empty.
    if (parts.terminals && parts.theme)
        setStatusBar(new WorkspaceStatusBar(workspace, *parts.terminals, *parts.theme));
    connect(&workspace.viewState(), &ViewState::changed, this, [this] {
        syncSidebar();
        syncMain();
    });
    // The connection only fires on later changes, so the right pane is picked now; the sidebar
    // needs no sync here because setSidebar already sized it from the flag.
    syncMain();
    lendMenuHooks();
}

WorkspacePage::~WorkspacePage()
{
    // The menus outlive the page: their workspace items go with it.
    if (m_menus)
        m_menus->setWorkspaceHooks({});
}

void WorkspacePage::fillHooks()
{
    // Dialogs and views that are there fill their hook here; the others stay empty, and the
    // controls that open them say they come later.
    QPointer<WorkspaceController> workspace(&m_workspace);
    m_hooks->addPageDialog = [this, workspace] {
        if (workspace)
            showAddPageDialog(*workspace, this);
    };
    m_hooks->pageDetails = [this, workspace](const QString& pageId) {
        if (workspace)
            showPageDetailsDialog(*workspace, pageId, this);
    };
    m_hooks->listFeatures = [this, workspace](const QString& pageId) {
        if (workspace)
            showListFeaturesDialog(*workspace, pageId, this);
    };
    m_hooks->openSharedFile = [this, workspace](const QString& path) {
        if (workspace)
            showSharedFileDialog(workspace->project().folder, path, this);
    };
    m_hooks->schemaView = [this, workspace]() -> QWidget* {
        // The schema view gets the hook set as it stands when the view is made.
        return workspace ? new SchemaView(*workspace, *m_hooks) : nullptr;
    };
    m_hooks->checkView = [workspace]() -> QWidget* {
        return workspace ? new CheckView(*workspace) : nullptr;
    };
    // The code view reads the other hooks when it is made, so it gets the set as it is then.
    m_hooks->pageCodeView = [this, workspace](const QString& pageId) -> QWidget* {
        return workspace ? new PageCodeView(*workspace, pageId, *m_hooks) : nullptr;
    };
}

void WorkspacePage::hooksChanged()
{
    // m_hooks is the same pointer each time; passing it again lets each piece re-read it, for
    // example the sidebar recomputes its add button.
    m_stageArea->setHooks(m_hooks);
    // qobject_cast gives null when the slot is empty or holds another kind of widget set through
    // setTopBar, and that widget is then skipped.
    if (auto* bar = qobject_cast<WorkspaceTopBar*>(m_topBar))
        bar->setHooks(m_hooks);
    if (auto* sidebar = qobject_cast<WorkspaceSidebar*>(m_sidebar))
        sidebar->setHooks(m_hooks);
    lendMenuHooks();
}

void WorkspacePage::lendMenuHooks()
{
    if (!m_menus)
        return;
    QPointer<WorkspaceController> workspace(&m_workspace);
    WorkspaceMenuHooks menu;
    // The menu gets a copy of the appSettings hook, so a later edit reaches the menu only through
    // another hooksChanged.
    menu.appSettings = m_hooks->appSettings;
    // App settings cannot be opened while the workspace is busy.
    menu.canOpenAppSettings = [workspace] { return workspace && !workspace->isBusy(); };
    menu.sidebarOpen = [workspace] { return workspace && workspace->sidebarOpen(); };
    menu.toggleSidebar = [workspace] {
        if (workspace)
            workspace->toggleSidebar();
    };
    menu.assistantOpen = [workspace] { return workspace && workspace->assistantOpen(); };
    menu.toggleAssistant = [workspace] {
        if (workspace)
            workspace->toggleAssistant();
    };
    // Without a terminal panel, showTerminal stays empty, because the main area then has nothing
    // to switch to.
    if (m_terminalPanel) {
        menu.showTerminal = [workspace] {
            if (workspace)
                workspace->showTerminal();
        };
    }
    m_menus->setWorkspaceHooks(std::move(menu));
}

void WorkspacePage::syncMain()
{
    // Without a terminal panel the stage area is shown whatever the view says.
    const bool terminal = m_terminalPanel && m_workspace.view() == WorkspaceView::terminal;
    QWidget* shown = terminal ? static_cast<QWidget*>(m_terminalPanel) : m_stageArea;
    if (m_main->currentWidget() == shown)
        return;
    // The one going away gives up the keyboard focus with it.
    const bool hadFocus = m_main->currentWidget() && m_main->currentWidget()->isAncestorOf(focusWidget());
    m_main->setCurrentWidget(shown);
    if (hadFocus)
        shown->setFocus();
}

void WorkspacePage::syncSidebar()
{
    if (!m_sidebar)
        return;
    const bool open = m_workspace.sidebarOpen();
    // The call returns early only when the flag matches and no sweep is running; during a sweep,
    // an unchanged flag still restarts it from the current width toward the same target.
    if (open == m_sidebarShown
        && (!m_sidebarAnimation || m_sidebarAnimation->state() != QAbstractAnimation::Running))
        return;
    m_sidebarShown = open;
    const int target = open ? WorkspaceSidebar::kWidth : 0;
    // With reduced motion, or while the page is hidden, there is no sweep: any running one is
    // stopped and the end state is set at once.
    if (StudioMotion::reduced() || !isVisible()) {
        if (m_sidebarAnimation)
            m_sidebarAnimation->stop();
        m_sidebar->setFixedWidth(target);
        m_sidebar->setVisible(open);
        return;
    }
    if (!m_sidebarAnimation) {
        // The animation is made once, on the first sweep, and is reused by later ones.
        m_sidebarAnimation = new QVariantAnimation(this);
        m_sidebarAnimation->setDuration(kSidebarAnimationMs);
        m_sidebarAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_sidebarAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (m_sidebar)
                m_sidebar->setFixedWidth(value.toInt());
        });
        connect(m_sidebarAnimation, &QVariantAnimation::finished, this, [this] {
            // m_sidebarShown is read when the sweep ends, so a closing sweep hides the sidebar
            // only after it has shrunk to 0.
            if (m_sidebar)
                m_sidebar->setVisible(m_sidebarShown);
        });
    }
    m_sidebarAnimation->stop();
    // The sweep starts from the current width, so reversing midway continues from where it is; for
    // example, a sidebar at 120 px that is reopened grows from 120 to kWidth. A hidden sidebar
    // starts from 0.
    m_sidebarAnimation->setStartValue(m_sidebar->isVisible() ? m_sidebar->width() : 0);
    m_sidebarAnimation->setEndValue(target);
    // The sidebar is made visible before the sweep starts, so an opening sweep is seen from width
    // 0.
    m_sidebar->setVisible(true);
    m_sidebarAnimation->start();
}

void WorkspacePage::setTopBar(QWidget* bar)
{
    fillSlot(m_column, 0, m_topBar, bar);
}

void WorkspacePage::setSidebar(QWidget* sidebar)
{
    // Any running sweep is stopped before fillSlot deletes the old sidebar, so no step resizes a
    // widget that is being replaced.
    if (m_sidebarAnimation)
        m_sidebarAnimation->stop();
    fillSlot(m_body, 0, m_sidebar, sidebar);
    if (!m_sidebar)
        return;
    // A new sidebar starts where the flag says, without a sweep.
    m_sidebarShown = m_workspace.sidebarOpen();
    m_sidebar->setFixedWidth(m_sidebarShown ? WorkspaceSidebar::kWidth : 0);
    m_sidebar->setVisible(m_sidebarShown);
}

void WorkspacePage::setStatusBar(QWidget* bar)
{
    fillSlot(m_column, m_column->count(), m_statusBar, bar);
}

void WorkspacePage::fillSlot(QBoxLayout* layout, int index, QWidget*& slot, QWidget* widget)
{
    // A filled slot gives its place to the new widget: the given index is replaced by the old
    // widget's index, and the old widget is deleted. The std::min clamp turns an index past the
    // end into an append. Passing null only empties the slot.
    if (slot) {
        index = layout->indexOf(slot);
        layout->removeWidget(slot);
        delete slot;
        slot = nullptr;
    }
    if (!widget)
        return;
    slot = widget;
    layout->insertWidget(std::min(index, int(layout->count())), widget);
}

} // namespace Velmora
