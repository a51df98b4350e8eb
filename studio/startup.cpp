#include "startup.h"

#include "controllers/projects_controller.h"
#include "controllers/session_controller.h"
#include "controllers/terminal_controller.h"
#include "controllers/theme_controller.h"
#include "controllers/workspace_controller.h"
#include "core/detach.h"
#include "core/key_value_store.h"
#include "core/registry.h"
#include "core/tool_environment.h"
#include "navigation.h"
#include "navigator.h"
#include "pages/page_table.h"
#include "pages/workspace/unsaved_code_question.h"
#include "pty/pty_factory.h"
#include "routes.h"
#include "services/host_os.h"
#include "themes/studio_icons.h"
#include "widgets/screen_table.h"
#include "widgets/studio_look.h"
#include "widgets/studio_menu_bar.h"
#include "widgets/title_bar.h"
#include "widgets/toast_host.h"
#include "widgets/window_frame.h"
#include "widgets/window_resizer.h"

#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>

#include <memory>
#include <stdexcept>

namespace Velmora {

namespace {

template<typename T>
concept HasOnReady = requires(T& controller)
{
    controller.onReady();
};

/// Registers a long-lived controller for lookup by type and runs its start-up work; its
/// onReady, when it has one, runs once the first frame is out.
template<typename T> T* registerPermanent(T* controller)
{
    Registry::put<T>(controller);
    controller->onInit();
    if constexpr (HasOnReady<T>)
        Navigator::instance().afterFrame(controller, [controller] { controller->onReady(); });
    return controller;
}

QList<ScreenEntry> screenEntries(const Navigator& navigator)
{
    QList<ScreenEntry> entries;
    for (const Navigator::Entry& entry : navigator.entries())
        entries.append({ entry.id, entry.name, entry.arguments });
    return entries;
}

} // namespace

void bindWindowFrame(WindowFrame& frame, Navigator& navigator, ThemeController* theme)
{
    StudioMenuBar* menus = frame.menuBar();
    // The workspace screen lends the menus its items while it lives.
    Registry::put<StudioMenuBar>(menus);
    StudioMenuHooks hooks;
    hooks.goHome = [&frame, &navigator] { detach(goHomeSettlingCode(&frame, navigator)); };
    hooks.workspaceShown = [&navigator] {
        return Registry::find<WorkspaceController>() && navigator.currentRoute() == Routes::workspace;
    };
    hooks.openProjectFolder = [] {
        if (WorkspaceController* workspace = Registry::find<WorkspaceController>())
            detach(HostOs::openFolder(workspace->project().folder));
    };
    if (theme) {
        hooks.appearance = [theme] { return theme->mode(); };
        hooks.setAppearance = [theme](AppearanceMode mode) { theme->setMode(mode); };
        QObject::connect(theme, &ThemeController::modeChanged, menus, &StudioMenuBar::refresh);
    }
    menus->setHooks(std::move(hooks));
    QObject::connect(&navigator, &Navigator::stackChanged, menus, &StudioMenuBar::refresh);

    const auto showStack = [&frame, &navigator] { frame.showEntries(screenEntries(navigator)); };
    QObject::connect(&navigator, &Navigator::stackChanged, &frame, showStack);
    QObject::connect(&frame, &WindowFrame::framePresented, &navigator, &Navigator::framePresented);
    navigator.setFrameSource(&frame, [&frame] { return frame.isVisible(); });
    showStack();
}

void installStudioPtyFactory()
{
    // Every terminal's PTY gets the login shell's PATH, read when the PTY starts.
    PtyFactory::installTolBackend([] { return ToolEnvironment::overlay(); });
}

Studio::Studio(QObject* parent)
    : QObject(parent)
{ }

Studio::~Studio()
{
    shutdown();
}

WindowFrame* Studio::frame() const
{
    return m_frame;
}

ToastHost* Studio::toasts() const
{
    return m_toasts;
}

void Studio::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Route-bound controllers close before the long-lived ones go.
    Navigator::instance().reset();
    if (m_theme)
        m_theme->onClose();
    Registry::remove<ThemeController>(m_theme);
    Registry::remove<SessionController>(m_session);
    Registry::remove<ProjectsController>(m_projects);
    Registry::remove<TerminalController>(m_terminals);
}

