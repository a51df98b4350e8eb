// The start-up sequence on a real (offscreen) window: its order, the hidden window, the four
// long-lived controllers, and the gate's first route.

#include "controllers/projects_controller.h"
#include "controllers/session_controller.h"
#include "controllers/terminal_controller.h"
#include "controllers/theme_controller.h"
#include "core/registry.h"
#include "navigator.h"
#include "route_names.h"
#include "startup.h"
#include "test_support.h"
#include "themes/system_appearance.h"
#include "widgets/window_frame.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;

namespace {

// A desktop appearance that always prefers light, handed to start-up through
// options.systemAppearance.
class LightDesktop : public SystemAppearance {
public:
    bool prefersDark() const override { return false; }
};

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsItsStepsInOrder()
    {
        Test::IsolatedStores stores; // no stored session, and the user's own keychain stays out of it
        QTemporaryDir home;
        const QString storeFile = QDir(home.path()).filePath(QStringLiteral("settings.ini"));
        QMainWindow window;
        QStringList log;
        // The shell probe and PTY factory given here only append to the log, so their places can
        // be checked against the traced steps. trace records each finished step and adds "
        // [shown]" when the window is visible at that moment.
        StartupOptions options;
        options.storeFile = storeFile;
        options.projectsRoot = QDir(home.path()).filePath(QStringLiteral("Projects"));
        options.systemAppearance = [] { return new LightDesktop; };
        // The parentheses tell the hook's own run apart from the traced step name that follows it.
        options.loadShellPath = [&log]() -> QCoro::Task<> {
            log.append(QStringLiteral("(probing the login shell)"));
            co_return;
        };
        options.installPtyFactory = [&log] { log.append(QStringLiteral("(installing the PTY factory)")); };
        options.trace = [&](const QString& step) {
            log.append(step + (window.isVisible() ? QStringLiteral(" [shown]") : QString()));
            if (step == QLatin1String("ThemeController")) {
                // Each controller is registered and initialised before the next is made.
                QVERIFY(Registry::find<ThemeController>());
                QVERIFY(!Registry::find<SessionController>());
            }
        };

        // start hands back a Studio that the test owns from here on through the unique_ptr.
        Studio* studio = Test::await(Studio::start(window, options));
        const std::unique_ptr<Studio> owner(studio);
        // Only the last step sees the window visible, so the window is shown after the root screen
        // and never earlier.
        QCOMPARE(log,
            (QStringList { QStringLiteral("bindings"), QStringLiteral("store"),
                QStringLiteral("(probing the login shell)"), QStringLiteral("shell path"),
                QStringLiteral("window"), QStringLiteral("(installing the PTY factory)"),
                QStringLiteral("pty factory"), QStringLiteral("ThemeController"),
                QStringLiteral("SessionController"), QStringLiteral("ProjectsController"),
                QStringLiteral("TerminalController"), QStringLiteral("root screen"),
                QStringLiteral("shown [shown]") }));

        // The window.
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora"));
        // start sets the title, a minimum of 1100×700, maximized and frameless on the window
        // passed in.
        QCOMPARE(window.minimumSize(), QSize(1100, 700));
        QVERIFY(window.isMaximized());
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window.centralWidget(), studio->frame());

        // The four long-lived controllers, found by type, at their start states.
        QCOMPARE(Registry::find<ThemeController>(), &studio->theme());
        QCOMPARE(Registry::find<SessionController>(), &studio->session());
        QCOMPARE(Registry::find<ProjectsController>(), &studio->projects());
        QCOMPARE(Registry::find<TerminalController>(), &studio->terminals());
        // With nothing stored the theme starts dark, even though the desktop here prefers light.
        QCOMPARE(studio->theme().mode(), AppearanceMode::dark); // nothing stored
        QVERIFY(!studio->session().restoring());
        QCOMPARE(studio->projects().projectsRoot(), options.projectsRoot);
        QCOMPARE(studio->terminals().sessionCount(), 0);

        // The gate shows first, then routes once its frame is out: no session, so "/login".
        QCOMPARE(Navigator::instance().routeNames(), QStringList { Routes::gate });
        QTRY_COMPARE(Navigator::instance().routeNames(), QStringList { Routes::login });
        QTRY_COMPARE(studio->frame()->currentScreen()->objectName(), QStringLiteral("screen:/login"));
    }

    // installPtyFactory throws, and the exception reaches the caller awaiting start. The last
    // traced step is "window", so "pty factory" is never traced, the window stays hidden and no
    // ThemeController is registered.
    void aFailingStepStopsTheStart()
    {
        QTemporaryDir home;
        QMainWindow window;
        StartupOptions options;
        options.storeFile = QDir(home.path()).filePath(QStringLiteral("settings.ini"));
        options.loadShellPath = []() -> QCoro::Task<> { co_return; };
        options.installPtyFactory = [] { throw std::runtime_error("no PTY"); };
        QStringList log;
        options.trace = [&log](const QString& step) { log.append(step); };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Test::await(Studio::start(window, options)));
        QCOMPARE(log.constLast(), QStringLiteral("window"));
        QVERIFY(!window.isVisible());
        QVERIFY(!Registry::find<ThemeController>());
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
