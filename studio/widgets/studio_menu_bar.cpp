#include "widgets/studio_menu_bar.h"

#include "config/built_in_settings.h"
#include "controllers/theme_controller.h"
#include "controllers/workspace_controller.h"
#include "core/registry.h"
#include "navigator.h"
#include "routes.h"
#include "services/host_os.h"
#include "themes/studio_icons.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

namespace Velmora {

namespace {

WorkspaceMenuHooks& hooks()
{
    static WorkspaceMenuHooks installed;
    return installed;
}

void toggleFullScreen(QWidget* window)
{
    if (window->isFullScreen())
        window->showMaximized();
    else
        window->showFullScreen();
}

} // namespace

StudioMenuBar::StudioMenuBar(Navigator& navigator, ThemeController* theme, QWidget* parent)
    : QMenuBar(parent)
    , m_navigator(navigator)
    , m_theme(theme)
{
    setNativeMenuBar(false);
    setObjectName(QStringLiteral("studioMenuBar"));

    QMenu* file = addMenu(QStringLiteral("File"));
    add(file, QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("home"),
        [this] { Navigation::goHome(m_navigator); });
    m_workspaceActions.append(add(
        file, QStringLiteral("appSettings"), QStringLiteral("App settings…"), QStringLiteral("settings"), [] {
            if (hooks().appSettings && (!hooks().canOpenAppSettings || hooks().canOpenAppSettings()))
                hooks().appSettings();
        }));
    m_workspaceActions.append(add(file, QStringLiteral("openFolder"),
        QStringLiteral("Open the project folder"), QStringLiteral("folder"), [] {
            if (WorkspaceController* workspace = Registry::find<WorkspaceController>())
                HostOs::openFolder(workspace->project().folder);
        }));
    file->addSeparator();
    add(file, QStringLiteral("exit"), QStringLiteral("Exit"), QStringLiteral("exit"),
        [this] { window()->close(); });

    QMenu* view = addMenu(QStringLiteral("View"));
    QMenu* appearance = view->addMenu(StudioIcons::icon(QStringLiteral("sun")), QStringLiteral("Appearance"));
    m_appearance = new QActionGroup(this);
    for (AppearanceMode mode : enumValues<AppearanceMode>()) {
        QAction* item = add(
            appearance, QStringLiteral("appearance:") + enumName(mode), enumLabel(mode), {}, [this, mode] {
                if (m_theme)
                    m_theme->setMode(mode);
            });
        item->setCheckable(true);
        m_appearance->addAction(item);
    }
    m_workspaceActions.append(add(
        view, QStringLiteral("toggleSidebar"), QStringLiteral("Hide pages"), QStringLiteral("sidebar"), [] {
            if (hooks().toggleSidebar)
                hooks().toggleSidebar();
        }));
    m_workspaceActions.append(add(view, QStringLiteral("toggleAssistant"),
        QStringLiteral("Hide the assistant"), QStringLiteral("sparkle"), [] {
            if (hooks().toggleAssistant)
                hooks().toggleAssistant();
        }));
    m_workspaceActions.append(
        add(view, QStringLiteral("terminal"), QStringLiteral("Terminal"), QStringLiteral("terminal"), [] {
            if (hooks().showTerminal)
                hooks().showTerminal();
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

    for (QMenu* menu : { file, view, help, appearance })
        connect(menu, &QMenu::aboutToShow, this, &StudioMenuBar::refresh);
    connect(&m_navigator, &Navigator::stackChanged, this, &StudioMenuBar::refresh);
    if (m_theme)
        connect(m_theme, &ThemeController::modeChanged, this, &StudioMenuBar::refresh);
    refresh();
}

void StudioMenuBar::setWorkspaceHooks(WorkspaceMenuHooks installed)
{
    hooks() = std::move(installed);
}

const WorkspaceMenuHooks& StudioMenuBar::workspaceHooks()
{
    return hooks();
}

QAction* StudioMenuBar::add(
    QMenu* menu, const QString& name, const QString& text, const QString& icon, std::function<void()> run)
{
    QAction* item = icon.isEmpty() ? menu->addAction(text) : menu->addAction(StudioIcons::icon(icon), text);
    item->setObjectName(name);
    connect(item, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return item;
}

QAction* StudioMenuBar::action(const QString& name) const
{
    return findChild<QAction*>(name);
}

bool StudioMenuBar::workspaceShown() const
{
    return Registry::find<WorkspaceController>() && m_navigator.currentRoute() == Routes::workspace;
}

void StudioMenuBar::refresh()
{
    const bool workspace = workspaceShown();
    for (QAction* item : std::as_const(m_workspaceActions))
        item->setVisible(workspace);

    const WorkspaceMenuHooks& installed = hooks();
    action(QStringLiteral("appSettings"))
        ->setEnabled(
            installed.appSettings && (!installed.canOpenAppSettings || installed.canOpenAppSettings()));
    QAction* sidebar = action(QStringLiteral("toggleSidebar"));
    sidebar->setEnabled(bool(installed.toggleSidebar));
    sidebar->setText(!installed.sidebarOpen || installed.sidebarOpen() ? QStringLiteral("Hide pages")
                                                                       : QStringLiteral("Show pages"));
    QAction* assistant = action(QStringLiteral("toggleAssistant"));
    assistant->setEnabled(bool(installed.toggleAssistant));
    assistant->setText(!installed.assistantOpen || installed.assistantOpen()
            ? QStringLiteral("Hide the assistant")
            : QStringLiteral("Show the assistant"));
    action(QStringLiteral("terminal"))->setEnabled(bool(installed.showTerminal));

    if (m_theme) {
        for (QAction* item : m_appearance->actions())
            item->setChecked(item->objectName() == QStringLiteral("appearance:") + enumName(m_theme->mode()));
    }
}

void StudioMenuBar::openSitePage(const QString& path)
{
    QDesktopServices::openUrl(QUrl(BuiltInSettings::joinUrl(BuiltInSettings::siteUrl(), path)));
}

} // namespace Velmora
