// The window frame (menus by route, a screen that fails), dialogs, toasts and the shared
// widgets that behave rather than just look: the avatar's photo and the copy button.

#include "controllers/session_controller.h"
#include "controllers/workspace_controller.h"
#include "core/registry.h"
#include "core/toasts.h"
#include "manual_delay.h"
#include "routes.h"
#include "startup.h"
#include "test_support.h"
#include "widgets/app_dialog.h"
#include "widgets/screen_table.h"
#include "widgets/studio/copy_button.h"
#include "widgets/studio/user_avatar.h"
#include "widgets/studio_menu_bar.h"
#include "widgets/toast_host.h"
#include "widgets/window_frame.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHttpServer>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Velmora;
using namespace std::chrono_literals;

namespace {

// Builds a project record under /tmp with only its name set. Nothing is written to disk; the
// record is only handed to openWorkspace.
VelmoraProject project(const QString& name)
{
    VelmoraProject record = VelmoraProject::create(QStringLiteral("/tmp/") + name);
    record.name = name;
    return record;
}

// The screen factory used for every route: a label showing the route's name, so navigation can be
// checked without the real screens.
QWidget* plainScreen(const ScreenEntry& entry)
{
    return new QLabel(entry.name);
}

} // namespace

class ShellWidgetsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<Navigator> nav;
    ScreenTable table;

    // The frame is bound to the test's navigator with nullptr as the third argument, then becomes
    // the window's central widget, which gives the window ownership of it.
    WindowFrame* makeFrame()
    {
        auto* frame = new WindowFrame(table);
        bindWindowFrame(*frame, *nav, nullptr);
        window->setCentralWidget(frame);
        return frame;
    }

