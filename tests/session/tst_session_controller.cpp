// The session: the restore at start, every browser sign-in path with its error text, cancel,
// linking GitHub to a Google account, sign-out, and the reaction to a refused session. The
// service is a scripted HTTP server and the browser is played by the test.

#include "controllers/session_controller.h"
#include "core/key_value_store.h"
#include "navigator.h"
#include "route_names.h"
#include "services/account/service_transport.h"
#include "session_fixture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;
using namespace std::chrono_literals;

namespace {

// A Google-only account ("ada", github false), used as the existing session when GitHub is
// connected to it; the "linked" answer later differs from it.
UserProfile googleProfile()
{
    UserProfile profile;
    profile.userName = QStringLiteral("ada");
    profile.displayName = QStringLiteral("Ada");
    profile.email = QStringLiteral("ada@example.com");
    profile.github = false;
    profile.google = true;
    return profile;
}

QString who(const SessionController& session)
{
    // "(none)" matches the profileAfter value the rows use for no profile.
    return session.profile() ? session.profile()->userName : QStringLiteral("(none)");
}

/// A loopback port that nobody listens on.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port, and the server closes when `probe` is destroyed on
    // return, so the number names a port nobody listens on.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class SessionControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The three routes are registered once for the whole test case, so the Navigator can
        // switch between gate, login and projects.
        Navigator::instance().setRoutes(
            { { Routes::gate, {}, {} }, { Routes::login, {}, {} }, { Routes::projects, {}, {} } });
    }

    // Each test starts with the projects route alone, so a switch to login or any other route
    // change shows up in routeNames.
    void init() { Navigator::instance().offAllNamed(Routes::projects); }

    void restore_data()
    {
        QTest::addColumn<QString>("stored"); // "kv:" marks a token left in the preferences
        QTest::addColumn<QStringList>("answers"); // "(offline)": nothing listens at the service address
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("tokenAfter");

        const QString signedOut = QStringLiteral("restored: signed out");
        QTest::newRow("no token") << "" << QStringList() << QStringList { signedOut } << "(none)";
        // An empty stored token is never sent, and it stays stored as "" rather than being
        // removed.
        QTest::newRow("empty token") << "(empty)" << QStringList() << QStringList { signedOut } << "";
        QTest::newRow("valid token") << "tok-1" << QStringList { "octo" }
                                     << QStringList { "GET /account/profile Bearer tok-1",
                                            "restored: signed in as octo" }
                                     << "tok-1";
        QTest::newRow("token left in the preferences")
            << "kv:tok-2" << QStringList { "octo" }
            << QStringList { "GET /account/profile Bearer tok-2", "restored: signed in as octo" } << "tok-2";
        // A refused token, a failing service and an unreachable service all end signed out with
        // the stored token deleted.
        QTest::newRow("stale token") << "tok-1" << QStringList { "401" }
                                     << QStringList { "GET /account/profile Bearer tok-1", signedOut }
                                     << "(none)";
        QTest::newRow("service failing")
            << "tok-1" << QStringList { "500" }
            << QStringList { "GET /account/profile Bearer tok-1", signedOut } << "(none)";
        // Nothing is recorded here because the request never reaches the scripted server.
        QTest::newRow("no network") << "tok-1" << QStringList { "(offline)" } << QStringList { signedOut }
                                    << "(none)";
    }
    void restore()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, log);
        QFETCH(QString, tokenAfter);

        const bool offline = answers.contains(QStringLiteral("(offline)"));
        // When offline, the service address points at a closed loopback port so the connection
        // fails, and no answers are queued.
        SessionRig rig(300s, offline ? QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()) : QString());
        for (const QString& answer : std::as_const(answers)) {
            if (!offline)
                rig.service.enqueue(scripted(answer));
        }
        if (stored.startsWith(QLatin1String("kv:")))
            KeyValueStore::instance().setString(QStringLiteral("session_token"), stored.mid(3));
        else if (stored == QLatin1String("(empty)"))
            SessionRig::storeToken(QString());
        else if (!stored.isEmpty())
            SessionRig::storeToken(stored);

        SessionController& session = *rig.session;
        // Restoring is already true after construction, before restore() is called.
        QVERIFY(session.restoring());
        QStringList events;
        // The gate routes when restoring ends, so the profile must be in place by then.
        connect(&session, &SessionController::restoringChanged, this, [&] {
            if (!session.restoring())
                events.append(session.isSignedIn() ? QStringLiteral("restored: signed in as ") + who(session)
                                                   : QStringLiteral("restored: signed out"));
        });
        await(session.restore());
        QCoreApplication::processEvents(); // a refused token's announcement arrives, and is ignored

        // Requests come first in the expected log because the profile request finishes before
        // restoring ends.
        QCOMPARE(rig.requests() + events, log);
        QVERIFY(!session.restoring());
        QCOMPARE(SessionRig::storedToken(), tokenAfter);
        QVERIFY(!KeyValueStore::instance().contains(QStringLiteral("session_token")));
        // Restore changes no route even when the token is refused; routing after restore is the
        // gate's work.
        QCOMPARE(Navigator::instance().routeNames(), QStringList { Routes::projects });
    }

    void signIn_data()
    {
        // For the linking rows, a Google profile is set up and "old-token" is stored before the
        // sign-in.
        QTest::addColumn<bool>("signedInWithGoogle"); // with the stored token "old-token"
        QTest::addColumn<QString>("how"); // "github", "github+repo", "google"
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("browser"); // the callback's query, "(refuse)", "(cancel)", "(timeout)"
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("tokenAfter");
        QTest::addColumn<QString>("profileAfter");
        QTest::addColumn<QStringList>("log");

        // Plain GitHub sign-in asks for read:user and user:email; repository access adds "repo" to
        // the scope.
        const QString github
            = QStringLiteral("browser opens https://github.test/login/oauth/authorize scope=read:user "
                             "user:email state=<state>");
        const QString google = QStringLiteral("browser opens <service>/auth/google/start state=<state>");
        const QString shownOk = QStringLiteral("browser shows \"Signed in to Velmora\"");
        const QString shownFailed = QStringLiteral("browser shows \"Sign-in failed\"");
        const QString newProfile = QStringLiteral("GET /account/profile Bearer new-token");

        QTest::newRow("github") << false << "github" << QStringList { "octo" }
                                << "token=new-token&state={state}" << true << ""
                                << "new-token"
                                << "octo" << QStringList { github, shownOk, newProfile };
        QTest::newRow("github with repository access")
            << false << "github+repo" << QStringList { "octo" } << "token=new-token&state={state}" << true
            << ""
            << "new-token"
            << "octo"
            << QStringList {
                   "browser opens https://github.test/login/oauth/authorize scope=read:user user:email "
                   "repo state=<state>",
                   shownOk, newProfile
               };
        QTest::newRow("google") << false << "google" << QStringList { "octo" }
                                << "token=new-token&state={state}" << true << ""
                                << "new-token"
                                << "octo" << QStringList { google, shownOk, newProfile };
        // Linking first posts for a ticket with the old token; the ticket "tk-7" is appended to
        // the state after '~'. The POST is listed after the browser lines only because the browser
        // log is placed first in `seen`.
        QTest::newRow("connect GitHub while signed in with Google")
            << true << "github+repo" << QStringList { "ticket", "linked" } << "token=new-token&state={state}"
            << true << ""
            << "new-token"
            << "octo"
            << QStringList {
                   "browser opens https://github.test/login/oauth/authorize scope=read:user user:email "
                   "repo state=<state>~tk-7",
                   shownOk, "POST /auth/link-ticket Bearer old-token", newProfile
               };
        // A refused ticket stops before the browser opens, and the Google session and its token
        // stay.
        QTest::newRow("link ticket refused")
            << true << "github" << QStringList { "500" } << "token=new-token&state={state}" << false
            << "Could not start connecting GitHub: Velmora answered HTTP 500."
            << "old-token"
            << "ada" << QStringList { "POST /auth/link-ticket Bearer old-token" };
        // A provider error while linking also keeps the old token and the Google profile.
        QTest::newRow("connecting GitHub fails")
            << true << "github" << QStringList { "ticket" } << "error=access_denied&state={state}" << false
            << "GitHub sign-in failed: access_denied"
            << "old-token"
            << "ada"
            << QStringList { github + "~tk-7", shownFailed, "POST /auth/link-ticket Bearer old-token" };
        // The state "ffff" was never issued, so the returned token is rejected: nothing is stored
        // and no profile is fetched.
        QTest::newRow("state of another sign-in")
            << false << "github" << QStringList() << "token=stolen&state=ffff" << false
            << "GitHub sign-in answered a different request. Try again."
            << "(none)"
            << "(none)" << QStringList { github, shownFailed };
        QTest::newRow("provider error")
            << false << "github" << QStringList() << "error=access_denied&state={state}" << false
            << "GitHub sign-in failed: access_denied"
            << "(none)"
            << "(none)" << QStringList { github, shownFailed };
        QTest::newRow("no token") << false << "github" << QStringList() << "state={state}" << false
                                  << "GitHub sign-in did not return an access token."
                                  << "(none)"
                                  << "(none)" << QStringList { github, shownFailed };
        QTest::newRow("google error") << false << "google" << QStringList() << "error=expired&state={state}"
                                      << false << "Google sign-in failed: expired"
                                      << "(none)"
                                      << "(none)" << QStringList { google, shownFailed };
        QTest::newRow("browser does not open") << false << "github" << QStringList() << "(refuse)" << false
                                               << "Could not open the browser to sign in with GitHub."
                                               << "(none)"
                                               << "(none)" << QStringList { github };
        QTest::newRow("cancel") << false << "github" << QStringList() << "(cancel)" << false << ""
                                << "(none)"
                                << "(none)" << QStringList { github };
        // The wait running out is a cancel: the login screen shows no error.
        QTest::newRow("time-out") << false << "google" << QStringList() << "(timeout)" << false << ""
                                  << "(none)"
                                  << "(none)" << QStringList { google };
        // The new token is stored even though the profile request fails, while the profile stays
        // empty.
        QTest::newRow("profile fails after the sign-in")
            << false << "github" << QStringList { "500" } << "token=new-token&state={state}" << false
            << "Signed in, but the profile could not be loaded: Velmora answered HTTP 500."
            << "new-token"
            << "(none)" << QStringList { github, shownOk, newProfile };
    }
    void signIn()
    {
        QFETCH(bool, signedInWithGoogle);
        QFETCH(QString, how);
        QFETCH(QStringList, answers);
        QFETCH(QString, browser);
        QFETCH(bool, result);
        QFETCH(QString, error);
        QFETCH(QString, tokenAfter);
        QFETCH(QString, profileAfter);
        QFETCH(QStringList, log);

        // A 20 ms callback wait makes the time-out row finish quickly; every other row waits 300
        // s, long enough never to run out.
        SessionRig rig(browser == QLatin1String("(timeout)") ? 20ms : 300s);
        SessionController& session = *rig.session;
        for (const QString& answer : std::as_const(answers))
            rig.service.enqueue(scripted(answer));
        if (signedInWithGoogle) {
            SessionRig::storeToken(QStringLiteral("old-token"));
            session.setProfile(googleProfile());
        }
        // Each row expects only its own error or none, which shows that starting a sign-in clears
        // the earlier one.
        session.setError(QStringLiteral("an earlier failure"));
        // "(cancel)" and "(timeout)" leave the browser on stay: the page opens but no callback
        // ever comes.
        if (browser == QLatin1String("(refuse)")) {
            rig.browser.then = PlayedBrowser::Then::refuse;
        } else if (!browser.startsWith(QLatin1Char('('))) {
            rig.browser.then = PlayedBrowser::Then::callBack;
            rig.browser.callbackQuery = browser;
        }
        QSignalSpy busy(&session, &SessionController::busyChanged);

        // The coroutine runs up to its first suspension before returning, so busy and provider can
        // be checked at once.
        QCoro::Task<bool> running = how == QLatin1String("google")
            ? session.signInWithGoogle()
            : session.signIn(how == QLatin1String("github+repo"));
        QCOMPARE(session.busy(),
            browser != QLatin1String("(refuse)")); // a browser that does not open ends it at once
        // The provider is set as soon as the sign-in starts, before any answer.
        QCOMPARE(session.provider(),
            std::optional(how == QLatin1String("google") ? SignInProvider::google : SignInProvider::gitHub));
        quint16 port = 0;
        // When linking, the listener starts only after the ticket arrives, so the test polls for
        // it before taking its port and cancelling.
        if (browser == QLatin1String("(cancel)")) {
            QTRY_VERIFY(rig.browser.auth->isRunning());
            port = rig.browser.auth->listeningPort();
            session.cancelSignIn();
        }
        const bool signedIn = await(std::move(running));
        // The browser logs the page it was shown only when its own request finishes, which can be
        // after the sign-in task has ended.
        QTRY_COMPARE(rig.browser.log.size(), log.filter(QStringLiteral("browser ")).size()); // its page came

        QCOMPARE(signedIn, result);
        QCOMPARE(session.error(), error);
        QVERIFY(!session.busy());
        // busyChanged fires exactly twice, on and off, including the refused-browser row.
        QCOMPARE(busy.size(), 2);
        QCOMPARE(SessionRig::storedToken(), tokenAfter);
        QCOMPARE(who(session), profileAfter);
        QStringList seen = rig.browser.log + rig.requests();
        // The Google start page holds the scripted server's address, which changes each run, so it
        // is normalised to "<service>/".
        seen.replaceInStrings(rig.service.baseUrl(), QStringLiteral("<service>/"));
        QCOMPARE(seen, log);
        QVERIFY(!rig.browser.auth->isRunning());
        // Only the cancel row records a port.
        if (port) {
            QTcpServer again; // the callback port is free at once
            QVERIFY(again.listen(QHostAddress::LocalHost, port));
        }
    }

    // After linking, the profile is the service's "linked" answer, so it keeps the Google flag and
    // email and gains GitHub, and the linked token replaces the old one.
    void aLinkedSessionKeepsTheGoogleAccountsNewProfile()
    {
        SessionRig rig;
        SessionController& session = *rig.session;
        SessionRig::storeToken(QStringLiteral("old-token"));
        session.setProfile(googleProfile());
        rig.service.enqueue({ scripted(QStringLiteral("ticket")), scripted(QStringLiteral("linked")) });
        rig.browser.then = PlayedBrowser::Then::callBack;
        rig.browser.callbackQuery = QStringLiteral("token=linked-token&state={state}");

        QVERIFY(await(session.signIn(true)));
        QVERIFY(session.profile()->github);
        QVERIFY(session.profile()->google);
        QCOMPARE(session.profile()->email, QStringLiteral("ada@example.com"));
        QCOMPARE(SessionRig::storedToken(), QStringLiteral("linked-token"));
    }

    // Cancelling while the ticket request is pending means the browser never opens, no error is
    // shown and the old token stays.
    void cancelBeforeTheBrowserOpens()
    {
        SessionRig rig;
        SessionController& session = *rig.session;
        SessionRig::storeToken(QStringLiteral("old-token"));
        session.setProfile(googleProfile());
        rig.service.enqueue(scripted(QStringLiteral("ticket")));

        QCoro::Task<bool> running = session.signIn();
        session.cancelSignIn(); // while the link ticket is on its way
        QVERIFY(!await(std::move(running)));
        QCOMPARE(rig.browser.log, QStringList());
        QCOMPARE(session.error(), QString());
        QVERIFY(!session.busy());
        QCOMPARE(rig.requests(), QStringList { "POST /auth/link-ticket Bearer old-token" });
        QCOMPARE(SessionRig::storedToken(), QStringLiteral("old-token"));
    }

    // A plain GitHub sign-in starts its listener synchronously, so isRunning holds without
    // polling.
    void oneSignInAtATime()
    {
        SessionRig rig;
        SessionController& session = *rig.session;
        QCoro::Task<bool> first = session.signIn();
        QVERIFY(rig.browser.auth->isRunning());

        // Later attempts return false at once and change nothing, which the checks below confirm.
        QVERIFY(!await(session.signInWithGoogle()));
        QVERIFY(!await(session.signIn()));
        // The running sign-in keeps its state and its screens.
        QVERIFY(session.busy());
        QCOMPARE(session.provider(), std::optional(SignInProvider::gitHub));
        QCOMPARE(session.error(), QString());
        QCOMPARE(rig.browser.log.size(), 1);

        session.cancelSignIn();
        QVERIFY(!await(std::move(first)));
        QVERIFY(!session.busy());
    }

    // The session is restored from a valid token first so there is a profile to clear.
    void signOutForgetsTheSession()
    {
        SessionRig rig;
        SessionController& session = *rig.session;
        SessionRig::storeToken(QStringLiteral("tok-1"));
        rig.service.enqueue(scripted(QStringLiteral("octo")));
        await(session.restore());
        QVERIFY(session.isSignedIn());

        QSignalSpy profile(&session, &SessionController::profileChanged);
        await(session.signOut());
        QVERIFY(!session.isSignedIn());
        // Signing out clears the profile with exactly one profileChanged and deletes the stored
        // token.
        QCOMPARE(profile.size(), 1);
        QCOMPARE(SessionRig::storedToken(), QStringLiteral("(none)"));
    }

    // A link sign-in waiting for its callback is ended by signing out: it returns false, shows no
    // error and leaves no token.
    void signOutEndsAWaitingSignIn()
    {
        SessionRig rig;
        SessionController& session = *rig.session;
        SessionRig::storeToken(QStringLiteral("old-token"));
        session.setProfile(googleProfile());
        rig.service.enqueue(scripted(QStringLiteral("ticket")));
        QCoro::Task<bool> connecting = session.signIn(true);
        QTRY_VERIFY(rig.browser.auth->isRunning());

        await(session.signOut());
        QVERIFY(!await(std::move(connecting)));
        QVERIFY(!session.isSignedIn());
        QVERIFY(!session.busy());
        QCOMPARE(session.error(), QString());
        QCOMPARE(SessionRig::storedToken(), QStringLiteral("(none)"));
    }

    void aRefusedSessionSignsOutAndShowsTheLogin()
    {
        SessionRig rig;
        SessionController& session = *rig.session;
        // A client that announces refusals: the AI client's transport, as the AI service would answer.
        ServiceTransport ai({ rig.service.baseUrl(), {}, true });
        // Each call queues its own 401 with a message and sends a request through the transport
        // that reports refusals.
        const auto call = [&] {
            rig.service.enqueue(
                ScriptedAnswer::reply(401, R"({"success":false,"message":"Session expired."})"));
            return await(
                ai.send(ServiceRequest::get(QStringLiteral("v1/ai/ideas"), QStringLiteral("tok-1"))));
        };

        // Signed out (the restore's own refusal among them): nothing to do.
        QCOMPARE(call().status, 401);
        // The refusal is announced through the event loop, so events are processed before the
        // route is checked.
        QCoreApplication::processEvents();
        QCOMPARE(Navigator::instance().routeNames(), QStringList { Routes::projects });

        SessionRig::storeToken(QStringLiteral("tok-1"));
        rig.service.enqueue(scripted(QStringLiteral("octo")));
        // The restore consumes the queued "octo" answer, so the next 401 is refused while signed
        // in.
        await(session.restore());
        QVERIFY(session.isSignedIn());

        QCOMPARE(call().status, 401);
        // Signing out after a refusal happens asynchronously, so the test polls; the route stack
        // then holds only the login screen.
        QTRY_VERIFY(!session.isSignedIn());
        QCOMPARE(Navigator::instance().routeNames(), QStringList { Routes::login });
        QTRY_COMPARE(SessionRig::storedToken(), QStringLiteral("(none)"));
    }
};

// A core application without a GUI gives the network replies, timers and awaited tasks an event
// loop.
QTEST_GUILESS_MAIN(SessionControllerTest)
#include "tst_session_controller.moc"
