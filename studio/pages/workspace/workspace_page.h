#pragma once

#include "pages/workspace/workspace_hooks.h"

#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QStackedWidget;
class QVariantAnimation;

namespace Velmora {

class SessionController;
class StageArea;
class StudioMenuBar;
class TerminalController;
class TerminalPanel;
class ThemeController;
class WorkspaceController;

/// What the workspace screen shows besides the workspace itself; each may be missing (tools and
/// tests), and the piece that needs it is then left out.
struct WorkspacePageParts {
    TerminalController* terminals = nullptr;
    ThemeController* theme = nullptr;
    SessionController* session = nullptr;
    /// Gets the workspace's menu items while the page lives.
    StudioMenuBar* menus = nullptr;
};

/// The workspace of one project ("/workspace"): from top to bottom the top bar, a row of the
/// sidebar and the main area, and the status bar. The main area stacks the stage area and the
/// terminal panel and shows one of them: the terminal panel while the terminal is the view.
class WorkspacePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidebarAnimationMs = 180;

    explicit WorkspacePage(
        WorkspaceController& workspace, WorkspacePageParts parts = {}, QWidget* parent = nullptr);
    ~WorkspacePage() override;

    /// What the screens open. Change it, then call `hooksChanged` so every piece follows.
    WorkspaceHooks& hooks() { return *m_hooks; }
    void hooksChanged();

    /// The main area's stack: the stage area, and the terminal panel when there are terminals.
    QStackedWidget* mainArea() const { return m_main; }
    StageArea* stageArea() const { return m_stageArea; }
    TerminalPanel* terminalPanel() const { return m_terminalPanel; }

    QWidget* topBar() const { return m_topBar; }
    QWidget* sidebar() const { return m_sidebar; }
    QWidget* statusBar() const { return m_statusBar; }
    /// Each puts a widget in its slot (deleting what was there); nullptr empties the slot.
    void setTopBar(QWidget* bar);
    /// The sidebar is shown only while the workspace's sidebar is open.
    void setSidebar(QWidget* sidebar);
    void setStatusBar(QWidget* bar);

private:
    /// The sidebar's slot opens and closes with the workspace's flag (animated).
    void syncSidebar();
    /// The terminal panel shows while the terminal is the view, the stage area otherwise.
    void syncMain();
    void fillHooks();
    void lendMenuHooks();
    void fillSlot(QBoxLayout* layout, int index, QWidget*& slot, QWidget* widget);

    WorkspaceController& m_workspace;
    WorkspacePageParts m_parts;
    QPointer<StudioMenuBar> m_menus;
    std::shared_ptr<WorkspaceHooks> m_hooks = std::make_shared<WorkspaceHooks>();
    QBoxLayout* m_column;
    QBoxLayout* m_body;
    QStackedWidget* m_main;
    StageArea* m_stageArea = nullptr;
    TerminalPanel* m_terminalPanel = nullptr;
    QWidget* m_topBar = nullptr;
    QWidget* m_sidebar = nullptr;
    QWidget* m_statusBar = nullptr;
    QVariantAnimation* m_sidebarAnimation = nullptr;
    bool m_sidebarShown = false;
};

} // namespace Velmora
