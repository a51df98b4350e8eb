/*
 * Tests the service as a separate process over HTTP. initTestCase starts one LocalService with a
 * body limit, a user, a Google email and a GitHub token in the environment, and issues a session
 * token that most tests share; a few tests start their own service to change options or to stop
 * it. Requests go through call, which runs Qt's network client in a QCoro coroutine, or through
 * rawExchange, which writes bytes to a plain socket to reach cases the client would never send.
 * Test slots run in their declared order against the shared service, so later checks such as the
 * log test rely on requests made by earlier ones. Every secret a test uses is gathered in
 * m_secrets for that log check.
 */
#include "ai_bodies.h"
#include "json_text.h"
#include "local_service.h"
#include "service/ai_requests.h"
#include "test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>

using namespace Velmora;
using Velmora::Test::LocalService;

namespace {

// One reply reduced to what the tests compare. status stays 0 when no HTTP answer arrived, as
// after a dropped connection.
struct Answer {
    int status = 0;
    QByteArray body;
    Json json; // null when the body is not JSON
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray allow;
};

/// One request through Qt's HTTP client, the way the studio's clients make them.
QCoro::Task<Answer> call(
    QNetworkAccessManager& network, QByteArray method, QUrl url, QByteArray body = {}, QString token = {})
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    // The reply is owned here and deleted when the coroutine ends; co_await on it resumes once the
    // reply has finished.
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
    co_await reply.get();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    // A body that does not parse leaves json null instead of throwing, which lets tests tell JSON
    // answers from raw ones.
    answer.json = tryParseJson(answer.body).value_or(Json());
    answer.error = reply->error();
    answer.allow = reply->rawHeader("Allow");
    co_return answer;
}

