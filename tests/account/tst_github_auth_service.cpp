/*
 * Tests the GitHub sign-in service, which opens a browser at a sign-in page, listens on a loopback
 * port for the callback and resolves a task with the result. Each test builds the service through
 * testOptions, whose fake browser records the URLs it is given instead of launching anything. The
 * test starts a sign-in, then calls the listener through visit, cancels it, or lets it time out,
 * and finally awaits the task. After a sign-in ends, the tests check that the service has stopped
 * and released its port. Other tests cover the answer page's text, the authorisation URL's query,
 * the defaults and the form of new states.
 */
#include "services/account/github_auth_service.h"
#include "services/account/sign_in_callback.h"
#include "test_support.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

using namespace Velmora;
using namespace Velmora::Test;
using namespace std::chrono_literals;

// Registers the status enum with the meta-type system, so QTest data columns and QFETCH can carry
// it.
Q_DECLARE_METATYPE(GitHubSignInStatus)

Q_LOGGING_CATEGORY(lcProbe, "velmora.test.probe")

namespace {

// A fixed state in the same form as newState's output (32 lowercase hex digits); callbacks echo it
// back to pass the state check.
const QString kState = QStringLiteral("0123456789abcdef0123456789abcdef");

/// A browser that remembers the pages it was asked to open.
struct FakeBrowser {
    // Every URL the service asked to open, in call order; tests expect exactly one entry, or none
    // when the sign-in fails before the browser step.
    QList<QUrl> opened;
    // The value the opener returns; false stands for a browser that could not be started.
    bool works = true;

    // The returned callable captures this, so the FakeBrowser must outlive every service that
    // holds the opener.
    std::function<bool(const QUrl&)> opener()
    {
        return [this](const QUrl& url) {
            opened.append(url);
            return works;
        };
    }
};

// Points every address at test hosts, so no request can reach a real service. The default 60 s
// time-out is far longer than any test, so only theWaitTimesOut, which passes 20 ms, ever reaches
// it.
GitHubAuthOptions testOptions(FakeBrowser& browser, std::chrono::milliseconds timeout = 60s)
{
    GitHubAuthOptions options;
    options.callbackPort = 0; // a free port, so tests never meet each other on 8742
    options.callbackTimeout = timeout;
    options.openBrowser = browser.opener();
    options.serviceUrl = QStringLiteral("https://api.velmora.test/");
    options.authorizeUrl = QStringLiteral("https://github.test/login/oauth/authorize");
    options.clientId = QStringLiteral("Iv1.0123456789abcdef");
    return options;
}

// Tells whether the port can be bound on the loopback address. The probe server is destroyed on
// return, so a port found free stays free. Tests use it to prove the listener closed its socket.
bool portIsFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

// What the browser got back: the HTTP status (0 when none arrived), the Content-Type header and
// the body.
struct BrowserVisit {
    int status = 0;
    QByteArray contentType;
    QByteArray page;
};

/// Calls the listener like the browser does when the service sends it back.
BrowserVisit visit(QNetworkAccessManager& network, quint16 port, const QString& pathAndQuery)
{
    QNetworkReply* reply = network.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery))));
    // The local loop runs only while the reply is unfinished; a finished signal sent before the
    // connect would never reach the loop, and exec would block.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // deleteLater keeps the reply alive for the reads below; it is deleted once control returns to
    // an event loop.
    reply->deleteLater();
    return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll() };
}

} // namespace

