/*
 * Tests the HTTP transport that sends requests to the service and turns every outcome into a
 * reply, along with the session client built on it and the stored session token. Most transport
 * tests use a ScriptedHttpServer: it plays back a queue of answers and records every request it
 * received, so tests can check both what was sent and how many times. The tests that get no answer
 * point the transport at a closed port, or at UnservedPort sockets that accept connections but
 * never serve them, so 200 ms limits set off each kind of time-out. The session client tests check
 * how replies become ServiceException messages, statuses and reasons. The token tests check
 * reading, storing and removing, and how a token left in the key-value store is moved.
 */
#include "core/credential_store.h"
#include "core/key_value_store.h"
#include "scripted_http_server.h"
#include "services/account/service_transport.h"
#include "services/account/session_client.h"
#include "services/account/session_token.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Velmora;
using namespace Velmora::Test;
using namespace std::chrono_literals;

namespace {

/// A port served by nobody: the kernel takes connections into the accept queue, and nobody
/// accepts them or reads what they send. With `fullQueue` the queue is full and further
/// connection attempts go unanswered; otherwise connections stand but a small receive buffer
/// makes their senders stall.
class UnservedPort {
public:
    // Binds to loopback port 0 so the kernel picks a free port, which getsockname reads back. If
    // any step fails, the constructor returns early with m_port still 0, which the test treats as
    // a failed setup.
    explicit UnservedPort(bool fullQueue)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The small receive buffer is set on the listener before any connection exists, so
        // connections queued on it get the small buffer too; a large upload then fills it quickly
        // because nobody reads.
        const int smallBuffer = 4096;
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &smallBuffer, sizeof smallBuffer);
        socklen_t length = sizeof address;
        // With fullQueue the backlog is 0, so the single filler connection below is enough to fill
        // the queue, and later connection attempts are never answered.
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_listener, fullQueue ? 0 : 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        // A blocking connect from the filler takes up the queue; if it fails, the port stays 0.
        if (fullQueue) {
            m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(m_filler, reinterpret_cast<sockaddr*>(&address), length) != 0)
                return;
        }
        m_port = ntohs(address.sin_port);
    }
    // Closes the filler first and then the listener, so the port is released when the object
    // leaves scope at the end of the test.
    ~UnservedPort()
    {
        if (m_filler >= 0)
            ::close(m_filler);
        ::close(m_listener);
    }
    // 0 means setup failed and the port must not be used.
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

