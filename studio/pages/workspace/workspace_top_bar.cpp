/*
 * Builds the workspace's top bar and keeps it in step with the workspace. The constructor lays out
 * one row (show-pages button, logo, project menu button, the middle widget holding the stage bar
 * between two stretches, optional run buttons, account button). It wires the workspace's revision
 * and view-state signals to the project name and the show-pages button. The project menu is
 * rebuilt from nothing by fillProjectMenu on each open, on setHooks and on projectMenu(), so it
 * reflects the busy flag and hooks of that moment. An event filter on the middle widget switches
 * the stage bar to compact on each resize.
 */
#include "pages/workspace/workspace_top_bar.h"

#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "pages/controller_widgets.h"
#include "pages/workspace/stage_bar.h"
#include "pages/workspace/terminal/run_buttons.h"
#include "pages/workspace/unsaved_code_question.h"
#include "services/host_os.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/account_button.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace Velmora {

// A null hooks pointer is replaced by an empty WorkspaceHooks, so m_hooks is never null and
// fillProjectMenu can dereference it. m_workspace is a QPointer, so the lambdas below test it
// before use.
WorkspaceTopBar::WorkspaceTopBar(WorkspaceController& workspace, SharedWorkspaceHooks hooks,
    TerminalController* terminals, SessionController* session, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_hooks(hooks ? std::move(hooks) : std::make_shared<const WorkspaceHooks>())
    , m_project(new QToolButton)
    , m_projectMenu(new QMenu(this))
    , m_middle(new QWidget)
    , m_stageBar(new StageBar(workspace))
    , m_account(makeAccountButton(session))
{
    setObjectName(QStringLiteral("workspaceTopBar"));
    setFixedHeight(kHeight);

    m_project->setObjectName(QStringLiteral("projectMenuButton"));
    m_project->setToolTip(QStringLiteral("Project"));
    m_project->setAccessibleName(QStringLiteral("Project"));
    // Leaves 28 pixels beyond the elided name's 200 for the "  ▾" that refreshProjectName appends.
    m_project->setMaximumWidth(kProjectNameWidth + 28);
    m_project->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // With InstantPopup a click opens the menu directly, which emits aboutToShow and so refills it
    // first.
    m_project->setPopupMode(QToolButton::InstantPopup);
    m_project->setMenu(m_projectMenu);
    m_project->setCursor(Qt::PointingHandCursor);
    m_project->setProperty("role", QStringLiteral("projectMenu"));
    m_projectMenu->setObjectName(QStringLiteral("projectMenu"));
    m_projectMenu->setToolTipsVisible(true);
    // Filled as it opens, so "App settings" follows what runs at that moment.
    connect(m_projectMenu, &QMenu::aboutToShow, this, &WorkspaceTopBar::fillProjectMenu);

    // The stage bar sits centred in what the sides leave; it turns compact when that is narrow.
    auto* middleRow = new QHBoxLayout(m_middle);
    middleRow->setContentsMargins(0, 0, 0, 0);
    middleRow->addStretch(1);
    middleRow->addWidget(m_stageBar);
    middleRow->addStretch(1);
    m_middle->setMinimumWidth(0);
    // The Ignored horizontal policy lets the middle shrink below the stage bar's size hint, so the
    // resize seen by eventFilter can be narrow enough to make the bar compact instead of the
    // layout holding it wide.
    m_middle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_middle->installEventFilter(this);

    // While the pages pane is hidden, a way back to it sits before the logo.
    QToolButton* showPages = makeIconButton(QStringLiteral("sidebar"), QStringLiteral("Show the pages pane"));
    showPages->setObjectName(QStringLiteral("workspaceShowSidebar"));
    connect(showPages, &QToolButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->toggleSidebar();
    });
    // The button shows only while a workspace exists and its sidebar is closed. It is re-checked
    // on every ViewState change and once now for the starting state. Using showPages as the
    // receiver ends the connection with the button.
    const auto syncShowPages
        = [this, showPages] { showPages->setVisible(m_workspace && !m_workspace->sidebarOpen()); };
    connect(&workspace.viewState(), &ViewState::changed, showPages, syncShowPages);
    syncShowPages();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 12, 0);
    row->setSpacing(10);
    row->addWidget(showPages);
    row->addWidget(new AppLogo(26));
    row->addWidget(m_project);
    row->addWidget(m_middle, 1);
    // Without a terminal controller no RunButtons is made and m_runButtons stays null.
    if (terminals) {
        m_runButtons = new RunButtons(workspace, *terminals);
        row->addWidget(m_runButtons);
    }
    row->addWidget(m_account);

    // The name follows every revision. The menu is filled once here, so it has its actions before
    // it is first shown.
    connect(&workspace, &WorkspaceController::revisionChanged, this, &WorkspaceTopBar::refreshProjectName);
    refreshProjectName();
    fillProjectMenu();
}

