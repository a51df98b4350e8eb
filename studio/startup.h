#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class QMainWindow;

namespace Velmora {

class Navigator;
class ProjectsController;
class SessionController;
class SystemAppearance;
class TerminalController;
class ThemeController;
class ToastHost;
class WindowFrame;

/// What a start-up may be given instead of the real thing (tests and benchmarks).
struct StartupOptions {
    /// The key-value store's file; empty for the user's configuration folder.
    QString storeFile;
    /// Step 3; by default the login shell's PATH (HostOs::loadShellPath).
    std::function<QCoro::Task<>()> loadShellPath;
    /// Step 5; by default installStudioPtyFactory.
    std::function<void()> installPtyFactory;
    /// The desktop's light or dark preference; by default the desktop's own.
    std::function<SystemAppearance*()> systemAppearance;
    /// The projects folder; empty for the documents folder + "Velmora/Projects".
    QString projectsRoot;
    /// Told the name of each step as it finishes.
    std::function<void(const QString& step)> trace;
};

/// Wires the window frame to the navigation and the long-lived controllers: it shows the
/// navigator's stack and reports its frames to it; its menus go home, open the open workspace's
/// folder, show the workspace items only while a workspace is open on "/workspace", and follow
/// the theme (when there is one).
void bindWindowFrame(WindowFrame& frame, Navigator& navigator, ThemeController* theme);

/// Installs the studio's own PTY session as the start function of every terminal session
/// (step 5 of start-up). This is the one seam between the start-up and the terminal library.
void installStudioPtyFactory();

/// The running studio: the long-lived controllers and the window's root screen.
///
/// `start` runs the start-up in its fixed order, each step finished before the next:
///   1. the UI bindings (locale, style), 2. the key-value store, 3. the login shell's PATH,
///   4. the window (1500 × 950, centred, at least 1100 × 700, titled "Velmora", frameless with
///      the studio's own title bar; still hidden), 5. the PTY factory, 6. the long-lived
///   controllers in order (ThemeController, SessionController, ProjectsController,
///   TerminalController), each registered and then initialised, 7. the root screen (the window
///   frame and the toast layer); then the window is maximised, shown and focused and the gate
///   route "/" opens in it. A failing step throws and the studio does not start.
class Studio : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 1500;
    static constexpr int kHeight = 950;
    static constexpr int kMinWidth = 1100;
    static constexpr int kMinHeight = 700;

    static QCoro::Task<Studio*> start(QMainWindow& window, StartupOptions options = {});
    ~Studio() override;

    ThemeController& theme() const { return *m_theme; }
    SessionController& session() const { return *m_session; }
    ProjectsController& projects() const { return *m_projects; }
    TerminalController& terminals() const { return *m_terminals; }
    WindowFrame* frame() const;
    ToastHost* toasts() const;

    /// Sizes, centres and dresses the window (step 4); it stays hidden.
    static void prepareWindow(QMainWindow& window);

private:
    explicit Studio(QObject* parent);
    void registerControllers(const StartupOptions& options);
    void startRootScreen(QMainWindow& window);
    void followSession();
    void shutdown();

    ThemeController* m_theme = nullptr;
    SessionController* m_session = nullptr;
    ProjectsController* m_projects = nullptr;
    TerminalController* m_terminals = nullptr;
    QPointer<WindowFrame> m_frame;
    QPointer<ToastHost> m_toasts;
    std::function<void(const QString&)> m_trace;
    bool m_shutDown = false;
};

} // namespace Velmora