QCoro::Task<Studio*> Studio::start(QMainWindow& window, StartupOptions options)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw std::logic_error("The studio needs a QApplication.");
    QPointer<QMainWindow> windowGuard(&window);
    // Owned here until the start-up went through; a failing step takes it down again.
    std::unique_ptr<Studio> owner(new Studio(nullptr));
    Studio* studio = owner.get();
    QPointer<Studio> self(studio);
    studio->m_trace = options.trace ? options.trace : [](const QString&) {};
    const auto trace = studio->m_trace;

    // 1. The UI bindings: one locale, the studio's style and font.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    prepareStudioStyle();
    trace(QStringLiteral("bindings"));

    // 2. The preferences.
    KeyValueStore::initialise(options.storeFile);
    trace(QStringLiteral("store"));

    // 3. The login shell's PATH, so that tools are found as in a terminal.
    if (options.loadShellPath)
        co_await options.loadShellPath();
    else
        co_await HostOs::loadShellPath();
    if (!self || !windowGuard)
        throw std::runtime_error("The window closed while the studio was starting.");
    trace(QStringLiteral("shell path"));

    // 4. The window, hidden until the root screen is in it.
    prepareWindow(window);
    trace(QStringLiteral("window"));

    // 5. The PTY factory.
    if (options.installPtyFactory)
        options.installPtyFactory();
    else
        installStudioPtyFactory();
    trace(QStringLiteral("pty factory"));

    // 6. The long-lived controllers, in order.
    studio->registerControllers(options);

    // 7. The root screen, then the window shows.
    studio->startRootScreen(window);
    trace(QStringLiteral("root screen"));
    window.showMaximized();
    window.raise();
    window.activateWindow();
    // The gate opens with the window showing, so it waits for its own first frame before it
    // routes on; nothing is painted before it is in place.
    Navigator::instance().offAllNamed(Routes::gate);
    trace(QStringLiteral("shown"));
    // The studio lives as long as the application.
    studio->setParent(QCoreApplication::instance());
    co_return owner.release();
}

void Studio::prepareWindow(QMainWindow& window)
{
    window.setWindowTitle(QStringLiteral("Velmora"));
    window.setWindowIcon(StudioIcons::appIcon());
    if (TitleBar::drawsWindowButtons())
        window.setWindowFlag(Qt::FramelessWindowHint, true);
    window.setMinimumSize(kMinWidth, kMinHeight);
    QSize size(kWidth, kHeight);
    QRect area(QPoint(0, 0), size);
    if (QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area));
}

void Studio::registerControllers(const StartupOptions& options)
{
    m_theme = registerPermanent(
        new ThemeController(options.systemAppearance ? options.systemAppearance() : nullptr, this));
    m_trace(QStringLiteral("ThemeController"));
    m_session = registerPermanent(new SessionController(this));
    m_trace(QStringLiteral("SessionController"));
    m_projects = registerPermanent(new ProjectsController(options.projectsRoot, this));
    m_trace(QStringLiteral("ProjectsController"));
    m_terminals = registerPermanent(new TerminalController(this));
    m_trace(QStringLiteral("TerminalController"));
}

void Studio::startRootScreen(QMainWindow& window)
{
    Navigator& navigator = Navigator::instance();
    registerStudioScreens(ScreenTable::instance());
    navigator.setRoutes(AppPages::pages());

    applyStudioLook(&window);
    m_frame = new WindowFrame(ScreenTable::instance());
    bindWindowFrame(*m_frame, navigator, m_theme);
    window.setCentralWidget(m_frame);
    m_toasts = new ToastHost(&window);
    new WindowResizer(&window);
    new WindowCloseGuard(&window);
    connect(m_theme, &ThemeController::applied, &window, [window = &window](bool rebuild) {
        if (rebuild)
            applyStudioLook(window);
    });
    followSession();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Studio::shutdown);
}

void Studio::followSession()
{
    // Signing out anywhere leaves the screens that need an account.
    connect(m_session, &SessionController::profileChanged, this, [this] {
        const QString route = Navigator::instance().currentRoute();
        if (!m_session->isSignedIn() && !m_session->restoring()
            && (route == Routes::projects || route == Routes::workspace))
            Navigation::toLogin();
    });
}

} // namespace Velmora