void WorkspaceTopBar::setHooks(SharedWorkspaceHooks hooks)
{
    // Same null rule as the constructor; the refill makes "App settings" use the new hook.
    m_hooks = hooks ? std::move(hooks) : std::make_shared<const WorkspaceHooks>();
    fillProjectMenu();
}

QMenu* WorkspaceTopBar::projectMenu()
{
    fillProjectMenu();
    return m_projectMenu;
}

void WorkspaceTopBar::refreshProjectName()
{
    if (!m_workspace)
        return;
    const QString name = m_workspace->project().name;
    // The name is cut to 200 pixels with an ellipsis on the right, then the arrow is appended,
    // e.g. a long name becomes "My very long proj…  ▾".
    m_project->setText(
        m_project->fontMetrics().elidedText(name, Qt::ElideRight, kProjectNameWidth) + QStringLiteral("  ▾"));
}

void WorkspaceTopBar::fillProjectMenu()
{
    // Clearing first keeps repeated fills from stacking duplicate items.
    m_projectMenu->clear();
    // A vanished workspace counts as busy. Only "App settings" is given !busy; Home and the folder
    // action stay available.
    const bool busy = !m_workspace || m_workspace->isBusy();
    QAction* home
        = m_projectMenu->addAction(StudioIcons::icon(QStringLiteral("home")), QStringLiteral("Home"));
    home->setObjectName(QStringLiteral("projectHome"));
    // Going home deletes this page, the menu with it; the menu is still inside the click that
    // triggered the action, so the navigation waits for the next turn of the event loop.
    connect(
        home, &QAction::triggered, this, [this] { detach(goHomeSettlingCode(this)); }, Qt::QueuedConnection);
    QAction* settings = addHookAction(m_projectMenu, QStringLiteral("App settings"),
        QStringLiteral("The app settings dialog"), m_hooks->appSettings, !busy);
    settings->setIcon(StudioIcons::icon(QStringLiteral("settings")));
    settings->setObjectName(QStringLiteral("projectAppSettings"));
    QAction* folder = m_projectMenu->addAction(
        StudioIcons::icon(QStringLiteral("folder")), QStringLiteral("Open the project folder"));
    folder->setObjectName(QStringLiteral("projectOpenFolder"));
    // The folder is opened without awaiting the result, and nothing happens once the workspace is
    // gone.
    connect(folder, &QAction::triggered, this, [this] {
        if (m_workspace)
            detach(HostOs::openFolder(m_workspace->project().folder));
    });
}

bool WorkspaceTopBar::eventFilter(QObject* watched, QEvent* event)
{
    // The compact switch is recomputed from the middle's width on every resize. The event is still
    // passed on to the base filter.
    if (watched == m_middle && event->type() == QEvent::Resize)
        m_stageBar->setCompact(m_middle->width() < StageBar::kCompactBelow);
    return QWidget::eventFilter(watched, event);
}

void WorkspaceTopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const StudioPalette& palette = StudioPalette::current();
    // Chrome fills the bar, then a 1-pixel border line is drawn along its bottom row.
    painter.fillRect(rect(), palette.chrome);
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette.border);
}

} // namespace Velmora
