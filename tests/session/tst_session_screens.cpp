// The sign-in screen's buttons and busy state, the account button, and the account dialog's rows
// and actions, wired to a real SessionController (scripted service, played browser).

#include "core/toasts.h"
#include "navigator.h"
#include "pages/controller_widgets.h"
#include "pages/login_page.h"
#include "route_names.h"
#include "session_fixture.h"
#include "widgets/account_button.h"
#include "widgets/account_dialog.h"
#include "widgets/app_dialog.h"
#include "widgets/studio/basics.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Velmora;
using namespace Velmora::Test;

// Registering the action enum and the profile type as metatypes lets QTest::addColumn and QFETCH
// carry them through the gitHubRow data table.
Q_DECLARE_METATYPE(GitHubRow::Action)
Q_DECLARE_METATYPE(UserProfile)

namespace {

// Every profile gets the same display name and email, so rows differ only in user name, which
// providers are linked and whether an access token is set; the token is empty unless given.
UserProfile profile(
    const QString& userName, bool github, bool google, std::optional<QString> accessToken = {})
{
    UserProfile p;
    p.userName = userName;
    p.displayName = QStringLiteral("Ada Lovelace");
    p.email = QStringLiteral("ada@example.com");
    p.github = github;
    p.google = google;
    p.accessToken = std::move(accessToken);
    return p;
}

// Reads the "rowLine" label of the dialog's child with the given object name; when no child has
// that name it returns "(no row)", so a missing row fails the comparison with a readable value.
QString rowLine(QWidget* dialog, const char* row)
{
    QWidget* card = dialog->findChild<QWidget*>(QLatin1String(row));
    return card ? card->findChild<QLabel*>(QStringLiteral("rowLine"))->text() : QStringLiteral("(no row)");
}

} // namespace

class SessionScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // QSignalSpy can only record Toasts::posted if its Kind argument is a registered metatype;
        // the navigator gets just the login and projects routes, with the other two fields of each
        // entry left empty.
        qRegisterMetaType<Toasts::Kind>();
        Navigator::instance().setRoutes({ { Routes::login, {}, {} }, { Routes::projects, {}, {} } });
    }

    // Each test starts from a stack holding only the login route, so route checks after a sign-in
    // or sign-out do not depend on an earlier test.
    void init() { Navigator::instance().offAllNamed(Routes::login); }

    void loginButtonsFollowTheSignIn()
    {
        SessionRig rig;
        SessionController& session = *rig.session;
        LoginPage page(&session);
        page.resize(900, 700);
        page.show();
        QPushButton* github = page.gitHubButton();
        QPushButton* google = page.googleButton();
        // Collects both button texts, both enabled flags, the cancel button's visibility and the
        // visible error text into one list, so each step compares the whole screen at once; a
        // hidden widget adds an empty string.
        const auto state = [&] {
            return QStringList { github->text(), google->text(), github->isEnabled() ? "enabled" : "disabled",
                google->isEnabled() ? "enabled" : "disabled",
                page.cancelButton()->isVisible() ? "cancel" : "",
                page.errorLabel()->isVisible() ? page.errorLabel()->text() : "" };
        };
        const QStringList idle { "Sign in with GitHub", "Sign in with Google", "enabled", "enabled", "", "" };
        QCOMPARE(state(), idle);

        // GitHub: waiting, then cancelled without an error.
        QTest::mouseClick(github, Qt::LeftButton);
        // QTRY_COMPARE polls through the event loop, since the buttons may change only after the
        // click has returned.
        QTRY_COMPARE(state(),
            (QStringList {
                "Waiting for GitHub…", "Sign in with Google", "disabled", "disabled", "cancel", "" }));
        QTest::mouseClick(page.cancelButton(), Qt::LeftButton);
        QTRY_COMPARE(state(), idle);

        // Google: the failure shows under the buttons.
        rig.browser.then = PlayedBrowser::Then::callBack;
        // The played browser calls back with an error instead of a token; the error value reaches
        // the label after the "Google sign-in failed: " prefix, and the stack stays on login.
        rig.browser.callbackQuery = QStringLiteral("error=access_denied&state={state}");
        QTest::mouseClick(google, Qt::LeftButton);
        QTRY_COMPARE(state(),
            (QStringList { "Sign in with GitHub", "Sign in with Google", "enabled", "enabled", "",
                "Google sign-in failed: access_denied" }));
        QCOMPARE(Navigator::instance().routeNames(), QStringList { Routes::login });

        // A sign-in that goes through replaces every route with "/projects".
        rig.service.enqueue(scripted(QStringLiteral("octo")));
        // With a scripted "octo" answer queued on the service, a callback carrying a token
        // completes the GitHub sign-in and the page leaves login.
        rig.browser.callbackQuery = QStringLiteral("token=new-token&state={state}");
        QTest::mouseClick(github, Qt::LeftButton);
        QTRY_COMPARE(Navigator::instance().routeNames(), QStringList { Routes::projects });
        QVERIFY(session.isSignedIn());
    }

    // A "local" user name, or an empty one even while signing in, reads as local development;
    // otherwise a pending sign-in shows waiting, a linked account opens its profile page and
    // mentions push access only when it holds an access token, and a Google-only account offers to
    // connect.
    void gitHubRow_data()
    {
        QTest::addColumn<UserProfile>("account");
        QTest::addColumn<bool>("signingIn");
        QTest::addColumn<QString>("line");
        QTest::addColumn<GitHubRow::Action>("action");
        QTest::addColumn<bool>("connected");

        using A = GitHubRow::Action;
        const QString local = QStringLiteral("Not connected (local development)");
        QTest::newRow("local development")
            << profile("local", true, false) << false << local << A::none << false;
        QTest::newRow("no user name") << profile("", true, false) << true << local << A::none << false;
        QTest::newRow("signing in") << profile("ada", false, true) << true << "Waiting for GitHub…" << A::none
                                    << false;
        QTest::newRow("linked") << profile("octo", true, false) << false << "Connected as octo"
                                << A::openProfilePage << true;
        QTest::newRow("linked with push access")
            << profile("octo", true, true, QStringLiteral("gho_1")) << false
            << "Connected as octo · can push repositories" << A::openProfilePage << true;
        QTest::newRow("google only") << profile("ada", false, true) << false
                                     << "Not connected · click to connect, for Push to GitHub" << A::connect
                                     << false;
    }
    void gitHubRow()
    {
        QFETCH(UserProfile, account);
        QFETCH(bool, signingIn);
        QFETCH(QString, line);
        QFETCH(GitHubRow::Action, action);
        QFETCH(bool, connected);
        // QCOMPARE on the whole GitHubRow checks line, action and connected flag together, which
        // relies on GitHubRow having an equality operator.
        QCOMPARE(gitHubRowFor(account, signingIn), (GitHubRow { line, action, connected }));
    }

    void accountButtonAndDialog()
    {
        SessionRig rig;
        SessionController& session = *rig.session;
        // A stored token lets the final step check that signing out removes it.
        SessionRig::storeToken(QStringLiteral("tok-1"));
        QWidget window;
        window.resize(1200, 900);
        auto* button = makeAccountButton(&session, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(button->isHidden()); // nothing while signed out

        // A Google-only profile is enough to show the button; its tooltip is the display name.
        session.setProfile(profile(QStringLiteral("ada"), false, true));
        QVERIFY(button->isVisible());
        QCOMPARE(button->toolTip(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(button->size(), QSize(30, 30));

        QTest::mouseClick(button, Qt::LeftButton);
        // topmost finds the dialog that the click opened over the window; its card may be at most
        // 440 pixels wide.
        AppDialog* dialog = AppDialog::topmost(&window);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("My Account"));
        QVERIFY(dialog->card()->width() <= 440);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("accountName"))->text(),
            QStringLiteral("Ada Lovelace"));
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("accountUserName"))); // not linked to GitHub
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("accountEmail"))->text(),
            QStringLiteral("ada@example.com"));
        QCOMPARE(rowLine(dialog, "googleRow"), QStringLiteral("Connected as ada@example.com"));
        QCOMPARE(rowLine(dialog, "projectsFolderRow"), QStringLiteral("Where Velmora keeps your projects"));

        // Copying says so.
        QSignalSpy toasts(&Toasts::instance(), &Toasts::posted);
        QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("copyEmail")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ada@example.com"));
        QCOMPARE(toasts.size(), 1);
        // The second argument of the posted signal carries the message text.
        QCOMPARE(toasts.at(0).at(1).toString(), QStringLiteral("Email copied"));

        // The GitHub row connects GitHub with repository access, and says it waits.
        rig.service.enqueue(scripted(QStringLiteral("ticket")));
        // The scripted "ticket" answer queued above serves the connect attempt this click starts.
        QCOMPARE(rowLine(dialog, "gitHubRow"),
            QStringLiteral("Not connected · click to connect, for Push to GitHub"));
        QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("gitHubRow")), Qt::LeftButton);
        QTRY_COMPARE(rowLine(dialog, "gitHubRow"), QStringLiteral("Waiting for GitHub…"));
        // The first browser request must ask for repository scope alongside the user scopes, which
        // the sign-in screen's GitHub button is not checked for.
        QTRY_VERIFY(rig.browser.log.value(0).contains(
            QStringLiteral("scope=read:user user:email repo state=<state>~tk-7")));
        // Cancelling while waiting returns the row to its connect offer without linking GitHub.
        session.cancelSignIn();
        QTRY_COMPARE(rowLine(dialog, "gitHubRow"),
            QStringLiteral("Not connected · click to connect, for Push to GitHub"));

        // Sign out: the dialog closes, the session ends, "/login" replaces every route.
        Navigator::instance().offAllNamed(Routes::projects);
        // Moving to projects first makes the switch back to login observable.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("accountSignOut")), Qt::LeftButton);
        QVERIFY(!AppDialog::topmost(&window));
        QVERIFY(!session.isSignedIn());
        QVERIFY(button->isHidden());
        QCOMPARE(Navigator::instance().routeNames(), QStringList { Routes::login });
        // The stored token goes away asynchronously, so it is polled; the fixture reports an empty
        // store as "(none)".
        QTRY_COMPARE(SessionRig::storedToken(), QStringLiteral("(none)"));
    }
};

// Widgets and the clipboard need a QApplication, hence QTEST_MAIN rather than the GUI-less
// variant.
QTEST_MAIN(SessionScreensTest)
#include "tst_session_screens.moc"