private Q_SLOTS:
    // Runs before each test function. The registry is emptied and a new window, navigator and
    // screen table are built, so no test sees another's controllers, routes or screens. An
    // AuthGuard that always answers true lets every route be entered.
    void init()
    {
        Registry::clear();
        window = std::make_unique<QMainWindow>();
        window->resize(1200, 800);
        nav = std::make_unique<Navigator>();
        nav->setRoutes(AppPages::pages(AuthGuard([] { return true; }), nav.get()));
        table.clear();
        for (const QString& route : { Routes::gate, Routes::login, Routes::projects, Routes::workspace })
            table.add(route, plainScreen);
    }

    // The navigator is reset while the window and its frame still exist; the window is destroyed
    // before the navigator object.
    void cleanup()
    {
        nav->reset();
        window.reset();
        nav.reset();
    }

    void workspaceMenuItemsFollowTheRoute()
    {
        WindowFrame* frame = makeFrame();
        StudioMenuBar* menus = frame->menuBar();
        const QStringList workspaceItems { QStringLiteral("appSettings"), QStringLiteral("openFolder"),
            QStringLiteral("toggleSidebar"), QStringLiteral("toggleAssistant"), QStringLiteral("terminal") };
        // Lists which of the five workspace-only items are visible, in workspaceItems' order, so
        // comparing against workspaceItems demands all five.
        const auto shown = [&] {
            QStringList visible;
            for (const QString& name : workspaceItems) {
                if (menus->action(name)->isVisible())
                    visible.append(name);
            }
            return visible;
        };

        nav->offAllNamed(Routes::projects);
        QCOMPARE(shown(), QStringList());
        QVERIFY(menus->action(QStringLiteral("home"))->isVisible());
        QVERIFY(menus->action(QStringLiteral("exit"))->isVisible());

        // Opening the workspace with one project pushes the workspace route, and the menu items
        // follow from that route alone.
        Navigation::openWorkspace({ project(QStringLiteral("Shop")) }, *nav);
        QCOMPARE(shown(), workspaceItems);
        // Without the workspace screens' hooks only the project folder can be opened.
        QVERIFY(menus->action(QStringLiteral("openFolder"))->isEnabled());
        QVERIFY(!menus->action(QStringLiteral("appSettings"))->isEnabled());
        QCOMPARE(frame->currentScreen()->objectName(), QStringLiteral("screen:/workspace"));

        bool sidebarOpen = false;
        int toggles = 0;
        // The hooks read sidebarOpen and count toggles through references to these locals.
        // refresh() is called after each change so the label is read again from the hook.
        WorkspaceMenuHooks hooks;
        hooks.sidebarOpen = [&] { return sidebarOpen; };
        hooks.toggleSidebar = [&] { ++toggles; };
        menus->setWorkspaceHooks(hooks);
        menus->refresh();
        // While sidebarOpen is false the item offers to show the pages; once it is true, the same
        // item reads "Hide pages".
        QCOMPARE(menus->action(QStringLiteral("toggleSidebar"))->text(), QStringLiteral("Show pages"));
        menus->action(QStringLiteral("toggleSidebar"))->trigger();
        QCOMPARE(toggles, 1);
        sidebarOpen = true;
        menus->refresh();
        QCOMPARE(menus->action(QStringLiteral("toggleSidebar"))->text(), QStringLiteral("Hide pages"));

        // Home leaves the workspace; its items go with it.
        menus->action(QStringLiteral("home"))->trigger();
        // Home replaces the whole route stack with the projects route alone.
        QCOMPARE(nav->routeNames(), QStringList { Routes::projects });
        QCOMPARE(shown(), QStringList());
        QCOMPARE(frame->currentScreen()->objectName(), QStringLiteral("screen:/projects"));
    }

    void aScreenThatFailsLeavesANoticeAndTheGateStillRoutes()
    {
        // Two kinds of failing screen: a factory that throws and one that returns nullptr. Each
        // must leave a screen marked failedScreen in the frame instead of nothing.
        table.add(
            Routes::gate, [](const ScreenEntry&) -> QWidget* { throw std::runtime_error("broken gate"); });
        table.add(Routes::login, [](const ScreenEntry&) -> QWidget* { return nullptr; });
        SessionController session;
        session.onInit();
        // Registered so that lookups of SessionController by type find this instance. The window
        // is shown and exposed before any navigation.
        Registry::put<SessionController>(&session);
        WindowFrame* frame = makeFrame();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        nav->offAllNamed(Routes::gate);
        // The gate's failure notice is in place as soon as offAllNamed returns. The move to login
        // comes later, so it is polled with QTRY_COMPARE.
        QVERIFY(frame->currentScreen()->property("failedScreen").toBool());
        QTRY_COMPARE(nav->routeNames(), QStringList { Routes::login });
        QWidget* screen = frame->currentScreen();
        QVERIFY(screen->property("failedScreen").toBool());
        QCOMPARE(screen->objectName(), QStringLiteral("screen:/login"));
    }

    // Five ways to end the confirm dialog. Only the confirm button yields true; every other way,
    // including a click outside the card and Escape, yields false.
    void dialogResults_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirm button") << "confirm" << true;
        QTest::newRow("cancel button") << "cancel" << false;
        QTest::newRow("close button") << "close" << false;
        QTest::newRow("click outside") << "outside" << false;
        QTest::newRow("escape") << "escape" << false;
    }

    void dialogResults()
    {
        QFETCH(QString, how);
        QFETCH(bool, confirmed);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        std::optional<bool> result;
        // The coroutine runs up to its co_await before the lambda call returns, so the dialog is
        // already open and result is still empty on the next lines.
        auto asking = [&]() -> QCoro::Task<> {
            result = co_await confirmDialog(window.get(), QStringLiteral("Delete"), QStringLiteral("Really?"),
                QStringLiteral("Delete Shop?"), { .destructive = true });
        }();
        AppDialog* dialog = AppDialog::topmost(window.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Delete Shop?"));
        QVERIFY(dialog->isVisible());
        QVERIFY(!result);

        if (how == QLatin1String("confirm"))
            dialog->findChild<QPushButton*>(QStringLiteral("dialogConfirm"))->click();
        else if (how == QLatin1String("cancel"))
            dialog->findChild<QPushButton*>(QStringLiteral("dialogCancel"))->click();
        else if (how == QLatin1String("close"))
            dialog->closeButton()->click();
        else if (how == QLatin1String("outside"))
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::keyClick(dialog->card(), Qt::Key_Escape);
        // The answer arrives when the coroutine resumes, which may take further events, so it is
        // polled.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, confirmed);
        // After any answer the dialog is gone from the window.
        QVERIFY(!AppDialog::topmost(window.get()));
    }

    void dialogGivesTheActionsValueAndMayNotBeDismissed()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        std::optional<QVariant> result;
        AppDialogOptions options;
        // With dismissible false there is no close button, and the outside click and Escape below
        // must leave result empty. Only the action button answers, with the value "picked" given
        // to actionButton.
        options.dismissible = false;
        options.actions = { AppDialog::actionButton(QStringLiteral("Pick"), QStringLiteral("picked")) };
        auto asking = [&]() -> QCoro::Task<> {
            result = co_await showAppDialog(
                window.get(), new QLabel(QStringLiteral("Choose")), QStringLiteral("Pick one"), options);
        }();
        AppDialog* dialog = AppDialog::topmost(window.get());
        QVERIFY(!dialog->closeButton());
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(dialog->card(), Qt::Key_Escape);
        // Lets any queued handling of the click and key press run before checking that nothing
        // answered.
        QCoreApplication::processEvents();
        QVERIFY(!result);
        // findChild without a name returns the first QPushButton, which here is expected to be the
        // single action button.
        dialog->findChild<QPushButton*>()->click();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->toString(), QStringLiteral("picked"));
    }

    void dialogTornDownWithItsWindowAnswersNothing()
    {
        std::optional<bool> result;
        auto asking = [&]() -> QCoro::Task<> {
            result = co_await confirmDialog(
                window.get(), QStringLiteral("Go"), QStringLiteral("Sure?"), QStringLiteral("Go?"));
        }();
        // Destroying the window while its dialog is open must still resume the coroutine, with
        // false.
        window.reset();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, false);
    }

    // ManualDelay records each requested delay instead of waiting. The toasts' lifetimes are read
    // from pending() and ended by fire().
    void toastsLiveTheirTime()
    {
        Test::ManualDelay delays;
        ToastHost host(window.get(), delays.delay());
        Toasts::info(QStringLiteral(
            "Saved the project and everything in it, with a very long line of text that goes on"));
        Toasts::success(QStringLiteral("Pushed"));
        Toasts::error(QStringLiteral("Deploy failed"), QStringLiteral("The server answered 502."));
        Toasts::error(QStringLiteral("No description"));

        // Info and success toasts live 3000 ms. Both errors live 8000 ms, whether or not they have
        // a description, listed in the order the toasts were raised.
        QCOMPARE(delays.pending(), (QList<std::chrono::milliseconds> { 3000ms, 3000ms, 8000ms, 8000ms }));
        const QList<ToastCard*> cards = host.cards();
        QCOMPARE(cards.size(), 4);
        QCOMPARE(cards[2]->title(), QStringLiteral("Deploy failed"));
        QCOMPARE(cards[2]->findChild<QLabel*>(QStringLiteral("toastDescription"))->text(),
            QStringLiteral("The server answered 502."));
        // The description label exists only when a description is given: the second error and the
        // info toast have none.
        QVERIFY(!cards[3]->findChild<QLabel*>(QStringLiteral("toastDescription")));
        QVERIFY(!cards[0]->findChild<QLabel*>(QStringLiteral("toastDescription")));

        // fire() is expected to end the first pending delay, the info toast's, leaving three cards
        // with "Pushed" first. fireAll ends the rest, and an empty host hides.
        delays.fire(); // the info toast's 3 s are over
        QCOMPARE(host.cards().size(), 3);
        QCOMPARE(host.cards().constFirst()->title(), QStringLiteral("Pushed"));
        delays.fireAll();
        QVERIFY(host.cards().isEmpty());
        QVERIFY(!host.isVisible());
    }

    // Five photo addresses. Only a reachable PNG shows the photo; a body that is not a PNG, a path
    // with no route, a refused connection and a file: address all fall back to the initial.
    void avatarShowsThePhotoOrTheInitial_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("photo");
        QTest::newRow("a photo") << "/photo.png" << true;
        QTest::newRow("not an image") << "/broken.png" << false;
        QTest::newRow("missing") << "/missing.png" << false;
        QTest::newRow("unreachable") << "unreachable" << false;
        QTest::newRow("not a web address") << "file:///etc/hostname" << false;
    }

    void avatarShowsThePhotoOrTheInitial()
    {
        QFETCH(QString, path);
        QFETCH(bool, photo);
        QHttpServer server;
        // Serves an 8×8 red PNG encoded in memory, the only response here that decodes as an
        // image.
        server.route(QStringLiteral("/photo.png"), [] {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return QHttpServerResponse(QByteArrayLiteral("image/png"), bytes);
        });
        server.route(QStringLiteral("/broken.png"), [] {
            return QHttpServerResponse(QByteArrayLiteral("image/png"), QByteArrayLiteral("not a png"));
        });
        // listen picks a free port and returns it, or 0 on failure.
        const int port = server.listen(QHostAddress::LocalHost);
        QVERIFY(port > 0);
        QString address = QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
        // The unreachable row points at port 1 on the loopback address, where the test expects the
        // connection to be refused.
        if (path == QLatin1String("unreachable"))
            address = QStringLiteral("http://127.0.0.1:1/photo.png");
        else if (path.startsWith(QLatin1String("file:")))
            address = path;

        UserProfile profile;
        profile.displayName = QStringLiteral("ada Lovelace");
        // Adding the test object's address and the data tag as a query gives each row its own
        // photo address, so no two rows ask for the same one.
        profile.photo
            = address + QStringLiteral("?case=") + QString::number(qintptr(this)) + QTest::currentDataTag();
        UserAvatar avatar(30);
        QSignalSpy finished(&avatar, &UserAvatar::photoFinished);
        avatar.setProfile(profile);
        // The initial is set from the display name at once and upper-cased: "ada Lovelace" gives
        // "A".
        QCOMPARE(avatar.initial(), QStringLiteral("A"));
        // A file: address is expected to be refused without any download, so photoFinished is only
        // awaited for web addresses.
        if (!path.startsWith(QLatin1String("file:")))
            QVERIFY(finished.wait());
        QCOMPARE(avatar.showsPhoto(), photo);
    }

    void avatarInitials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        // A lower-case name gives its upper-case first letter, a blank name gives "?", and a
        // leading emoji gives the whole emoji, both UTF-16 units of its surrogate pair, not half
        // of it.
        QTest::newRow("name") << "grace"
                              << "G";
        QTest::newRow("blank") << "   "
                               << "?";
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80 Smile")
                               << QString::fromUtf8("\xF0\x9F\x98\x80");
    }

    void avatarInitials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(UserAvatar::initialFor(name), initial);
        // letterSize maps an avatar size to its letter size: 20 gives 14 and 104 gives 44. These
        // are checked again in every row.
        QCOMPARE(UserAvatar::letterSize(20), 14);
        QCOMPARE(UserAvatar::letterSize(104), 44);
    }

    // Clicking puts the function's text on the clipboard and shows "Copied" until its 2000 ms
    // delay ends.
    void copyButtonConfirmsForTwoSeconds()
    {
        Test::ManualDelay delays;
        CopyButton button([] { return QStringLiteral("npm run dev"); });
        button.setDelay(delays.delay());
        button.click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("npm run dev"));
        QVERIFY(button.showsCopied());
        QCOMPARE(button.text(), QStringLiteral("Copied"));
        QCOMPARE(delays.pending(), QList<std::chrono::milliseconds> { 2000ms });
        // The second click adds a second 2000 ms delay. After the first delay fires the button
        // still shows Copied; only the second delay clears it.
        button.click(); // a second copy starts the two seconds again
        delays.fire();
        QVERIFY(button.showsCopied());
        delays.fire();
        QVERIFY(!button.showsCopied());
    }
};

QTEST_MAIN(ShellWidgetsTest)
#include "tst_shell_widgets.moc"