/// Bytes written straight to the service's socket, and everything it answers until it closes.
QByteArray rawExchange(const QUrl& base, const QByteArray& bytes)
{
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    if (!socket.waitForConnected(10'000))
        return "<no connection>";
    socket.write(bytes);
    QByteArray answer;
    // The loop reads until the service closes the socket or stays silent for ten seconds, then
    // takes whatever is still buffered; an empty result means the service closed without
    // answering.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10'000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

QString queryValue(const QUrl& url, const char* key)
{
    return QUrlQuery(url).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

QUrl signInPage(const LocalService& service, const QString& path, const QString& state)
{
    QUrl url = service.url(path);
    QUrlQuery query;
    // GitHub start addresses also carry client_id, redirect_uri and scope, like a GitHub authorize
    // request; the Google start takes only the state.
    if (path.contains(QLatin1String("github"))) {
        query.addQueryItem(QStringLiteral("client_id"), QStringLiteral("Ov23liVelmoraLocal01"));
        query.addQueryItem(
            QStringLiteral("redirect_uri"), service.url(QStringLiteral("auth/login")).toString());
        query.addQueryItem(QStringLiteral("scope"), QStringLiteral("read:user user:email repo"));
    }
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    return url;
}

} // namespace

/// The velmora-service program over HTTP, started and stopped the way the studio's tests use it.
class TestServiceHttp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void healthAndUnknownPaths();
    void sessionsFromTheTokenCommand();
    void browserSignInWithBothProvidersAndALink();
    void everyTargetAnswersInTheEnvelope_data();
    void everyTargetAnswersInTheEnvelope();
    void aiRefusesWithoutSessionOrWithABadBody();
    void scriptedFailuresReachTheClient_data();
    void scriptedFailuresReachTheClient();
    void slowAnswersDoNotHoldUpOthers();
    void oversizedAndMalformedRequests();
    void clientsThatLeaveOrStall();
    void fuzzedBodiesGetAnAnswer();
    void logsNameRequestsButNoSecrets();
    void stopsCleanlyOnSigterm();

private:
    Answer send(
        const QByteArray& method, const QString& path, const QByteArray& body = {}, const QString& token = {})
    {
        // send blocks on the coroutine through Test::await, so each test reads as a series of
        // plain calls.
        return Test::await(call(m_network, method, m_service->url(path), body, token));
    }

    std::unique_ptr<LocalService> m_service;
    QNetworkAccessManager m_network;
    QString m_token;
    QStringList m_secrets; // what must never show in the log
};

void TestServiceHttp::initTestCase()
{
    LocalService::Options options;
    // --max-body 65536 sets the limit that the 413 test expects. The GitHub token from the
    // environment is the one that linked profiles hand out as accessToken.
    options.arguments = QStringList { QStringLiteral("--user"), QStringLiteral("lovelace"),
        QStringLiteral("--google-email"), QStringLiteral("ada@example.com"), QStringLiteral("--max-body"),
        QStringLiteral("65536") };
    options.environment.insert(
        QStringLiteral("VELMORA_SERVICE_GITHUB_TOKEN"), QStringLiteral("gho_localTestToken123"));
    m_service = std::make_unique<LocalService>(options);
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // issueToken creates a session for the user tester; this token and the GitHub token go into
    // m_secrets at once.
    m_token = m_service->issueToken(QStringLiteral("tester"));
    QVERIFY2(!m_token.isEmpty(), qPrintable(m_service->errorString()));
    m_secrets << m_token << QStringLiteral("gho_localTestToken123");
}

void TestServiceHttp::cleanupTestCase()
{
    m_service.reset();
}

void TestServiceHttp::healthAndUnknownPaths()
{
    Answer health = send("GET", QStringLiteral("health"));
    QCOMPARE(health.status, 200);
    QCOMPARE(asText(health.json["data"]["status"]), asText("ok"));

    Answer missing = send("GET", QStringLiteral("v2/nothing"));
    QCOMPARE(missing.status, 404);
    // An unknown path answers 404, and the message names the path with a leading slash.
    QCOMPARE(asText(missing.json["message"]), asText("There is nothing at /v2/nothing."));

    Answer wrongMethod = send("GET", QStringLiteral("v1/ai/schema"));
    QCOMPARE(wrongMethod.status, 405);
    // A known AI path called with the wrong method gets 405 and an Allow header listing POST.
    QCOMPARE(wrongMethod.allow, QByteArray("POST"));
}

void TestServiceHttp::sessionsFromTheTokenCommand()
{
    Answer profile = send("GET", QStringLiteral("account/profile"), {}, m_token);
    QCOMPARE(profile.status, 200);
    // The tester session shows github true but no accessToken, even though the service has a
    // GitHub token configured.
    QCOMPARE(profile.body,
        QByteArray(
            R"({"success":true,"data":{"userName":"tester","displayName":"tester","email":"","photo":null,"github":true,"google":false}})"));

    // This call makes a Google account. The user name comes from the email's local part, and the
    // last field becomes displayName.
    const QString google = m_service->issueToken(QStringLiteral("grace@example.com"),
        { QStringLiteral("google"), QString(), QStringLiteral("Grace H.") });
    m_secrets << google;
    Json data = send("GET", QStringLiteral("account/profile"), {}, google).json["data"];
    QCOMPARE(asText(data["userName"]), asText("grace"));
    QCOMPARE(asText(data["displayName"]), asText("Grace H."));
    QCOMPARE(asText(data["google"]), asText(true));
    QCOMPARE(asText(data["github"]), asText(false));

    Answer signedOut = send("GET", QStringLiteral("account/profile"));
    QCOMPARE(signedOut.status, 401);
    QCOMPARE(asText(signedOut.json["message"]), asText("Sign in to Velmora first."));
    Answer unknown = send(
        "GET", QStringLiteral("account/profile"), {}, QString(m_token).replace(0, 4, QStringLiteral("0000")));
    QCOMPARE(unknown.status, 401);
    QVERIFY(!unknown.body.contains(m_token.toLatin1()));

    Answer ticket = send("POST", QStringLiteral("auth/link-ticket"), {}, m_token);
    QCOMPARE(ticket.status, 200);
    // A link ticket is 48 characters long and can only be had with a session.
    QCOMPARE(ticket.json["data"]["ticket"].get<std::string>().size(), size_t(48));
    QCOMPARE(send("POST", QStringLiteral("auth/link-ticket")).status, 401);
}

void TestServiceHttp::browserSignInWithBothProvidersAndALink()
{
    // Google first, as a user who signs in with Google would
    const QUrl google = Test::await(LocalService::completeSignIn(
        signInPage(*m_service, QStringLiteral("auth/google/start"), QStringLiteral("g-state")), true, false));
    // completeSignIn drives the pages from the given start address and returns the callback. Its
    // first flag accepts or declines, as the declined sign-in at the end shows.
    QCOMPARE(google.adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("http://127.0.0.1:8742/")));
    QCOMPARE(queryValue(google, "state"), QStringLiteral("g-state"));
    const QString googleToken = queryValue(google, "token");
    QVERIFY(!googleToken.isEmpty());
    m_secrets << googleToken;
    // The Google account is named from the local part of the configured --google-email.
    QCOMPARE(asText(send("GET", QStringLiteral("account/profile"), {}, googleToken).json["data"]["userName"]),
        asText("ada"));

    // then connecting GitHub with a link ticket after the "~"
    const QString ticket = toQ(send("POST", QStringLiteral("auth/link-ticket"), {}, googleToken)
                                   .json["data"]["ticket"]
                                   .get<std::string>());
    const QString state = QStringLiteral("1f2e3d4c~") + ticket;
    const QUrl linked = Test::await(LocalService::completeSignIn(
        signInPage(*m_service, QStringLiteral("auth/github/authorize"), state), true, false));
    QCOMPARE(queryValue(linked, "state"), state);
    const QString linkedToken = queryValue(linked, "token");
    m_secrets << linkedToken;
    Json profile = send("GET", QStringLiteral("account/profile"), {}, linkedToken).json["data"];
    QCOMPARE(asText(profile["userName"]), asText("lovelace"));
    QCOMPARE(asText(profile["email"]), asText("ada@example.com"));
    QCOMPARE(asText(profile["github"]), asText(true));
    QCOMPARE(asText(profile["google"]), asText(true));
    // The linked account now carries the configured GitHub login, so its profile includes the
    // GitHub token from the environment.
    QCOMPARE(asText(profile["accessToken"]), asText("gho_localTestToken123"));
    QCOMPARE(send("GET", QStringLiteral("account/profile"), {}, googleToken).status,
        200); // the first session stays

    // a plain GitHub sign-in now reaches that same account; declining gives an error instead
    const QUrl again = Test::await(LocalService::completeSignIn(
        signInPage(*m_service, QStringLiteral("auth/github/authorize"), QStringLiteral("s2")), true, false));
    // A plain GitHub sign-in now lands on the linked account, so google is true there; its token
    // is recorded as a secret before it is used.
    m_secrets << queryValue(again, "token");
    QCOMPARE(asText(send("GET", QStringLiteral("account/profile"), {}, queryValue(again, "token"))
                        .json["data"]["google"]),
        asText(true));
    const QUrl declined = Test::await(LocalService::completeSignIn(
        signInPage(*m_service, QStringLiteral("auth/github/authorize"), QStringLiteral("s3")), false, false));
    QCOMPARE(queryValue(declined, "error"), QStringLiteral("the sign-in was declined."));
    QCOMPARE(queryValue(declined, "state"), QStringLiteral("s3"));
    QVERIFY(!QUrlQuery(declined).hasQueryItem(QStringLiteral("token")));
}

void TestServiceHttp::everyTargetAnswersInTheEnvelope_data()
{
    QTest::addColumn<QString>("target");
    // The rows come from the target list the service publishes, so a new target gets a row at
    // once, along with the plain context body unless forTarget gives it one.
    for (const QString& target : Service::aiTargets())
        QTest::newRow(qPrintable(target)) << target;
}

void TestServiceHttp::everyTargetAnswersInTheEnvelope()
{
    QFETCH(QString, target);
    Answer answer = send(
        "POST", QStringLiteral("v1/ai/") + target, dumpJson(Test::AiBodies::forTarget(target)), m_token);
    QCOMPARE(answer.status, 200);
    QCOMPARE(asText(answer.json["success"]), asText(true));
    QVERIFY(answer.json["data"].is_object() && !answer.json["data"].empty());
    // Around the data, the envelope must carry a requestId starting with req_, the scripted model
    // and promptVersion 1, and usage must hold four integer token counts.
    QVERIFY(answer.json["requestId"].get<std::string>().starts_with("req_"));
    QCOMPARE(asText(answer.json["model"]), asText("scripted"));
    QCOMPARE(asText(answer.json["promptVersion"]), asText(1));
    const Json& usage = answer.json["usage"];
    for (const char* key : { "promptTokens", "completionTokens", "cacheReadTokens", "cacheWriteTokens" })
        QVERIFY2(usage.contains(key) && usage[key].is_number_integer(), key);
    QVERIFY(usage["promptTokens"].get<int>() > 0);
}

void TestServiceHttp::aiRefusesWithoutSessionOrWithABadBody()
{
    const QByteArray body = dumpJson(Test::AiBodies::forTarget(QStringLiteral("page-code")));
    // Without a token the request is refused 401. With a token, a body missing concept is refused
    // 400 with a message that names the key.
    Answer signedOut = send("POST", QStringLiteral("v1/ai/page-code"), body);
    QCOMPARE(signedOut.status, 401);
    QCOMPARE(asText(signedOut.json["message"]), asText("Sign in to Velmora first."));

    Json noConcept = Test::AiBodies::forTarget(QStringLiteral("page-code"));
    noConcept.erase("concept");
    Answer refused = send("POST", QStringLiteral("v1/ai/page-code"), dumpJson(noConcept), m_token);
    QCOMPARE(refused.status, 400);
    QCOMPARE(asText(refused.json["success"]), asText(false));
    QCOMPARE(asText(refused.json["message"]), asText("\"concept\" is missing."));
}

void TestServiceHttp::scriptedFailuresReachTheClient_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // the whole answer, or what the envelope's message is
    QTest::addColumn<bool>("transportError");

    // Each step is one scripted answer: a bare status is returned as that status, a message is
    // carried through, body with contentType is sent as raw text, envelope gives the whole answer,
    // and drop ends the connection.
    QTest::newRow("bad gateway without message")
        << QByteArray(R"({"status":502})") << 502 << QByteArray() << false;
    QTest::newRow("busy with message") << QByteArray(R"({"status":503,"message":"The model is busy."})")
                                       << 503 << QByteArray("The model is busy.") << false;
    QTest::newRow("gateway time-out") << QByteArray(R"({"status":504})") << 504 << QByteArray() << false;
    QTest::newRow("session ended") << QByteArray(R"({"status":401,"message":"Your session ended."})") << 401
                                   << QByteArray("Your session ended.") << false;
    QTest::newRow("not JSON") << QByteArray(
        R"({"body":"<html>proxy error</html>","contentType":"text/html"})")
                              << 200 << QByteArray("<html>proxy error</html>") << false;
    QTest::newRow("success without data") << QByteArray(R"({"envelope":{"success":true}})") << 200
                                          << QByteArray(R"({"success":true})") << false;
    // Qt's client sends the request once more by itself after a drop: two drops fail one attempt
    QTest::newRow("connection reset")
        << QByteArray(R"({"drop":"reset","repeat":2})") << 0 << QByteArray() << true;
    QTest::newRow("connection closed")
        << QByteArray(R"({"drop":"close","repeat":2})") << 0 << QByteArray() << true;
}