// Each slot makes its own service and fake browser, so no listener or port carries over from one
// test to the next.
class TestGitHubAuthService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a provider name and the path and query the browser calls back with, along
    // with the status, token and message they must produce. The provider name appears in the error
    // messages.
    void theCallbackDecidesTheResult_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("callback");
        QTest::addColumn<GitHubSignInStatus>("status");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("message");

        const auto success = GitHubSignInStatus::success;
        const auto failed = GitHubSignInStatus::failed;
        const QString github = QStringLiteral("GitHub");
        QTest::newRow("token with its state")
            << github << "/?token=tok-1&state=" + kState << success << "tok-1"
            << "";
        // "%2B" is an encoded "+", so the token must arrive decoded as "tok+2"; the unusual path
        // shows that only the query is read.
        QTest::newRow("any path will do")
            << github << "/auth/done/x?state=" + kState + "&token=tok%2B2" << success << "tok+2"
            << "";
        QTest::newRow("token with another state")
            << github << QStringLiteral("/?token=stolen&state=ffff") << failed << ""
            << "GitHub sign-in answered a different request. Try again.";
        QTest::newRow("token without a state") << github << QStringLiteral("/?token=stolen") << failed << ""
                                               << "GitHub sign-in answered a different request. Try again.";
        QTest::newRow("error") << github << "/?error=access_denied%20by%20user&state=" + kState << failed
                               << ""
                               << "GitHub sign-in failed: access_denied by user";
        QTest::newRow("no token") << github << "/?state=" + kState << failed << ""
                                  << "GitHub sign-in did not return an access token.";
        // This error row carries no state at all, yet it still gets the error text rather than the
        // different-request message that the GitHub rows without a matching state get.
        QTest::newRow("google error")
            << QStringLiteral("Google") << QStringLiteral("/?error=expired") << failed << ""
            << "Google sign-in failed: expired";
    }
    // Calls the listener exactly once, then checks three things: the result, the page served back,
    // and that one callback was enough to stop the listener and free its port.
    void theCallbackDecidesTheResult()
    {
        QFETCH(QString, provider);
        QFETCH(QString, callback);
        QFETCH(GitHubSignInStatus, status);
        QFETCH(QString, token);
        QFETCH(QString, message);

        FakeBrowser browser;
        GitHubAuthService service(testOptions(browser));
        GitHubSignInRequest request;
        request.provider = provider;
        // The listener must already be bound when signIn returns, because the port is read and
        // used before the task is awaited.
        auto signIn = service.signIn(kState, request);
        QVERIFY(service.isRunning());
        const quint16 port = service.listeningPort();
        QVERIFY(port != 0);

        QNetworkAccessManager network;
        const BrowserVisit page = visit(network, port, callback);
        // The visit has already returned here, so the callback alone decides the result being
        // awaited.
        const GitHubSignInResult result = await(std::move(signIn));
        QCOMPARE(result.status, status);
        QCOMPARE(result.token, token);
        QCOMPARE(result.message, message);

        QCOMPARE(page.status, 200);
        QCOMPARE(page.contentType, QByteArray("text/html; charset=utf-8"));
        // The expected body comes from the listener's own page function, so this checks only which
        // of the two pages was served; the page wording is checked in theAnswerPageSaysHowItWent.
        QCOMPARE(page.page, Internal::SignInCallbackListener::page(status == GitHubSignInStatus::success));
        QVERIFY(!service.isRunning());
        QVERIFY(portIsFree(port));
    }

    // Turns on every debug category, captures all log output during a full sign-in, and checks
    // that the token text appears in none of it.
    void theTokenStaysOutOfTheLog()
    {
        // Static, because qInstallMessageHandler takes a plain function pointer, so the lambda
        // cannot capture a local list.
        static QStringList messages;
        messages.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { messages.append(message); });

        FakeBrowser browser;
        GitHubAuthService service(testOptions(browser));
        auto signIn = service.signIn(kState);
        QNetworkAccessManager network;
        visit(network, service.listeningPort(), "/?token=secret-token-42&state=" + kState);
        const GitHubSignInResult result = await(std::move(signIn));
        // A message in this test's own category proves the handler really received debug output,
        // so an empty capture cannot make the token check pass.
        qCDebug(lcProbe) << "debug output is on";

        // The handler and rules are restored before any comparison, because a failing QCOMPARE
        // returns early and would leave them installed for later tests.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(result.token, QStringLiteral("secret-token-42"));
        QVERIFY(messages.contains(QStringLiteral("debug output is on"))); // the probe got through
        for (const QString& message : std::as_const(messages))
            QVERIFY2(!message.contains(QStringLiteral("secret-token-42")), qPrintable(message));
    }

    // Checks each page's title, heading and advice, plus the three colours both pages share.
    void theAnswerPageSaysHowItWent()
    {
        const QByteArray good = Internal::SignInCallbackListener::page(true);
        QVERIFY(good.contains("<title>Signed in to Velmora</title>"));
        QVERIFY(good.contains("<h1>Signed in to Velmora</h1>"));
        QVERIFY(good.contains("<p>You can close this window and return to Velmora.</p>"));
        const QByteArray bad = Internal::SignInCallbackListener::page(false);
        QVERIFY(bad.contains("<title>Sign-in failed</title>"));
        QVERIFY(bad.contains("<h1>Sign-in failed</h1>"));
        QVERIFY(bad.contains("<p>You can close this window and try again from Velmora.</p>"));
        for (const QByteArray& page : { good, bad }) {
            QVERIFY(page.contains("background: #0D0B1A"));
            QVERIFY(page.contains("color: #FFFFFF"));
            QVERIFY(page.contains("color: #A0A0B0"));
        }
    }

    // Cancelling straight after signIn ends the sign-in without a callback; only the URL handed to
    // the browser is examined.
    void opensGitHubsAuthorisationPage()
    {
        FakeBrowser browser;
        GitHubAuthService service(testOptions(browser));
        GitHubSignInRequest request;
        // With kRepoScopes, repo is added to the default scopes, as the expected scope value
        // shows.
        request.scopes = QString::fromLatin1(GitHubAuthService::kRepoScopes);
        // A state containing "~" and "+" checks that characters with special meaning in a query
        // survive encoding.
        auto signIn = service.signIn(kState + QStringLiteral("~tk+1"), request);
        service.cancel();
        await(std::move(signIn));

        QCOMPARE(browser.opened.size(), 1);
        const QUrl page = browser.opened.at(0);
        QCOMPARE(
            page.toString(QUrl::RemoveQuery), QStringLiteral("https://github.test/login/oauth/authorize"));
        const QUrlQuery query(page);
        QCOMPARE(query.queryItemValue("client_id"), QStringLiteral("Iv1.0123456789abcdef"));
        // The redirect goes to the service's auth/login address, not to the local listener; the
        // service then calls the listener.
        QCOMPARE(query.queryItemValue("redirect_uri", QUrl::FullyDecoded),
            QStringLiteral("https://api.velmora.test/auth/login"));
        QCOMPARE(
            query.queryItemValue("scope", QUrl::FullyDecoded), QStringLiteral("read:user user:email repo"));
        QCOMPARE(query.queryItemValue("state", QUrl::FullyDecoded), kState + QStringLiteral("~tk+1"));
        // "+" must not reach the service as a space.
        QVERIFY(page.toString(QUrl::FullyEncoded)
                    .contains(QStringLiteral("state=") + kState + QStringLiteral("~tk%2B1")));

        // An empty state leaves the state item out entirely. Without a request, the scope falls
        // back to the default without repo.
        QVERIFY(!QUrlQuery(service.authorizationUrl(QString())).hasQueryItem("state"));
        QCOMPARE(QUrlQuery(service.authorizationUrl(kState)).queryItemValue("scope", QUrl::FullyDecoded),
            QStringLiteral("read:user user:email"));
    }

    // When a request gives authUrl, that exact URL is opened instead of a built GitHub
    // authorisation address.
    void opensTheGivenStartPage()
    {
        FakeBrowser browser;
        GitHubAuthService service(testOptions(browser));
        GitHubSignInRequest request;
        request.provider = QStringLiteral("Google");
        request.authUrl = QUrl(QStringLiteral("https://api.velmora.test/auth/google/start?state=") + kState);
        auto signIn = service.signIn(kState, request);
        service.cancel();
        await(std::move(signIn));
        QCOMPARE(browser.opened, QList { request.authUrl });
    }

    // The port stays taken while the sign-in waits. cancel frees it at once, before the task is
    // awaited, and the result is cancelled with no message.
    void cancelEndsTheWaitAndFreesThePort()
    {
        FakeBrowser browser;
        GitHubAuthService service(testOptions(browser));
        auto signIn = service.signIn(kState);
        const quint16 port = service.listeningPort();
        QVERIFY(!portIsFree(port));

        service.cancel();
        QVERIFY(portIsFree(port));
        QVERIFY(!service.isRunning());
        QCOMPARE(await(std::move(signIn)), GitHubSignInResult::cancelled());
    }

    // The 20 ms time-out ends the wait as cancelled rather than failed. The message names the
    // request's provider.
    void theWaitTimesOut()
    {
        FakeBrowser browser;
        GitHubAuthService service(testOptions(browser, 20ms));
        GitHubSignInRequest request;
        request.provider = QStringLiteral("Google");
        auto signIn = service.signIn(kState, request);
        const quint16 port = service.listeningPort();
        QCOMPARE(await(std::move(signIn)),
            GitHubSignInResult::cancelled(QStringLiteral("Timed out waiting for Google to call back.")));
        QVERIFY(!service.isRunning());
        QVERIFY(portIsFree(port));
    }

    // A second signIn during a running one fails straight away. It opens no browser and leaves the
    // first sign-in running; after that one ends, a new one may start.
    void oneSignInAtATime()
    {
        FakeBrowser browser;
        GitHubAuthService service(testOptions(browser));
        auto first = service.signIn(kState);
        // A new state is used, so the refusal cannot come from a repeated state.
        const GitHubSignInResult second = await(service.signIn(GitHubAuthService::newState()));
        QCOMPARE(second, GitHubSignInResult::failed(QStringLiteral("A sign-in is already in progress.")));
        QVERIFY(service.isRunning());
        QCOMPARE(browser.opened.size(), 1);

        service.cancel();
        QCOMPARE(await(std::move(first)).status, GitHubSignInStatus::cancelled);
        // Once it has ended, the next one may start.
        auto third = service.signIn(kState);
        QVERIFY(service.isRunning());
        service.cancel();
        await(std::move(third));
    }

    // Another server holds the callback port, so the service cannot listen. The message names the
    // port and must go on past the fixed prefix with some further reason. The browser is never
    // opened, because listening comes first.
    void aTakenPortIsReported()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        FakeBrowser browser;
        GitHubAuthOptions options = testOptions(browser);
        options.callbackPort = other.serverPort();
        GitHubAuthService service(options);

        const GitHubSignInResult result = await(service.signIn(kState));
        QCOMPARE(result.status, GitHubSignInStatus::failed);
        const QString expected
            = QStringLiteral("Could not listen on port %1 for the GitHub callback. ").arg(other.serverPort());
        QVERIFY2(result.message.startsWith(expected) && result.message.size() > expected.size(),
            qPrintable(result.message));
        QVERIFY(browser.opened.isEmpty());
        QVERIFY(!service.isRunning());
    }

    // The opener returns false, so the sign-in fails with a browser message and its listener is
    // stopped again.
    void aBrowserThatCannotOpenFailsTheSignIn()
    {
        FakeBrowser browser;
        browser.works = false;
        GitHubAuthService service(testOptions(browser));
        QCOMPARE(await(service.signIn(kState)),
            GitHubSignInResult::failed(QStringLiteral("Could not open the browser to sign in with GitHub.")));
        QVERIFY(!service.isRunning());
    }

    // Connects to the listening port through a non-loopback IPv4 address, the last one found; a
    // refused connection shows that the listener is bound to loopback only.
    void listensOnTheLoopbackAddressOnly()
    {
        QHostAddress outside;
        for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                outside = address;
        }
        if (outside.isNull())
            QSKIP("This machine has no address besides the loopback one.");

        FakeBrowser browser;
        GitHubAuthService service(testOptions(browser));
        auto signIn = service.signIn(kState);
        QTcpSocket socket;
        socket.connectToHost(outside, service.listeningPort());
        // QTRY_COMPARE keeps processing events until the connection attempt has ended, up to its
        // default time-out.
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
        service.cancel();
        await(std::move(signIn));
    }

    // Without test options: the fixed callback port 8742, a 300 s wait, the two default scopes and
    // GitHub as the provider.
    void theDefaultsAreTheFixedCallbackPortAndFiveMinutes()
    {
        const GitHubAuthOptions defaults;
        QCOMPARE(defaults.callbackPort, quint16(8742));
        QCOMPARE(defaults.callbackTimeout, std::chrono::milliseconds(300s));
        QCOMPARE(GitHubSignInRequest().scopes, QStringLiteral("read:user user:email"));
        QCOMPARE(GitHubSignInRequest().provider, QStringLiteral("GitHub"));
    }

    // Two calls giving different values is a weak check that states are not fixed.
    void aStateIs32HexDigits()
    {
        const QString state = GitHubAuthService::newState();
        QCOMPARE(state.size(), 32);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(state).hasMatch());
        QVERIFY(state != GitHubAuthService::newState());
    }
};

// Runs the slots under a QCoreApplication, so the networking and event loops above need no GUI.
QTEST_GUILESS_MAIN(TestGitHubAuthService)
#include "tst_github_auth_service.moc"
