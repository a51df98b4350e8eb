/*
 * Tests AccountStore and AccountService in process. Before each test a fresh temporary directory,
 * store and FakeClock are made; the test sets the clock's time directly, so expiry can be crossed
 * without waiting. The store tests cover token digests, session limits and expiry, two stores
 * sharing one file, and the sign-in and linking rules. The service tests drive the browser sign-in
 * through signInThroughPages, which follows the page, the confirm post and the code exchange as a
 * browser would, and then check the callback's query. A last test reads the owners of loopback
 * connections from tcp tables.
 */
#include "json_text.h"
#include "service/account_service.h"
#include "service/account_store.h"
#include "service/loopback_peer.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <unistd.h>

using namespace Velmora;
using namespace Velmora::Service;

namespace {

/// A clock the test moves by hand.
struct FakeClock {
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    AccountStore::Clock function()
    {
        // The lambda captures this, so each call reads the current now, and it must not outlive
        // the FakeClock. init assigns m_clock instead of replacing it, which keeps that address
        // valid.
        return [this] { return now; };
    }
};

Identity github(const QString& login)
{
    return Identity { Identity::Provider::GitHub, login, {}, {} };
}

Identity google(const QString& email)
{
    return Identity { Identity::Provider::Google, email, {}, {} };
}

HttpRequest browserGet(const QString& path, const QString& query)
{
    HttpRequest request;
    request.method = "GET";
    request.path = path;
    request.query = QUrlQuery(query);
    request.peerAddress = QHostAddress::LocalHost;
    return request;
}

HttpRequest withToken(const QString& token)
{
    HttpRequest request;
    request.method = "GET";
    // A null token leaves the request with no Authorization header at all, while an empty non-null
    // token would still send a bare Bearer prefix.
    if (!token.isNull())
        request.headers = { { "Authorization", "Bearer " + token.toLatin1() } };
    return request;
}

Json bodyOf(const HttpResponse& response)
{
    return parseJson(response.body);
}

QUrl locationOf(const HttpResponse& response)
{
    return QUrl::fromEncoded(response.header("Location"));
}

QString queryValue(const QUrl& url, const char* key)
{
    // FullyDecoded undoes percent escapes in the callback before it is compared with plain values.
    return QUrlQuery(url).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

} // namespace

/// Accounts, sessions and the browser sign-in, in process, with a clock of the test's own.
class TestServiceAccounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void tokensAreStoredAsDigestsOnly();
    void sessionsExpireAndOnlyTheNewestStay();
    void anotherProcessSessionIsSeenAtOnce();
    void damagedFileIsRefused();
    void signInAndLinkRules();

    void browserSignInEndsAtTheCallback_data();
    void browserSignInEndsAtTheCallback();
    void pagesNeedAStateAndSingleUseIds();
    void codesExpire();
    void ticketLinksTheSecondProviderToTheSameAccount();
    void otherBrowsersAreRefused();
    void loopbackPeerOwner();
    void profileAnswers();

private:
    /// Runs the sign-in pages to the end, as a browser would; gives the callback address.
    QUrl signInThroughPages(
        AccountService& service, const QString& startPath, const QString& state, bool accept = true);

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeClock m_clock;
    std::unique_ptr<AccountStore> m_store;
};

void TestServiceAccounts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = FakeClock {};
    // Each test starts with an empty directory and a reset clock, and the store keeps its file
    // under data in that directory.
    m_store = std::make_unique<AccountStore>(m_dir->filePath(QStringLiteral("data")), m_clock.function());
}

void TestServiceAccounts::cleanup()
{
    // The store goes first, while its directory still exists; destroying the QTemporaryDir then
    // removes the directory.
    m_store.reset();
    m_dir.reset();
}