/// A port that nobody listens on.
quint16 closedPort()
{
    // Binds a free port and returns it; the server closes on return, so connections to that port
    // are refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The third field is false, so, as aRejectedSessionIsAnnounced shows, transports built here never
// announce a rejected session.
ServiceTransport transportFor(const QString& baseUrl, ServiceTimeouts timeouts = {})
{
    return ServiceTransport({ baseUrl, timeouts, false });
}

// Runs the task to its end and returns the message of the ServiceException it throws. Any other
// exception is not caught. If nothing is thrown, "(no failure)" is returned, so a missing failure
// shows up as a clear mismatch in QCOMPARE.
QString failureMessageOf(const std::function<QCoro::Task<>()>& run)
{
    try {
        await(run());
    } catch (const ServiceException& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace

class TestServiceTransport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two answers are queued, one per request. The test checks the method, path, bearer header and
    // JSON body of the POST, and checks that the GET, which has no token, sends no Authorization
    // header.
    void sendsTheBearerTokenAndJsonBody()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedAnswer::reply(200, R"({"success":true})"));
        server.enqueue(ScriptedAnswer::reply(200, R"({"success":true})"));
        // The base address may lack its trailing "/".
        ServiceTransport transport = transportFor(server.baseUrl().chopped(1));
        // The transport adds the trailing "/" back, so a relative path such as "v1/ai/schema" is
        // requested as "/v1/ai/schema".
        QCOMPARE(transport.baseUrl(), server.baseUrl());

        const ServiceReply withToken = await(transport.send(
            ServiceRequest::post(QStringLiteral("v1/ai/schema"), Json { { "a", 1 } }, "tok-1")));
        QVERIFY(withToken.answered());
        await(transport.send(ServiceRequest::get(QStringLiteral("account/profile"))));

        QCOMPARE(server.requests().size(), 2);
        const RecordedRequest& post = server.requests().at(0);
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.path, QStringLiteral("/v1/ai/schema"));
        QCOMPARE(post.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(post.header("Content-Type"), QByteArray("application/json"));
        // The JSON body is sent compact, with no spaces.
        QCOMPARE(post.body, QByteArray(R"({"a":1})"));
        const RecordedRequest& get = server.requests().at(1);
        QCOMPARE(get.method, QByteArray("GET"));
        QCOMPARE(get.path, QStringLiteral("/account/profile"));
        QVERIFY(!get.hasHeader("Authorization"));
    }

    // Each row's status, including redirects, proxy authentication and server errors, must come
    // back as an answered reply.
    void everyStatusIsAnAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("204 without a body") << 204;
        QTest::newRow("302 is not followed") << 302;
        QTest::newRow("400") << 400;
        QTest::newRow("401") << 401;
        QTest::newRow("404") << 404;
        QTest::newRow("407 from the service itself") << 407;
        QTest::newRow("418") << 418;
        QTest::newRow("500") << 500;
        QTest::newRow("503") << 503;
    }
    // The status and body come back as received. The envelope's message is read from the JSON
    // body, so a 204 with no body has no message. A single recorded request shows there was no
    // retry and no redirect followed.
    void everyStatusIsAnAnswer()
    {
        QFETCH(int, status);
        ScriptedHttpServer server;
        const QByteArray body
            = status == 204 ? QByteArray() : QByteArray(R"({"success":false,"message":"Nope"})");
        server.enqueue(ScriptedAnswer::reply(status, body));
        const ServiceReply reply = await(transportFor(server.baseUrl()).send(ServiceRequest::get("x")));
        QVERIFY(reply.answered());
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
        QCOMPARE(Envelope::message(reply.envelope()),
            status == 204 ? std::nullopt : std::optional(QStringLiteral("Nope")));
        QCOMPARE(server.requests().size(), 1);
    }

    // An HTML body does not parse to an object, so the envelope is an empty object and does not
    // count as success.
    void anAnswerThatIsNoObjectGivesAnEmptyEnvelope()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedAnswer::reply(200, "<html>busy</html>", "text/html"));
        const ServiceReply reply = await(transportFor(server.baseUrl()).send(ServiceRequest::get("x")));
        QVERIFY(reply.envelope().is_object() && reply.envelope().empty());
        QVERIFY(!Envelope::isSuccess(reply.envelope()));
    }

    // The setup number picks the case in failuresWithoutAnAnswer's switch. The expected reasons
    // quote the 200 ms limits that the test gives the transport.
    void failuresWithoutAnAnswer_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("connection refused")
            << 0 << int(TransportFailure::connectionRefused) << QStringLiteral("Connection refused");
        QTest::newRow("connection dropped")
            << 1 << int(TransportFailure::connectionClosed) << QStringLiteral("Connection closed");
        QTest::newRow("connection closed before any answer")
            << 5 << int(TransportFailure::connectionClosed) << QStringLiteral("Connection closed");
        QTest::newRow("connect time-out")
            << 2 << int(TransportFailure::connectTimeout) << QStringLiteral("no connection within 200 ms");
        QTest::newRow("send time-out")
            << 3 << int(TransportFailure::sendTimeout) << QStringLiteral("sending stalled for 200 ms");
        QTest::newRow("receive time-out")
            << 4 << int(TransportFailure::receiveTimeout) << QStringLiteral("no answer for 200 ms");
    }
    // Each row gives the transport no answer in a different way, and checks the failure kind, a
    // status of 0 and the reason text.
    void failuresWithoutAnAnswer()
    {
        QFETCH(int, setup);
        QFETCH(int, failure);
        QFETCH(QString, reason);

        ScriptedHttpServer server;
        // Both UnservedPorts are set up for every row, though a row uses at most one; a port of 0
        // means setup failed, so the test stops at the QVERIFY.
        UnservedPort stalled(true);
        UnservedPort silent(false);
        QVERIFY(stalled.port() != 0 && silent.port() != 0);
        QString base = server.baseUrl();
        ServiceRequest request = ServiceRequest::post("v1/x", Json::object());
        switch (setup) {
        case 0:
            // Setup 0: no listener on the port, so the connection is refused.
            base = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
            break;
        case 1:
            // Setups 1 and 5 use two different scripted ways of closing the connection, and both
            // must end as connectionClosed.
            server.enqueue(ScriptedAnswer::dropConnection());
            break;
        case 2:
            // Setup 2: the accept queue is full, so the connection never completes and the connect
            // time-out fires.
            base = QStringLiteral("http://127.0.0.1:%1/").arg(stalled.port());
            break;
        case 3:
            base = QStringLiteral("http://127.0.0.1:%1/").arg(silent.port());
            // Setup 3: a 32 MiB body far exceeds the 4096-byte receive buffer of a connection
            // nobody reads, so writing stalls and the send time-out fires.
            request.body = QByteArray(32 * 1024 * 1024, 'x');
            break;
        case 4:
            // Setup 4: the server takes the request and never answers, so the receive time-out
            // fires.
            server.enqueue(ScriptedAnswer::hangUp());
            break;
        case 5:
            server.enqueue(ScriptedAnswer::closeBeforeAnswer());
            break;
        }

        // All three time-outs are 200 ms, so each failure arrives quickly and its reason quotes
        // that figure.
        const ServiceReply reply = await(transportFor(base, { 200ms, 200ms, 200ms }).send(request));
        QVERIFY(!reply.answered());
        QCOMPARE(int(reply.failure), failure);
        QCOMPARE(reply.status, 0);
        QCOMPARE(reply.failureReason(), reason);
        // One request, never sent again behind the caller's back.
        QCOMPARE(server.requests().size(), base == server.baseUrl() ? 1 : 0);
    }

    // Waits until the server has recorded the request, so cancelAll hits it while it is in flight;
    // the reply is then cancelled and keeps Qt's "Operation canceled" reason.
    void cancelAllEndsRequestsInFlight()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedAnswer::hangUp());
        ServiceTransport transport = transportFor(server.baseUrl());
        auto task = transport.send(ServiceRequest::get("x"));
        QTRY_COMPARE(server.requests().size(), 1);
        transport.cancelAll();
        const ServiceReply reply = await(std::move(task));
        QVERIFY(reply.cancelled());
        QCOMPARE(reply.failureReason(), QStringLiteral("Operation canceled"));
    }

    // Destroying the transport does not abort its pending request; the 50 ms delay ensures the
    // answer arrives only after the reset.
    void aRequestOutlivesItsTransport()
    {
        ScriptedHttpServer server;
        ScriptedAnswer late = ScriptedAnswer::reply(200, R"({"success":true})");
        late.delay = 50ms;
        server.enqueue(late);
        auto transport = std::make_unique<ServiceTransport>(transportFor(server.baseUrl()));
        auto task = transport->send(ServiceRequest::get("x"));
        transport.reset();
        QCOMPARE(await(std::move(task)).status, 200);
    }

    // Only a 401 on a request that carried a non-empty token, from a transport set to announce,
    // emits sessionRejected, and only once.
    void aRejectedSessionIsAnnounced_data()
    {
        QTest::addColumn<bool>("announces");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("announced");
        QTest::newRow("401 with a token") << true << QStringLiteral("t") << 401 << 1;
        QTest::newRow("401 without a token") << true << QString() << 401 << 0;
        QTest::newRow("403 with a token") << true << QStringLiteral("t") << 403 << 0;
        QTest::newRow("a client that leaves it to its callers") << false << QStringLiteral("t") << 401 << 0;
    }
    void aRejectedSessionIsAnnounced()
    {
        QFETCH(bool, announces);
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(int, announced);
        ScriptedHttpServer server;
        server.enqueue(ScriptedAnswer::reply(status, R"({"success":false})"));
        ServiceTransport transport({ server.baseUrl(), {}, announces });
        // The signal belongs to the SessionEvents singleton, so the spy catches announcements from
        // any transport.
        QSignalSpy spy(&SessionEvents::instance(), &SessionEvents::sessionRejected);

        await(transport.send(ServiceRequest::get("x", token)));
        QCOMPARE(spy.count(), 0); // posted, never emitted inside the request's flow
        // Processing events delivers the posted announcement, which the count checks.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), announced);
    }

    // Session client -----------------------------------------------------------------------------

    void loadsTheProfileWithTheToken()
    {
        // The profile is read from the envelope's data. The data has no display name, and
        // displayName ends up the same as userName. github comes out true even though the data has
        // no github field.
        ScriptedHttpServer server;
        const Json data { { "userName", "ada" }, { "email", "ada@example.com" },
            { "photo", "https://p/a.png" }, { "google", true } };
        server.enqueue(ScriptedAnswer::reply(200, dumpJson(Json { { "success", true }, { "data", data } })));
        const SessionClient client(server.baseUrl());
        const UserProfile profile = await(client.loadProfile(QStringLiteral("tok")));
        QCOMPARE(profile.userName, QStringLiteral("ada"));
        QCOMPARE(profile.displayName, QStringLiteral("ada"));
        QCOMPARE(profile.photo, std::optional(QStringLiteral("https://p/a.png")));
        QVERIFY(profile.github && profile.google);
        QCOMPARE(server.requests().at(0).path, QStringLiteral("/account/profile"));
        QCOMPARE(server.requests().at(0).header("Authorization"), QByteArray("Bearer tok"));
    }

    // linkTicket sends an authorised POST to auth/link-ticket and returns data.ticket from the
    // reply.
    void linksWithATicket()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedAnswer::reply(200, R"({"success":true,"data":{"ticket":"tk-9"}})"));
        const SessionClient client(server.baseUrl());
        QCOMPARE(await(client.linkTicket(QStringLiteral("tok"))), QStringLiteral("tk-9"));
        const RecordedRequest& request = server.requests().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/auth/link-ticket"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    }

    // When nothing answers, the message wraps the transport's reason in a reach-the-service
    // sentence and the status is 0. When the server answers, the message and the reason are the
    // same text, and the status is the one the server sent.
    void sessionFailures_data()
    {
        QTest::addColumn<QList<ScriptedAnswer>>("answers");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("status");
        QTest::newRow("no answer") << QList<ScriptedAnswer>() << false
                                   << QStringLiteral("Could not reach Velmora (Connection refused).")
                                   << QStringLiteral("Connection refused") << 0;
        // After closeBeforeAnswer, a good reply waits in the queue but is never asked for, which
        // shows the failed request is not retried.
        QTest::newRow("closed before any answer")
            << QList { ScriptedAnswer::closeBeforeAnswer(), ScriptedAnswer::reply(200, "{}") } << true
            << QStringLiteral("Could not reach Velmora (Connection closed).")
            << QStringLiteral("Connection closed") << 0;
        QTest::newRow("a refused request") << QList { ScriptedAnswer::reply(
            400, R"({"success":false,"message":"The request has no ticket."})") }
                                           << true << QStringLiteral("The request has no ticket.")
                                           << QStringLiteral("The request has no ticket.") << 400;
        QTest::newRow("status with a message")
            << QList { ScriptedAnswer::reply(401, R"({"success":false,"message":"Session expired"})") }
            << true << QStringLiteral("Session expired") << QStringLiteral("Session expired") << 401;
        // A plain-text 500 carries no message, so the error falls back to one built from the
        // status.
        QTest::newRow("status without a message")
            << QList { ScriptedAnswer::reply(500, "oops", "text/plain") } << true
            << QStringLiteral("Velmora answered HTTP 500.") << QStringLiteral("Velmora answered HTTP 500.")
            << 500;
        QTest::newRow("success without data") << QList { ScriptedAnswer::reply(200, R"({"success":true})") }
                                              << true << QStringLiteral("Velmora returned no data.")
                                              << QStringLiteral("Velmora returned no data.") << 200;
        // A 200 whose envelope says no success still fails, with the server's message.
        QTest::newRow("no success, with a message")
            << QList { ScriptedAnswer::reply(200, R"({"success":false,"message":"Account locked"})") } << true
            << QStringLiteral("Account locked") << QStringLiteral("Account locked") << 200;
    }
    // Any profile load that does not throw fails the test. The request count proves one attempt on
    // a reachable server and none on an unreachable one.
    void sessionFailures()
    {
        QFETCH(QList<ScriptedAnswer>, answers);
        QFETCH(bool, reachable);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        QFETCH(int, status);
        ScriptedHttpServer server;
        server.enqueue(answers);
        const SessionClient client(
            reachable ? server.baseUrl() : QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
        try {
            await(client.loadProfile(QStringLiteral("tok")));
            QFAIL("the profile load succeeded");
        } catch (const ServiceException& e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(e.status(), status);
            QCOMPARE(e.reason(), reason);
        }
        QCOMPARE(server.requests().size(), reachable ? 1 : 0);
    }

    // success with an empty data object still fails, because the ticket is missing.
    void aLinkAnswerWithoutATicketFails()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedAnswer::reply(200, R"({"success":true,"data":{}})"));
        const SessionClient client(server.baseUrl());
        QCOMPARE(
            failureMessageOf([&]() -> QCoro::Task<> { co_await client.linkTicket(QStringLiteral("tok")); }),
            QStringLiteral("Velmora returned no link ticket."));
    }

    // A base with no trailing slash still gets "/" before each path. In the state, "+" and "/" are
    // encoded as %2B and %2F, while "~" stays as it is.
    void buildsTheSignInAddresses()
    {
        const SessionClient client(QStringLiteral("https://api.velmora.test/root"));
        QCOMPARE(client.loginRedirectUrl(), QUrl(QStringLiteral("https://api.velmora.test/root/auth/login")));
        QCOMPARE(client.googleStartUrl(QStringLiteral("ab12~t+k/1")).toString(QUrl::FullyEncoded),
            QStringLiteral("https://api.velmora.test/root/auth/google/start?state=ab12~t%2Bk%2F1"));
    }

    // Stored token -------------------------------------------------------------------------------

    void readsTheStoredToken()
    {
        // With nothing stored, read gives an empty string; it gives the stored token after store,
        // and an empty string again after remove.
        IsolatedStores stores;
        QCOMPARE(await(SessionToken::read()), QString());
        await(SessionToken::store(QStringLiteral("tok-a")));
        QCOMPARE(await(SessionToken::read()), QStringLiteral("tok-a"));
        await(SessionToken::remove());
        QCOMPARE(await(SessionToken::read()), QString());
    }

    // A token left under session_token in the key-value store is returned by read, removed from
    // that store, and written to the credential store under the same key.
    void movesATokenLeftInThePreferences()
    {
        IsolatedStores stores;
        KeyValueStore::instance().setString(QStringLiteral("session_token"), QStringLiteral("old-tok"));
        QCOMPARE(await(SessionToken::read()), QStringLiteral("old-tok"));
        QVERIFY(!KeyValueStore::instance().contains(QStringLiteral("session_token")));
        QCOMPARE(await(CredentialStore::instance().read(QStringLiteral("session_token"))),
            std::optional(QStringLiteral("old-tok")));
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestServiceTransport)
#include "tst_service_transport.moc"
