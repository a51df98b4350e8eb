#pragma once

#include <QMenuBar>

#include <functional>

class QAction;
class QActionGroup;

namespace Velmora {

class Navigator;
class ThemeController;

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
/// workspace is open and "/workspace" is the current route; every menu refreshes as it opens,
/// and the bar refreshes whenever the route changes.
class StudioMenuBar : public QMenuBar {
    Q_OBJECT
public:
    StudioMenuBar(Navigator& navigator, ThemeController* theme, QWidget* parent = nullptr);

    /// Installed by the workspace screens; empty hooks when the workspace goes.
    static void setWorkspaceHooks(WorkspaceMenuHooks hooks);
    static const WorkspaceMenuHooks& workspaceHooks();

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

    Navigator& m_navigator;
    ThemeController* m_theme;
    QList<QAction*> m_workspaceActions;
    QActionGroup* m_appearance = nullptr;
};

} // namespace Velmora
