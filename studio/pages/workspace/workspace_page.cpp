#include "pages/workspace/workspace_page.h"

#include "controllers/workspace_controller.h"
#include "navigation.h"
#include "pages/workspace/stage_area.h"
#include "pages/workspace/workspace_sidebar.h"
#include "widgets/studio/basics.h"
#include "widgets/studio/indicators.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace Velmora {

namespace {

/// Until the workspace has its own bar: the logo, the project's name and the way home.
QWidget* makePlainTopBar(WorkspaceController& workspace)
{
    auto* bar = new PanelBar;
    QToolButton* showPages = makeIconButton(QStringLiteral("sidebar"), QStringLiteral("Show the pages pane"));
    showPages->setObjectName(QStringLiteral("workspaceShowSidebar"));
    showPages->setVisible(!workspace.sidebarOpen());
    QObject::connect(showPages, &QToolButton::clicked, bar, [&workspace] { workspace.toggleSidebar(); });
    QObject::connect(&workspace.viewState(), &ViewState::changed, showPages,
        [showPages, &workspace] { showPages->setVisible(!workspace.sidebarOpen()); });
    bar->row()->addWidget(showPages);
    QPushButton* home
        = makeButton(QStringLiteral("Home"), QStringLiteral("text"), QStringLiteral("arrow-left"));
    home->setObjectName(QStringLiteral("workspaceHome"));
    QObject::connect(home, &QPushButton::clicked, bar, [] { Navigation::goHome(); });
    bar->row()->addWidget(new AppLogo(26));
    bar->row()->addWidget(makeLabel(workspace.project().name, QStringLiteral("heading")));
    bar->row()->addStretch(1);
    bar->row()->addWidget(home);
    return bar;
}

} // namespace

WorkspacePage::WorkspacePage(WorkspaceController& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_column(new QVBoxLayout(this))
    , m_body(new QHBoxLayout)
    , m_main(new QStackedWidget)
    , m_stageArea(new StageArea(workspace))
{
    setProperty("role", QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);
    m_main->setObjectName(QStringLiteral("workspaceMain"));
    m_main->addWidget(m_stageArea);

    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    m_body->addWidget(m_main, 1);
    m_column->addLayout(m_body, 1);
    setTopBar(makePlainTopBar(workspace));
    setSidebar(new WorkspaceSidebar(workspace));
    connect(&workspace.viewState(), &ViewState::changed, this, &WorkspacePage::syncSidebar);
}

void WorkspacePage::syncSidebar()
{
    if (m_sidebar)
        m_sidebar->setVisible(m_workspace.sidebarOpen());
}

void WorkspacePage::setTopBar(QWidget* bar)
{
    fillSlot(m_column, 0, m_topBar, bar);
}

void WorkspacePage::setSidebar(QWidget* sidebar)
{
    fillSlot(m_body, 0, m_sidebar, sidebar);
    syncSidebar();
}

void WorkspacePage::setStatusBar(QWidget* bar)
{
    fillSlot(m_column, m_column->count(), m_statusBar, bar);
}

void WorkspacePage::fillSlot(QBoxLayout* layout, int index, QWidget*& slot, QWidget* widget)
{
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