void TestServiceHttp::scriptedFailuresReachTheClient()
{
    QFETCH(QByteArray, step);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, transportError);

    m_service->queue(QStringLiteral("page-code/orders"), parseJson(step));
    Answer answer = send("POST", QStringLiteral("v1/ai/page-code"),
        dumpJson(Test::AiBodies::forTarget(QStringLiteral("page-code"))), m_token);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.error != QNetworkReply::NoError && answer.status == 0, transportError);
    // An answer with a requestId is the service's own envelope, so only its message is compared.
    // Other bodies, such as the raw HTML or the bare success object, are compared whole, and
    // transport errors have no body to check.
    if (!answer.json.is_null() && answer.json.contains("requestId"))
        QCOMPARE(JsonRead::text(answer.json, "message").toUtf8(), body);
    else if (!transportError)
        QCOMPARE(answer.body, body);
    QCOMPARE(asText(m_service->queued()), asText(Json::object())); // one step for one request
    // The next request, with nothing queued, must answer 200 again.
    QCOMPARE(send("POST", QStringLiteral("v1/ai/page-code"),
                 dumpJson(Test::AiBodies::forTarget(QStringLiteral("page-code"))), m_token)
                 .status,
        200);
}

void TestServiceHttp::slowAnswersDoNotHoldUpOthers()
{
    // A 400 ms delay is queued for schema only, so app-plan, sent second, finishes first when the
    // service handles the two requests at the same time.
    m_service->queue(QStringLiteral("schema"), parseJson(R"([{"delayMs":400}])"));
    QStringList finished;
    const auto timed = [this, &finished](QString target) -> QCoro::Task<> {
        Answer answer = co_await call(m_network, "POST", m_service->url(QStringLiteral("v1/ai/") + target),
            dumpJson(Test::AiBodies::forTarget(target)), m_token);
        finished.append(QStringLiteral("%1 %2").arg(target).arg(answer.status));
    };
    Test::await([&]() -> QCoro::Task<> {
        // Both tasks start before either is awaited, so the two requests are in flight together;
        // finished records the order in which they complete.
        auto slow = timed(QStringLiteral("schema"));
        auto fast = timed(QStringLiteral("app-plan"));
        co_await std::move(slow);
        co_await std::move(fast);
    }());
    QCOMPARE(finished, (QStringList { QStringLiteral("app-plan 200"), QStringLiteral("schema 200") }));
}