void TestServiceAccounts::tokensAreStoredAsDigestsOnly()
{
    const Account account = m_store->signIn(github(QStringLiteral("octo")));
    const QString token = m_store->openSession(account.id);
    // A session token is 64 lowercase hex characters.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(token).hasMatch());

    QFile file(m_store->filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The file must hold the token's digest and never the token itself, and it must not be
    // readable by group or others.
    QVERIFY(!stored.contains(token.toLatin1()));
    QVERIFY(stored.contains(AccountStore::tokenDigest(token).toLatin1()));
    QCOMPARE(
        file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    QCOMPARE(m_store->accountForToken(token).value_or(Account {}).id, account.id);
    QVERIFY(!m_store->accountForToken(AccountStore::tokenDigest(token))); // the digest is no token
    // A well-formed token that was never issued, an uppercased copy of a real token and a null
    // string are all refused, so token matching is case-sensitive.
    QVERIFY(!m_store->accountForToken(QString(64, QLatin1Char('a'))));
    QVERIFY(!m_store->accountForToken(token.toUpper()));
    QVERIFY(!m_store->accountForToken(QString()));
}

void TestServiceAccounts::sessionsExpireAndOnlyTheNewestStay()
{
    const QString id = m_store->signIn(github(QStringLiteral("octo"))).id;
    const QString first = m_store->openSession(id);
    // With the clock at kSessionDays minus one day the token still works; one more day reaches the
    // limit and the token is refused.
    m_clock.now = m_clock.now.addDays(AccountStore::kSessionDays - 1);
    QVERIFY(m_store->accountForToken(first));
    m_clock.now = m_clock.now.addDays(1);
    QVERIFY(!m_store->accountForToken(first));

    QStringList tokens;
    // The loop opens kSessionsPerAccount plus one sessions, one more than the limit. The oldest of
    // them is dropped, while the second and the newest still work.
    for (int i = 0; i <= AccountStore::kSessionsPerAccount; ++i)
        tokens.append(m_store->openSession(id));
    QVERIFY(!m_store->accountForToken(tokens.first()));
    QVERIFY(m_store->accountForToken(tokens.at(1)));
    QVERIFY(m_store->accountForToken(tokens.last()));
}

void TestServiceAccounts::anotherProcessSessionIsSeenAtOnce()
{
    const QString id = m_store->signIn(github(QStringLiteral("octo"))).id;
    QVERIFY(m_store->accounts().size() == 1); // loaded before the other store writes

    // A second store on the same file writes a session and an account. m_store must see both on
    // its next read without being reopened.
    AccountStore other(m_dir->filePath(QStringLiteral("data")), m_clock.function());
    const QString token = other.openSession(id);
    other.signIn(google(QStringLiteral("ada@example.com")));

    QCOMPARE(m_store->accountForToken(token).value_or(Account {}).userName, QStringLiteral("octo"));
    QCOMPARE(m_store->accounts().size(), 2);
    // and a change made here keeps what the other store wrote
    m_store->openSession(id);
    QVERIFY(other.accountForToken(token));
}

void TestServiceAccounts::damagedFileIsRefused()
{
    // m_store has already created its file. Overwriting it with text that is not JSON must make a
    // new store on the same directory throw AccountError from its constructor.
    QFile file(m_store->filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    QVERIFY_THROWS_EXCEPTION(AccountError, AccountStore(m_dir->filePath(QStringLiteral("data"))));
}

void TestServiceAccounts::signInAndLinkRules()
{
    const Account octo = m_store->signIn(github(QStringLiteral("octo")));
    QCOMPARE(octo.userName, QStringLiteral("octo"));
    QCOMPARE(octo.githubLogin, std::optional<QString>(QStringLiteral("octo")));
    QCOMPARE(m_store->signIn(github(QStringLiteral("OCTO"))).id, octo.id); // GitHub logins ignore case

    const Account ada = m_store->signIn(google(QStringLiteral("Ada.L@example.com")));
    QVERIFY(ada.id != octo.id);
    // A Google sign-in takes the email's local part in lower case as the user name and keeps the
    // email as given; the same email in other case reaches the same account.
    QCOMPARE(ada.userName, QStringLiteral("ada.l"));
    QCOMPARE(ada.email, QStringLiteral("Ada.L@example.com"));
    QVERIFY(!ada.githubLogin);
    QCOMPARE(m_store->signIn(google(QStringLiteral("ada.l@example.com"))).id, ada.id);

    // another Google account with the same local part gets a name of its own
    QCOMPARE(
        m_store->signIn(google(QStringLiteral("ada.l@elsewhere.org"))).userName, QStringLiteral("ada.l-2"));

    // GitHub linked to the Google account: it now goes by its GitHub login
    const Account linked = m_store->link(ada.id, github(QStringLiteral("lovelace")));
    QCOMPARE(linked.id, ada.id);
    QCOMPARE(linked.userName, QStringLiteral("lovelace"));
    // Linking keeps the Google email that the account already has.
    QCOMPARE(linked.googleEmail, std::optional<QString>(QStringLiteral("Ada.L@example.com")));
    QCOMPARE(m_store->signIn(github(QStringLiteral("lovelace"))).id, ada.id);

    // a login another account holds is not taken over
    QVERIFY_THROWS_EXCEPTION(AccountError, m_store->link(ada.id, github(QStringLiteral("octo"))));
    // Linking to an account id that does not exist also throws.
    QVERIFY_THROWS_EXCEPTION(
        AccountError, m_store->link(QStringLiteral("acc_gone"), google(QStringLiteral("x@y.z"))));
    // Three accounts exist: octo, the linked ada account and the second ada.l. The refused links
    // created none.
    QCOMPARE(m_store->accounts().size(), 3);
}

QUrl TestServiceAccounts::signInThroughPages(
    AccountService& service, const QString& startPath, const QString& state, bool accept)
{
    // The provider follows from the start path: a path containing google means Google, anything
    // else means GitHub. The state is percent-encoded so that values with a ~ or other reserved
    // characters reach the service intact.
    const HttpResponse page = service.signInPage(
        browserGet(startPath, QStringLiteral("state=") + QString::fromLatin1(QUrl::toPercentEncoding(state))),
        startPath.contains(QLatin1String("google")) ? Identity::Provider::Google
                                                    : Identity::Provider::GitHub);
    // A 302 straight from the page is taken as the callback itself; any status other than 200
    // gives an empty URL.
    if (page.status == 302)
        return locationOf(page);
    if (page.status != 200)
        return {};
    // The page carries the pending request id in a hidden form field. It is posted back with the
    // decision, and confirm must answer 303 towards auth/login.
    const QString requestId = QRegularExpression(QStringLiteral("name=\"request\" value=\"([0-9a-f]+)\""))
                                  .match(QString::fromUtf8(page.body))
                                  .captured(1);

    HttpRequest post = browserGet(QStringLiteral("auth/confirm"), QString());
    post.method = "POST";
    post.body = "request=" + requestId.toLatin1() + (accept ? "&decision=allow" : "&decision=deny");
    const HttpResponse confirmed = service.confirm(post);
    if (confirmed.status != 303)
        return {};
    const QUrl login = locationOf(confirmed);
    if (login.path() != QLatin1String("/auth/login"))
        return {};
    // login.query is passed on still encoded, so code and state reach login exactly as confirm
    // wrote them; a 302 from login carries the callback address.
    const HttpResponse exchanged
        = service.login(browserGet(QStringLiteral("auth/login"), login.query(QUrl::FullyEncoded)));
    return exchanged.status == 302 ? locationOf(exchanged) : QUrl();
}

void TestServiceAccounts::browserSignInEndsAtTheCallback_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("userName"); // empty: the callback carries an error
    QTest::addColumn<QString>("error");

    QTest::newRow("GitHub") << QStringLiteral("auth/github/authorize") << true << QStringLiteral("grace")
                            << QString();
    QTest::newRow("Google") << QStringLiteral("auth/google/start") << true << QStringLiteral("grace")
                            << QString();
    // Declining still reaches the callback with the state, but with an error in place of a token.
    QTest::newRow("declined") << QStringLiteral("auth/github/authorize") << false << QString()
                              << QStringLiteral("the sign-in was declined.");
}

void TestServiceAccounts::browserSignInEndsAtTheCallback()
{
    QFETCH(QString, start);
    QFETCH(bool, accept);
    QFETCH(QString, userName);
    QFETCH(QString, error);

    SignInSettings settings;
    settings.userName = QStringLiteral("grace");
    settings.googleEmail = QStringLiteral("grace@example.com");
    // Every outcome, success or error, is sent to this address, so the test checks the base and
    // the query separately.
    settings.callback = QUrl(QStringLiteral("http://127.0.0.1:8742/"));
    AccountService service(*m_store, settings, m_clock.function());

    const QUrl callback = signInThroughPages(service, start, QStringLiteral("0123abcd"), accept);
    QCOMPARE(callback.adjusted(QUrl::RemoveQuery).toString(), QStringLiteral("http://127.0.0.1:8742/"));
    QCOMPARE(queryValue(callback, "state"), QStringLiteral("0123abcd"));
    QCOMPARE(queryValue(callback, "error"), error);
    const QString token = queryValue(callback, "token");
    // A token is present exactly when a user name is expected, and it must open a session on the
    // account named in the settings.
    QCOMPARE(token.isEmpty(), userName.isEmpty());
    if (!userName.isEmpty())
        QCOMPARE(m_store->accountForToken(token).value_or(Account {}).userName, userName);
}

void TestServiceAccounts::pagesNeedAStateAndSingleUseIds()
{
    AccountService service(*m_store, SignInSettings {}, m_clock.function());
    // A page request without a state, or with a state that holds an encoded line feed, is refused
    // with 400.
    QCOMPARE(service
                 .signInPage(
                     browserGet(QStringLiteral("auth/github/authorize"), QStringLiteral("scope=read:user")),
                     Identity::Provider::GitHub)
                 .status,
        400);
    QCOMPARE(
        service
            .signInPage(browserGet(QStringLiteral("auth/github/authorize"), QStringLiteral("state=a%0Ab")),
                Identity::Provider::GitHub)
            .status,
        400);

    const HttpResponse page
        = service.signInPage(browserGet(QStringLiteral("auth/github/authorize"), QStringLiteral("state=s1")),
            Identity::Provider::GitHub);
    QCOMPARE(page.status, 200);
    // With default settings the page heading names the user local, and the Content-Security-Policy
    // forbids framing the page.
    QVERIFY(page.body.contains("<h1>Sign in to Velmora as local</h1>"));
    QVERIFY(page.header("Content-Security-Policy").contains("frame-ancestors 'none'"));
    // This pattern is stricter than the helper's and also checks that request ids are 48 hex
    // characters long.
    const QString requestId = QRegularExpression(QStringLiteral("value=\"([0-9a-f]{48})\""))
                                  .match(QString::fromUtf8(page.body))
                                  .captured(1);

    HttpRequest post = browserGet(QStringLiteral("auth/confirm"), QString());
    post.method = "POST";
    post.body = "request=" + requestId.toLatin1() + "&decision=allow";
    QCOMPARE(service.confirm(post).status, 303);
    QCOMPARE(service.confirm(post).status, 400); // used up

    // a code works once, and only with its own state
    const HttpResponse again
        = service.signInPage(browserGet(QStringLiteral("auth/github/authorize"), QStringLiteral("state=s2")),
            Identity::Provider::GitHub);
    post.body = "request="
        + QRegularExpression(QStringLiteral("value=\"([0-9a-f]{48})\""))
              .match(QString::fromUtf8(again.body))
              .captured(1)
              .toLatin1()
        + "&decision=allow";
    const QUrl login = locationOf(service.confirm(post));
    const QString code = queryValue(login, "code");
    // The code comes from the Location that confirm returns. Sending it with another state is
    // refused without a token, and that attempt also uses up the code, so the later exchange with
    // the right state fails as expired or used.
    const QUrl wrongState = locationOf(service.login(
        browserGet(QStringLiteral("auth/login"), QStringLiteral("code=%1&state=other").arg(code))));
    QCOMPARE(queryValue(wrongState, "error"),
        QStringLiteral("the sign-in code belongs to another request. Try again."));
    QCOMPARE(queryValue(wrongState, "token"), QString());
    const QUrl reused = locationOf(
        service.login(browserGet(QStringLiteral("auth/login"), login.query(QUrl::FullyEncoded))));
    QCOMPARE(queryValue(reused, "error"),
        QStringLiteral("the sign-in code has expired or was already used. Try again."));
}

void TestServiceAccounts::codesExpire()
{
    AccountService service(*m_store, SignInSettings {}, m_clock.function());
    const HttpResponse page
        = service.signInPage(browserGet(QStringLiteral("auth/google/start"), QStringLiteral("state=s")),
            Identity::Provider::Google);
    HttpRequest post = browserGet(QStringLiteral("auth/confirm"), QString());
    post.method = "POST";
    post.body = "request="
        + QRegularExpression(QStringLiteral("value=\"([0-9a-f]{48})\""))
              .match(QString::fromUtf8(page.body))
              .captured(1)
              .toLatin1()
        + "&decision=allow";
    const QUrl login = locationOf(service.confirm(post));
    // Moving the clock one second past kCodeMinutes makes the code stale; the error callback still
    // returns the original state.
    m_clock.now = m_clock.now.addSecs(AccountService::kCodeMinutes * 60 + 1);
    const QUrl callback = locationOf(
        service.login(browserGet(QStringLiteral("auth/login"), login.query(QUrl::FullyEncoded))));
    QCOMPARE(queryValue(callback, "error"),
        QStringLiteral("the sign-in code has expired or was already used. Try again."));
    QCOMPARE(queryValue(callback, "state"), QStringLiteral("s"));
}

void TestServiceAccounts::ticketLinksTheSecondProviderToTheSameAccount()
{
    SignInSettings settings;
    settings.userName = QStringLiteral("lovelace");
    settings.googleEmail = QStringLiteral("ada@example.com");
    AccountService service(*m_store, settings, m_clock.function());

    // signed in with Google, then connecting GitHub with a ticket in the state
    const QString googleToken = queryValue(
        signInThroughPages(service, QStringLiteral("auth/google/start"), QStringLiteral("g1")), "token");
    // linkTicket needs a session, so the Google token from the first sign-in is sent as its bearer
    // token; the ticket comes back under data.
    const HttpResponse ticketAnswer = service.linkTicket(withToken(googleToken));
    QCOMPARE(ticketAnswer.status, 200);
    const QString ticket = JsonRead::text(bodyOf(ticketAnswer)["data"], "ticket");
    QVERIFY(!ticket.isEmpty());

    // The ticket goes after a ~ in the state, and the whole state, prefix included, must come back
    // on the callback unchanged.
    const QString state = QStringLiteral("abc~") + ticket;
    const QUrl callback = signInThroughPages(service, QStringLiteral("auth/github/authorize"), state);
    QCOMPARE(queryValue(callback, "state"), state);
    const QString linkedToken = queryValue(callback, "token");
    QVERIFY(!linkedToken.isEmpty());
    // The GitHub sign-in that carries the ticket lands on the Google account instead of creating a
    // second one, as the single account counted below confirms.
    QCOMPARE(m_store->accountForToken(linkedToken)->id, m_store->accountForToken(googleToken)->id);

    Json profile = bodyOf(service.profile(withToken(linkedToken)))["data"];
    QCOMPARE(asText(profile["userName"]), asText("lovelace"));
    QCOMPARE(asText(profile["github"]), asText(true));
    QCOMPARE(asText(profile["google"]), asText(true));
    QCOMPARE(m_store->accounts().size(), 1);

    // a ticket works once
    const QUrl reused = signInThroughPages(service, QStringLiteral("auth/github/authorize"), state);
    QCOMPARE(queryValue(reused, "error"),
        QStringLiteral("the request to connect accounts has expired. Try again."));
    QCOMPARE(queryValue(reused, "token"), QString());
}

void TestServiceAccounts::otherBrowsersAreRefused()
{
    // The fourth argument decides whether a request may use the pages. One that always says no
    // gets 403 from the page, from confirm and from login.
    AccountService service(
        *m_store, SignInSettings {}, m_clock.function(), [](const HttpRequest&) { return false; });
    HttpRequest post = browserGet(QStringLiteral("auth/confirm"), QString());
    post.method = "POST";
    QCOMPARE(service
                 .signInPage(browserGet(QStringLiteral("auth/github/authorize"), QStringLiteral("state=s")),
                     Identity::Provider::GitHub)
                 .status,
        403);
    QCOMPARE(service.confirm(post).status, 403);
    QCOMPARE(service.login(browserGet(QStringLiteral("auth/login"), QStringLiteral("code=c&state=s"))).status,
        403);

    // by default, only a loopback peer may use the pages
    AccountService defaults(*m_store, SignInSettings {}, m_clock.function());
    HttpRequest remote = browserGet(QStringLiteral("auth/github/authorize"), QStringLiteral("state=s"));
    remote.peerAddress = QHostAddress(QStringLiteral("192.0.2.7"));
    QCOMPARE(defaults.signInPage(remote, Identity::Provider::GitHub).status, 403);
}

void TestServiceAccounts::loopbackPeerOwner()
{
    // Only row 1 carries uid 1001, while rows 0 and 2 carry uid 1000, so the first query must pick
    // row 1; a port pair that matches no row gives nullopt.
    const QByteArray table
        = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
          "   0: 0100007F:2238 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 11 1\n"
          "   1: 0100007F:A1B2 0100007F:2238 01 00000000:00000000 00:00000000 00000000  1001        0 12 1\n"
          "   2: 0100007F:2238 0100007F:A1B2 01 00000000:00000000 00:00000000 00000000  1000        0 13 1\n";
    QCOMPARE(LoopbackPeer::ownerIn(table, 0xA1B2, 0x2238), std::optional<uint>(1001)); // the client's end
    QCOMPARE(LoopbackPeer::ownerIn(table, 0x1234, 0x2238), std::nullopt);

    // a real connection of this process belongs to this user
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected());
    QVERIFY(server.waitForNewConnection(10'000));
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    // isSameUser is given the accepted socket's peer port and then its local port, the same order
    // ownerIn gets below.
    QVERIFY(LoopbackPeer::isSameUser(accepted->peerPort(), accepted->localPort()));
#ifdef Q_OS_LINUX
    // On Linux the live tcp table must show the client's end of the connection owned by the user
    // running the test.
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    QVERIFY(tcp.open(QIODevice::ReadOnly));
    QCOMPARE(LoopbackPeer::ownerIn(tcp.readAll(), accepted->peerPort(), accepted->localPort()),
        std::optional<uint>(::getuid()));
#endif
}

void TestServiceAccounts::profileAnswers()
{
    SignInSettings settings;
    settings.userName = QStringLiteral("octo");
    settings.githubToken = QStringLiteral("gho_secret");
    AccountService service(*m_store, settings, m_clock.function());

    // A missing token and an unknown token get different 401 messages.
    const HttpResponse missing = service.profile(withToken(QString()));
    QCOMPARE(missing.status, 401);
    QCOMPARE(asText(bodyOf(missing)["message"]), asText("Sign in to Velmora first."));
    const HttpResponse unknown = service.profile(withToken(QString(64, QLatin1Char('0'))));
    QCOMPARE(unknown.status, 401);
    QCOMPARE(asText(bodyOf(unknown)["message"]),
        asText("Your Velmora session has expired or is not valid. Sign in again."));

    const QString octo = m_store->openSession(m_store->signIn(github(QStringLiteral("octo"))).id);
    // The whole body is compared byte for byte, so the key order and the null photo are part of
    // what is checked.
    QCOMPARE(service.profile(withToken(octo)).body,
        QByteArray(
            R"({"success":true,"data":{"userName":"octo","displayName":"octo","email":"","photo":null,)"
            R"("accessToken":"gho_secret","github":true,"google":false}})"));

    // the GitHub token belongs to the configured login only
    const QString other = m_store->openSession(m_store->signIn(github(QStringLiteral("hubot"))).id);
    QVERIFY(!bodyOf(service.profile(withToken(other)))["data"].contains("accessToken"));
}

QTEST_GUILESS_MAIN(TestServiceAccounts)
#include "tst_service_accounts.moc"
