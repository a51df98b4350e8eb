#pragma once

#include "themes/appearance_mode.h"

#include <QMenuBar>

#include <functional>

class QAction;
class QActionGroup;

namespace Velmora {

/// What the shell lends the menus. A missing hook leaves its item doing nothing.
struct StudioMenuHooks {
    /// "Home": back to the projects screen.
    std::function<void()> goHome;
    /// Whether a workspace is open and its screen is the current one; its items show only then.
    std::function<bool()> workspaceShown;
    /// "Open the project folder" of the open workspace.
    std::function<void()> openProjectFolder;
    /// The appearance mode now (its item is checked) and the choice of another.
    std::function<AppearanceMode()> appearance;
    std::function<void(AppearanceMode)> setAppearance;
};

/// What the workspace screens lend the menus while a workspace is open. A missing hook leaves
/// its item disabled.
struct WorkspaceMenuHooks {
    std::function<void()> appSettings;
    /// Whether the app settings may open now (nothing is running).
    std::function<bool()> canOpenAppSettings;
    std::function<bool()> sidebarOpen;
    std::function<void()> toggleSidebar;
    std::function<bool()> assistantOpen;
    std::function<void()> toggleAssistant;
    std::function<void()> showTerminal;
};

/// The title bar's menus: "File", "View" and "Help". The workspace items appear only while a
/// workspace is open and on screen (StudioMenuHooks::workspaceShown); every menu refreshes as it
/// opens, and whoever lends the hooks calls refresh when what they answer changes (the route,
/// the appearance).
class StudioMenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit StudioMenuBar(QWidget* parent = nullptr);

    /// Installed by the shell.
    void setHooks(StudioMenuHooks hooks);
    /// Installed by the workspace screens; empty hooks when the workspace goes.
    void setWorkspaceHooks(WorkspaceMenuHooks hooks);
    const WorkspaceMenuHooks& workspaceHooks() const { return m_workspaceHooks; }

    /// Whether the workspace items are shown now.
    bool workspaceShown() const;
    /// Named actions for tests and screen fixtures: "home", "appSettings", "openFolder", "exit",
    /// "appearance:<mode>", "toggleSidebar", "toggleAssistant", "terminal", "fullScreen",
    /// "documentation", "gettingStarted", "whatsNew", "reportProblem", "contactSupport", "about".
    QAction* action(const QString& name) const;

    void refresh();

Q_SIGNALS:
    void aboutRequested();

private:
    QAction* add(QMenu* menu, const QString& name, const QString& text, const QString& icon,
        std::function<void()> run);
    void openSitePage(const QString& path);

    StudioMenuHooks m_hooks;
    WorkspaceMenuHooks m_workspaceHooks;
    QList<QAction*> m_workspaceActions;
    QActionGroup* m_appearance = nullptr;
};

} // namespace Velmora