void TestServiceHttp::oversizedAndMalformedRequests()
{
    // 70000 bytes is over the 65536-byte limit set in initTestCase, so the service answers 413 and
    // names the limit.
    Answer tooLarge = send("POST", QStringLiteral("v1/ai/schema"), QByteArray(70'000, 'x'), m_token);
    QCOMPARE(tooLarge.status, 413);
    QCOMPARE(asText(tooLarge.json["message"]),
        asText("The request body is larger than the limit of 65536 bytes."));

    const QUrl base = m_service->baseUrl();
    const auto statusLine = [](const QByteArray& answer) { return answer.left(answer.indexOf('\r')); };
    // These requests bypass Qt's client: a chunked body gets 411, headers over the limit get 431,
    // and a malformed Content-Length or request line gets 400.
    QCOMPARE(statusLine(rawExchange(base,
                 "POST /v1/ai/schema HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
                 "chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")),
        QByteArray("HTTP/1.1 411 Length Required"));
    QCOMPARE(statusLine(rawExchange(base,
                 "GET /health HTTP/1.1\r\nHost: x\r\nX-Padding: " + QByteArray(70'000, 'a') + "\r\n\r\n")),
        QByteArray("HTTP/1.1 431 Request Header Fields Too Large"));
    QCOMPARE(statusLine(rawExchange(base, "POST /v1/ai/schema HTTP/1.1\r\nContent-Length: 12x\r\n\r\n")),
        QByteArray("HTTP/1.1 400 Bad Request"));
    QCOMPARE(statusLine(rawExchange(base, "HELLO THERE\r\n\r\n")), QByteArray("HTTP/1.1 400 Bad Request"));
    // The next three exchanges send binary junk, an unterminated IPv6 host and broken percent
    // escapes. Their answers are ignored; the health check afterwards shows the service still
    // serves.
    rawExchange(base, QByteArray("\x00\xff\xfe\r\n\x01\x02: \x7f\r\n\r\n", 14));
    rawExchange(base, "GET /health HTTP/1.1\r\nHost: [::1\r\nConnection: close\r\n\r\n");
    rawExchange(base, "GET /%zz%00/..%2f HTTP/1.1\r\nConnection: close\r\n\r\n");
    QCOMPARE(send("GET", QStringLiteral("health")).status, 200);
}

void TestServiceHttp::clientsThatLeaveOrStall()
{
    // A separate service with a one-second idle timeout keeps the short timeout away from the
    // shared service.
    LocalService service(
        LocalService::Options { {}, { QStringLiteral("--idle-timeout"), QStringLiteral("1") }, {} });
    QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
    const QString token = service.issueToken();

    // a client that gives up while its slow answer is pending
    service.queue(QStringLiteral("schema"), parseJson(R"([{"delayMs":300}])"));
    const QByteArray body = dumpJson(Test::AiBodies::forTarget(QStringLiteral("schema")));
    QTcpSocket leaving;
    leaving.connectToHost(service.baseUrl().host(), quint16(service.baseUrl().port()));
    QVERIFY(leaving.waitForConnected(10'000));
    leaving.write("POST /v1/ai/schema HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token.toLatin1()
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QVERIFY(leaving.waitForBytesWritten(10'000));
    // Aborting only after the service has taken the queued step means the client leaves while the
    // delayed answer is pending, and the log must report that answer's 200 anyway.
    QTRY_COMPARE(asText(service.queued()), asText(Json::object())); // taken: the answer is pending
    leaving.abort();
    QTRY_VERIFY(service.log().contains(QStringLiteral("POST /v1/ai/schema 200 (the client left)")));

    // an idle connection is closed; a request that stalls halfway is answered 408
    QCOMPARE(rawExchange(service.baseUrl(), QByteArray()), QByteArray());
    // The request promises ten body bytes but sends five, so the service waits for the rest and
    // then times the request out.
    const QByteArray stalled
        = rawExchange(service.baseUrl(), "POST /v1/ai/schema HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"con");
    QCOMPARE(stalled.left(stalled.indexOf('\r')), QByteArray("HTTP/1.1 408 Request Timeout"));
    // The shared network manager still reaches this second service afterwards.
    QCOMPARE(Test::await(call(m_network, "GET", service.url(QStringLiteral("health")))).status, 200);
}

void TestServiceHttp::fuzzedBodiesGetAnAnswer()
{
    // A fixed seed makes every run send the same 300 bodies, so the index in a failure message
    // reproduces the case.
    QRandomGenerator random(20'261'215);
    const QStringList targets = Service::aiTargets();
    // The pieces include an exponent that overflows, a lone surrogate escape, an escaped NUL, deep
    // nesting and an integer too large for 64 bits.
    const QList<QByteArray> pieces { "{", "}", "[", "]", ":", ",", "\"concept\"", "\"page\"", "\"tables\"",
        "null", "true", "1e999", "-0", "\"\\ud800\"", "\"\\u0000\"", "\"x\"", "{\"id\":", "[[[[",
        "12345678901234567890123" };
    const auto randomValue = [&]() -> Json {
        switch (random.bounded(6)) {
        case 0:
            return nullptr;
        case 1:
            return random.bounded(2) == 1;
        case 2:
            return random.bounded(-5, 500);
        case 3:
            return Json::array({ random.bounded(3) });
        case 4:
            return Json::object();
        default:
            return "text";
        }
    };

    int answered = 0;
    for (int i = 0; i < 300; ++i) {
        const QString target = targets.at(random.bounded(int(targets.size())));
        QByteArray body;
        // i % 4 cycles evenly through the four kinds, 75 bodies each.
        switch (i % 4) {
        case 0: // random bytes
            body.resize(random.bounded(300));
            for (char& c : body)
                c = char(random.bounded(256));
            break;
        case 1: { // the studio's body cut short
            const QByteArray whole = dumpJson(Test::AiBodies::forTarget(target));
            // random.bounded(size) is below size, so the cut body always loses at least its last
            // character and may be empty.
            body = whole.left(random.bounded(int(whole.size())));
            break;
        }
        case 2: { // one value of the studio's body swapped for another kind
            Json json = Test::AiBodies::forTarget(target);
            std::vector<std::string> keys;
            for (const auto& item : json.items())
                keys.push_back(item.key());
            // Only a top-level key is replaced. The keys are collected first so that one can be
            // picked by its position in the list.
            json[keys.at(random.bounded(int(keys.size())))] = randomValue();
            body = dumpJson(json);
            break;
        }
        default: // JSON-ish pieces in any order
            for (int n = random.bounded(1, 40); n > 0; --n)
                body += pieces.at(random.bounded(int(pieces.size())));
        }
        Answer answer = send("POST", QStringLiteral("v1/ai/") + target, body, m_token);
        // Every body must get 400 or 200, never a 5xx or a dropped connection. The failure message
        // gives the index, the status and the percent-encoded body.
        QVERIFY2(answer.status == 400 || answer.status == 200,
            qPrintable(QStringLiteral("#%1: HTTP %2 for %3")
                           .arg(i)
                           .arg(answer.status)
                           .arg(QString::fromLatin1(body.toPercentEncoding()))));
        if (answer.status == 400) {
            QCOMPARE(asText(answer.json["success"]), asText(false));
            QVERIFY(!JsonRead::text(answer.json, "message").isEmpty());
        }
        ++answered;
    }
    QCOMPARE(answered, 300);
    QCOMPARE(send("GET", QStringLiteral("health")).status, 200);
}

void TestServiceHttp::logsNameRequestsButNoSecrets()
{
    send("GET", QStringLiteral("account/profile"), {}, m_token);
    // The code and state in this query must not appear in the log, which keeps only the method,
    // path, status and time.
    send("GET", QStringLiteral("auth/login?code=abc&state=def"));
    const QString log = m_service->log();
    QVERIFY2(log.contains(QRegularExpression(QStringLiteral("\\n\\S+ GET /account/profile 200 \\d+ms\\n"))),
        qPrintable(log.right(2000)));
    // These lines come from earlier tests in this class: the page-code successes and the scripted
    // drops.
    QVERIFY(log.contains(QRegularExpression(QStringLiteral("POST /v1/ai/page-code 200 \\d+ms"))));
    QVERIFY(log.contains(QRegularExpression(QStringLiteral("GET /auth/login 302 \\d+ms"))));
    QVERIFY(log.contains(QStringLiteral("POST /v1/ai/page-code dropped")));
    // An empty entry fails the check as well, since it would mean a test recorded no secret where
    // it meant to.
    for (const QString& secret : std::as_const(m_secrets))
        QVERIFY2(!secret.isEmpty() && !log.contains(secret), "a secret reached the log");
    QVERIFY(!log.contains(QStringLiteral("code=")));
    QVERIFY(!log.contains(QStringLiteral("state=")));
}

void TestServiceHttp::stopsCleanlyOnSigterm()
{
    LocalService service;
    QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
    const QString token = service.issueToken();
    // A delay of 600000 ms, ten minutes, keeps the app-plan answer pending until the service is
    // stopped.
    service.queue(QStringLiteral("app-plan"), parseJson(R"([{"delayMs":600000}])"));

    // a slow answer is in flight when SIGTERM comes: it is cut short and still delivered
    Answer inFlight;
    bool done = false;
    // the lambda outlives its coroutine, which reaches its captures through it
    const auto post = [&]() -> QCoro::Task<> {
        inFlight = co_await call(m_network, "POST", service.url(QStringLiteral("v1/ai/app-plan")),
            dumpJson(Test::AiBodies::forTarget(QStringLiteral("app-plan"))), token);
        done = true;
    };
    // The task starts at once and suspends on the reply; pending keeps it alive while the test
    // waits.
    auto pending = post();
    QTRY_VERIFY(service.queued() == Json::object()); // the request took its step and waits
    // stop must return 0, and the log's last line must read stopped once the pending request is
    // done.
    QCOMPARE(service.stop(), 0);
    QTRY_VERIFY(done);
    QCOMPARE(inFlight.status, 200);
    QCOMPARE(asText(inFlight.json["success"]), asText(true));
    QVERIFY(service.log().trimmed().endsWith(QStringLiteral("stopped")));
}

QTEST_GUILESS_MAIN(TestServiceHttp)
#include "tst_service_http.moc"
