/*
 * Builds the File, View and Help menus once, giving each action an object name so that action()
 * and refresh can find it again. Behaviour is borrowed through two hook structs. Each action's
 * lambda reads its hook when triggered, so hooks installed later take effect without rebuilding
 * the menus. refresh derives visibility, enabled state, toggle labels and the appearance check
 * from the hooks. It runs after construction, after each setter and as any menu is about to show,
 * so a menu is current when it opens.
 */
#include "widgets/studio_menu_bar.h"

#include "config/built_in_settings.h"
#include "themes/studio_icons.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

namespace Velmora {

namespace {

void toggleFullScreen(QWidget* window)
{
    // Leaving full screen always goes to maximized, not to any earlier window state.
    if (window->isFullScreen())
        window->showMaximized();
    else
        window->showFullScreen();
}

} // namespace

StudioMenuBar::StudioMenuBar(QWidget* parent)
    : QMenuBar(parent)
{
    setNativeMenuBar(false);
    setObjectName(QStringLiteral("studioMenuBar"));

    QMenu* file = addMenu(QStringLiteral("File"));
    add(file, QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("home"), [this] {
        if (m_hooks.goHome)
            m_hooks.goHome();
    });
    // Workspace items are collected here so that refresh can show or hide them together.
    m_workspaceActions.append(add(file, QStringLiteral("appSettings"), QStringLiteral("App settings…"),
        QStringLiteral("settings"), [this] {
            const WorkspaceMenuHooks& hooks = m_workspaceHooks;
            // Checked again when triggered, because whether settings may open can change after the
            // last refresh. A missing canOpenAppSettings counts as allowed.
            if (hooks.appSettings && (!hooks.canOpenAppSettings || hooks.canOpenAppSettings()))
                hooks.appSettings();
        }));
    m_workspaceActions.append(add(file, QStringLiteral("openFolder"),
        QStringLiteral("Open the project folder"), QStringLiteral("folder"), [this] {
            if (m_hooks.openProjectFolder)
                m_hooks.openProjectFolder();
        }));
    file->addSeparator();
    // window() is the top-level window that holds the menu bar, so Exit closes that window.
    add(file, QStringLiteral("exit"), QStringLiteral("Exit"), QStringLiteral("exit"),
        [this] { window()->close(); });

    QMenu* view = addMenu(QStringLiteral("View"));
    QMenu* appearance = view->addMenu(StudioIcons::icon(QStringLiteral("sun")), QStringLiteral("Appearance"));
    // QActionGroup is exclusive by default, so checking one appearance item unchecks the others.
    m_appearance = new QActionGroup(this);
    for (AppearanceMode mode : enumValues<AppearanceMode>()) {
        QAction* item = add(
            appearance, QStringLiteral("appearance:") + enumName(mode), enumLabel(mode), {}, [this, mode] {
                if (m_hooks.setAppearance)
                    m_hooks.setAppearance(mode);
            });
        item->setCheckable(true);
        m_appearance->addAction(item);
    }
    m_workspaceActions.append(add(view, QStringLiteral("toggleSidebar"), QStringLiteral("Hide pages"),
        QStringLiteral("sidebar"), [this] {
            if (m_workspaceHooks.toggleSidebar)
                m_workspaceHooks.toggleSidebar();
        }));
    m_workspaceActions.append(add(view, QStringLiteral("toggleAssistant"),
        QStringLiteral("Hide the assistant"), QStringLiteral("sparkle"), [this] {
            if (m_workspaceHooks.toggleAssistant)
                m_workspaceHooks.toggleAssistant();
        }));
    m_workspaceActions.append(
        add(view, QStringLiteral("terminal"), QStringLiteral("Terminal"), QStringLiteral("terminal"), [this] {
            if (m_workspaceHooks.showTerminal)
                m_workspaceHooks.showTerminal();
        }));
    view->addSeparator();
    add(view, QStringLiteral("fullScreen"), QStringLiteral("Toggle full screen"),
        QStringLiteral("fullscreen"), [this] { toggleFullScreen(window()); });

    QMenu* help = addMenu(QStringLiteral("Help"));
    add(help, QStringLiteral("documentation"), QStringLiteral("Documentation"), QStringLiteral("book"),
        [this] { openSitePage(QStringLiteral("/docs")); });
    add(help, QStringLiteral("gettingStarted"), QStringLiteral("Getting started"), QStringLiteral("play"),
        [this] { openSitePage(QStringLiteral("/docs/getting-started")); });
    add(help, QStringLiteral("whatsNew"), QStringLiteral("What's new"), QStringLiteral("news"),
        [this] { openSitePage(QStringLiteral("/changelog")); });
    help->addSeparator();
    add(help, QStringLiteral("reportProblem"), QStringLiteral("Report a problem"), QStringLiteral("alert"),
        [this] { openSitePage(QStringLiteral("/support")); });
    add(help, QStringLiteral("contactSupport"), QStringLiteral("Contact support"), QStringLiteral("mail"),
        [] { QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + BuiltInSettings::supportEmail())); });
    help->addSeparator();
    add(help, QStringLiteral("about"), QStringLiteral("About Velmora"), QStringLiteral("info"),
        [this] { Q_EMIT aboutRequested(); });

    // The appearance submenu is included so its checks are refreshed when it opens.
    for (QMenu* menu : { file, view, help, appearance })
        connect(menu, &QMenu::aboutToShow, this, &StudioMenuBar::refresh);
    // With no hooks installed yet, this hides the workspace items, disables the ones that need
    // hooks and leaves every appearance item unchecked.
    refresh();
}

void StudioMenuBar::setHooks(StudioMenuHooks hooks)
{
    m_hooks = std::move(hooks);
    refresh();
}

void StudioMenuBar::setWorkspaceHooks(WorkspaceMenuHooks hooks)
{
    m_workspaceHooks = std::move(hooks);
    refresh();
}

QAction* StudioMenuBar::add(
    QMenu* menu, const QString& name, const QString& text, const QString& icon, std::function<void()> run)
{
    QAction* item = icon.isEmpty() ? menu->addAction(text) : menu->addAction(StudioIcons::icon(icon), text);
    item->setObjectName(name);
    // Each action keeps its own callback. The action is returned so callers can collect it or
    // change it further.
    connect(item, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return item;
}

QAction* StudioMenuBar::action(const QString& name) const
{
    // findChild searches recursively, so it reaches actions owned by the menus. A name not set in
    // the constructor gives null.
    return findChild<QAction*>(name);
}

bool StudioMenuBar::workspaceShown() const
{
    // A missing workspaceShown hook counts as no workspace shown.
    return m_hooks.workspaceShown && m_hooks.workspaceShown();
}

void StudioMenuBar::refresh()
{
    const bool workspace = workspaceShown();
    for (QAction* item : std::as_const(m_workspaceActions))
        item->setVisible(workspace);

    const WorkspaceMenuHooks& installed = m_workspaceHooks;
    // These names must match the ones given in the constructor, because the actions found are used
    // without a null check.
    action(QStringLiteral("appSettings"))
        ->setEnabled(
            installed.appSettings && (!installed.canOpenAppSettings || installed.canOpenAppSettings()));
    QAction* sidebar = action(QStringLiteral("toggleSidebar"));
    sidebar->setEnabled(bool(installed.toggleSidebar));
    // Without a sidebarOpen hook, the label assumes the sidebar is open and offers to hide it. The
    // assistant label below works the same way.
    sidebar->setText(!installed.sidebarOpen || installed.sidebarOpen() ? QStringLiteral("Hide pages")
                                                                       : QStringLiteral("Show pages"));
    QAction* assistant = action(QStringLiteral("toggleAssistant"));
    assistant->setEnabled(bool(installed.toggleAssistant));
    assistant->setText(!installed.assistantOpen || installed.assistantOpen()
            ? QStringLiteral("Hide the assistant")
            : QStringLiteral("Show the assistant"));
    action(QStringLiteral("terminal"))->setEnabled(bool(installed.showTerminal));

    // Without an appearance hook, the checks stay as they were.
    if (m_hooks.appearance) {
        const QString current = QStringLiteral("appearance:") + enumName(m_hooks.appearance());
        for (QAction* item : m_appearance->actions())
            item->setChecked(item->objectName() == current);
    }
}

void StudioMenuBar::openSitePage(const QString& path)
{
    // The path is joined to the site URL from the built-in settings and opened with the system's
    // default handler.
    QDesktopServices::openUrl(QUrl(BuiltInSettings::joinUrl(BuiltInSettings::siteUrl(), path)));
}

} // namespace Velmora
