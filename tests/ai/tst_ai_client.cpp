/*
 * Drives AiClient against a scripted local HTTP server to pin down its retry rules, error
 * messages, request paths and bodies, token handling and the single call record it hands to its
 * sink. Harness builds each client so that waits between attempts are only recorded, not slept, so
 * retry tests run at once and can compare the exact list of waits. The data-driven retry table
 * feeds the server a queue of canned answers. Each row then checks the caught AiException, the
 * recorded waits, the number of requests the server saw and the one AiCallRecord. Other tests
 * check the context block that appContext builds, and how answer envelopes are read into results.
 */
#include "core/credential_store.h"
#include "scripted_http_server.h"
#include "services/ai/ai_client.h"
#include "test_support.h"

#include <QTcpServer>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;
using namespace std::chrono_literals;

/// Compares JSON values by their compact text, which also shows both when they differ.
#define COMPARE_JSON(actual, expected) QCOMPARE(dumpJson(actual), dumpJson(expected))

namespace {

// Builds a 200 answer in the service's envelope shape: success true and the given object under
// data. The default empty object is enough for calls whose results the test ignores.
ScriptedAnswer okAnswer(const Json& data = Json::object())
{
    return ScriptedAnswer::reply(200, dumpJson(Json { { "success", true }, { "data", data } }));
}

// An envelope that reports failure with a message, under any status. The client surfaces that
// message as the error text, as the table rows with a message show.
ScriptedAnswer failAnswer(int status, const char* message)
{
    return ScriptedAnswer::reply(status, dumpJson(Json { { "success", false }, { "message", message } }));
}

// A body that is not JSON, so the client has no message to use and falls back to its generic
// "answered HTTP n" text.
ScriptedAnswer plainAnswer(int status)
{
    return ScriptedAnswer::reply(status, "upstream trouble", "text/plain");
}

/// A client wired to a scripted service, a token of the test's choosing, a delay that only
/// records its waits, and a sink that keeps the records.
struct Harness {
    // Must stay declared before client. Members are built in declaration order, and client's
    // initializer calls wire(), which reads server.baseUrl() and captures token, waits and
    // records, so those must already exist.
    ScriptedHttpServer server;
    QString token;
    QList<int> waits; // in milliseconds
    QList<AiCallRecord> records;
    AiClient client;

    explicit Harness(AiClient::Options options = {})
        : client(wire(std::move(options)))
    { }

    // Fills baseUrl and token only when the caller left them empty, so a test can pass its own and
    // still keep the recording sink and delay.
    AiClient::Options wire(AiClient::Options options)
    {
        if (options.baseUrl.isEmpty())
            options.baseUrl = server.baseUrl();
        // An unset token function gets one that returns the current token member at each call.
        // Leaving the member empty sends no Authorization header, as theTokenIsAskedForAtEveryCall
        // shows.
        if (!options.token)
            options.token = [this]() -> QCoro::Task<QString> { co_return token; };
        // The sink and delay are always replaced, even when the caller set them.
        options.sink = [this](const AiCallRecord& record) { records.append(record); };
        // Retries await this instead of a timer, so the retry tests finish at once while still
        // checking the exact waits, e.g. {1500, 3000, 4500} for three gateway errors.
        options.delay = [this](std::chrono::milliseconds wait) -> QCoro::Task<> {
            waits.append(int(wait.count()));
            co_return;
        };
        return options;
    }

    /// Runs a schema call; gives the exception's message (empty on success) and flag.
    std::pair<QString, bool> schemaCall()
    {
        try {
            await(client.schema(QStringLiteral("A shop"), DbType::mysql, {}, {}));
            // A call that returns is reported as an empty message and false, which the retry table
            // writes as QString() and false.
            return { QString(), false };
        } catch (const AiException& e) {
            return { e.message(), e.unauthorized() };
        }
    }

    // Parses the body of the request at that index, in the server's arrival order. Qt's at()
    // asserts on an index past the recorded requests.
    Json body(qsizetype request) const { return parseJson(server.requests().at(request).body); }
};

// Lists keys in the object's own iteration order, so comparing with a QStringList checks both
// which keys a body has and their order.
QStringList keysOf(const Json& object)
{
    QStringList keys;
    for (const auto& item : object.items())
        keys.append(toQ(item.key()));
    return keys;
}

/// A small project with a table, an accounts mapping, roles, a sign-in page and one page.
VelmoraProject shopProject()
{
    VelmoraProject project = VelmoraProject::create(QStringLiteral("/tmp/shop"));
    project.name = QStringLiteral("Bike Shop");
    project.conceptText = QStringLiteral("A shop for used bikes.");
    project.db.type = DbType::postgres;
    TableInfo users;
    users.name = QStringLiteral("users");
    users.columns
        = { ColumnInfo { QStringLiteral("id"), QStringLiteral("integer"), false, true, true, {}, {} },
              ColumnInfo { QStringLiteral("email"), QStringLiteral("text"), false, false, false, {}, {} } };
    project.tables = { users };
    project.auth = AuthInfo();
    project.roles = { QStringLiteral("admin"), QStringLiteral("staff") };
    project.signIn = PageSpec::signIn();
    PageSpec orders;
    orders.id = QStringLiteral("orders");
    orders.title = QStringLiteral("Orders");
    orders.route = QStringLiteral("/orders");
    orders.pattern = PagePattern::list;
    project.pages = { orders };
    return project;
}

// The keys appContext writes, in the order it writes them; theContextBlock checks this exact list.
const QStringList kContextKeys { "concept", "databaseType", "tables", "auth", "roles", "pages",
    "signInLayout", "authOptions" };

// Keeps kContextKeys' order, drops those in without, then appends extra. For example,
// contextKeysWith({"rowsPerTable"}, {"pages"}) gives the seven other context keys followed by
// rowsPerTable.
QStringList contextKeysWith(const QStringList& extra, const QStringList& without = {})
{
    QStringList keys;
    for (const QString& key : kContextKeys) {
        if (!without.contains(key))
            keys.append(key);
    }
    return keys + extra;
}

} // namespace

class TestAiClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row holds the answers the server gives in turn, the waits expected between attempts,
    // the status and error the record ends with (an empty error means success), and whether the
    // exception marks the session unauthorized. Rows end with a spare okAnswer, so a fifth attempt
    // would succeed and show up as a wrong request count.
    void retriesAndFailures_data()
    {
        QTest::addColumn<QList<ScriptedAnswer>>("script");
        QTest::addColumn<QList<int>>("waits");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("unauthorized");

        // drop and close are two ways of failing with no HTTP answer. Both end as "Connection
        // closed", and the record keeps status 0 when no answer ever arrived.
        const auto drop = ScriptedAnswer::dropConnection();
        const auto close = ScriptedAnswer::closeBeforeAnswer();
        const QString closed = QStringLiteral("Could not reach the Velmora AI service (Connection closed).");
        // Gateway statuses wait 1500 ms times the attempt number. The fourth attempt succeeds,
        // giving three waits and four requests.
        QTest::newRow("three gateway errors, then an answer")
            << QList { plainAnswer(502), plainAnswer(502), plainAnswer(502), okAnswer() }
            << QList { 1500, 3000, 4500 } << 200 << QString() << false;
        // Four failures use up every attempt, so the spare fifth answer is never fetched; the
        // error is the message from the last body.
        QTest::newRow("four gateway errors with a message")
            << QList { failAnswer(502, "Upstream busy"), failAnswer(502, "Upstream busy"),
                   failAnswer(502, "Upstream busy"), failAnswer(502, "Upstream busy"), okAnswer() }
            << QList { 1500, 3000, 4500 } << 502 << QStringLiteral("Upstream busy") << false;
        // 502, 503 and 504 all count as retryable gateway errors. With no message, the error names
        // the last status, 502.
        QTest::newRow("four gateway errors without a message")
            << QList { plainAnswer(502), plainAnswer(503), plainAnswer(504), plainAnswer(502), okAnswer() }
            << QList { 1500, 3000, 4500 } << 502 << QStringLiteral("The AI service answered HTTP 502.")
            << false;
        // Connection failures wait 800 ms times the attempt number and gateway errors 1500 ms
        // times it, but both share one attempt counter. A drop then a 502 waits 800, then 2 × 1500
        // = 3000.
        QTest::newRow("one counter for both kinds") << QList { drop, plainAnswer(502), okAnswer() }
                                                    << QList { 800, 3000 } << 200 << QString() << false;
        QTest::newRow("no answer at all") << QList { drop, drop, drop, drop, okAnswer() }
                                          << QList { 800, 1600, 2400 } << 0 << closed << false;
        QTest::newRow("closed before any answer, four times")
            << QList { close, close, close, close, okAnswer() } << QList { 800, 1600, 2400 } << 0 << closed
            << false;
        QTest::newRow("closed before any answer, then a gateway error") << QList { close, plainAnswer(502),
            okAnswer() } << QList { 800, 3000 } << 200 << QString() << false;
        // Later connection failures keep the status of the last real answer. 504 stays in the
        // record while the error text comes from the final drop, after a wait of 3 × 800 = 2400.
        QTest::newRow("the last answer's status stays")
            << QList { plainAnswer(503), plainAnswer(504), drop, drop, okAnswer() }
            << QList { 1500, 3000, 2400 } << 504 << closed << false;
        // Only gateway statuses are retried: a 500 fails at once with its message and no waits.
        QTest::newRow("a server error is not retried")
            << QList { failAnswer(500, "The model is unavailable."), okAnswer() } << QList<int>() << 500
            << QStringLiteral("The model is unavailable.") << false;
        // A 400 with a message is a refusal, not a transport failure, so it is not retried either.
        QTest::newRow("a refused body is an answer")
            << QList { failAnswer(400, "\"concept\" is missing."), okAnswer() } << QList<int>() << 400
            << QStringLiteral("\"concept\" is missing.") << false;
        QTest::newRow("another status without a message")
            << QList { plainAnswer(404) } << QList<int>() << 404
            << QStringLiteral("The AI service answered HTTP 404.") << false;
        // Success needs data to be a JSON object. A missing data value and an array both give the
        // same "no data" error.
        QTest::newRow("success without data")
            << QList { ScriptedAnswer::reply(200, R"({"success":true})") } << QList<int>() << 200
            << QStringLiteral("The AI service returned no data.") << false;
        QTest::newRow("data that is no object")
            << QList { ScriptedAnswer::reply(200, R"({"success":true,"data":[1]})") } << QList<int>() << 200
            << QStringLiteral("The AI service returned no data.") << false;
        // A body that is not JSON is treated like one with no message, even at 200, so the error
        // names the status.
        QTest::newRow("an answer that is not JSON")
            << QList { ScriptedAnswer::reply(200, "<html>ok</html>", "text/html") } << QList<int>() << 200
            << QStringLiteral("The AI service answered HTTP 200.") << false;
        // Only the JSON value true counts as success; the string "yes" makes this a failure whose
        // message is used.
        QTest::newRow("success that is not true")
            << QList { ScriptedAnswer::reply(200, R"({"success":"yes","data":{},"message":"Try later"})") }
            << QList<int>() << 200 << QStringLiteral("Try later") << false;
        // 401 sets the unauthorized flag and is not retried. The flag follows the status, with or
        // without a message.
        QTest::newRow("401 with a message")
            << QList { failAnswer(401, "Your session has ended."), okAnswer() } << QList<int>() << 401
            << QStringLiteral("Your session has ended.") << true;
        QTest::newRow("401 without a message") << QList { plainAnswer(401) } << QList<int>() << 401
                                               << QStringLiteral("The AI service answered HTTP 401.") << true;
    }
    void retriesAndFailures()
    {
        QFETCH(QList<ScriptedAnswer>, script);
        QFETCH(QList<int>, waits);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, unauthorized);

        Harness harness;
        harness.server.enqueue(script);
        const auto [message, flag] = harness.schemaCall();
        QCOMPARE(message, error);
        QCOMPARE(flag, unauthorized);
        QCOMPARE(harness.waits, waits);
        // One request per attempt, so the server sees one more request than there were waits.
        QCOMPARE(harness.server.requests().size(), waits.size() + 1);

        // However many attempts a call takes, the sink gets a single record summing it up.
        QCOMPARE(harness.records.size(), 1);
        const AiCallRecord& record = harness.records.at(0);
        QCOMPARE(record.op, QStringLiteral("schema"));
        QCOMPARE(record.attempts, waits.size() + 1);
        QCOMPARE(record.status, status);
        QCOMPARE(record.ok, error.isEmpty());
        QCOMPARE(record.error, error);
    }

    void anUnreachableServiceIsTriedFourTimes()
    {
        QTcpServer closed;
        // Listening on port 0 lets the OS pick a free port. Closing it before the client is built
        // leaves a port where connections are refused.
        closed.listen(QHostAddress::LocalHost, 0);
        AiClient::Options options;
        options.baseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
        closed.close();
        Harness harness(options);
        QCOMPARE(harness.schemaCall().first,
            QStringLiteral("Could not reach the Velmora AI service (Connection refused)."));
        QCOMPARE(harness.waits, (QList { 800, 1600, 2400 }));
        // Refused connections never get an HTTP answer, so the status stays 0 after all four
        // attempts.
        QCOMPARE(harness.records.at(0).status, 0);
        QCOMPARE(harness.records.at(0).attempts, 4);
    }

    void aSilentServiceTimesOut()
    {
        AiClient::Options options;
        // With hangUp answers, each attempt ends when the third timeout elapses, as the message
        // naming 50 ms shows.
        options.timeouts = ServiceTimeouts { 20s, 60s, 50ms };
        Harness harness(options);
        harness.server.enqueue({ ScriptedAnswer::hangUp(), ScriptedAnswer::hangUp(), ScriptedAnswer::hangUp(),
            ScriptedAnswer::hangUp() });
        QCOMPARE(harness.schemaCall().first,
            QStringLiteral("Could not reach the Velmora AI service (no answer for 50 ms)."));
        // A timeout is retried like other connection failures, so all four attempts reach the
        // server.
        QCOMPARE(harness.server.requests().size(), 4);
    }

    void aCancelledCallIsNotRetried()
    {
        Harness harness;
        harness.server.enqueue(ScriptedAnswer::hangUp());
        // The call is started but not awaited yet, so cancel() can reach it while it runs.
        auto call = harness.client.schema(QStringLiteral("A shop"), DbType::mysql, {}, {});
        // QTRY_COMPARE spins the event loop until the server has the request, so cancel() hits a
        // request in flight rather than one not yet sent.
        QTRY_COMPARE(harness.server.requests().size(), 1);
        harness.client.cancel();
        try {
            await(std::move(call));
            QFAIL("the call succeeded");
        } catch (const AiException& e) {
            QCOMPARE(
                e.message(), QStringLiteral("Could not reach the Velmora AI service (Operation canceled)."));
        }
        // A cancelled call is not retried: no wait is recorded, yet the sink still gets its one
        // record.
        QVERIFY(harness.waits.isEmpty());
        QCOMPARE(harness.records.size(), 1);
    }

    void theTokenIsAskedForAtEveryCall()
    {
        Harness harness;
        harness.server.enqueue({ okAnswer(), okAnswer() });
        // The first call runs with the harness token still empty. The token is then set, and the
        // second request carries it, which shows the token function is called per call rather than
        // once at construction.
        harness.schemaCall();
        harness.token = QStringLiteral("tok-1");
        harness.schemaCall();

        const RecordedRequest& signedOut = harness.server.requests().at(0);
        QCOMPARE(signedOut.method, QByteArray("POST"));
        QCOMPARE(signedOut.path, QStringLiteral("/v1/ai/schema"));
        QCOMPARE(signedOut.header("Content-Type"), QByteArray("application/json"));
        // An empty token means no Authorization header at all, not an empty Bearer value.
        QVERIFY(!signedOut.hasHeader("Authorization"));
        QCOMPARE(harness.server.requests().at(1).header("Authorization"), QByteArray("Bearer tok-1"));
    }

    void theStoredSessionTokenIsSentByDefault()
    {
        IsolatedStores stores;
        ScriptedHttpServer server;
        server.enqueue({ okAnswer(), okAnswer() });
        // options.token is left unset, so the client falls back to the credential store's
        // session_token entry.
        AiClient::Options options;
        options.baseUrl = server.baseUrl();
        AiClient client(options);
        await(
            CredentialStore::instance().write(QStringLiteral("session_token"), QStringLiteral("stored-tok")));
        await(client.pageCode(shopProject(), shopProject().pages.at(0)));
        // Removing the entry between calls drops the header on the next call, so the store is read
        // on each call too.
        await(CredentialStore::instance().remove(QStringLiteral("session_token")));
        await(client.pageCode(shopProject(), shopProject().pages.at(0)));
        QCOMPARE(server.requests().at(0).header("Authorization"), QByteArray("Bearer stored-tok"));
        QVERIFY(!server.requests().at(1).hasHeader("Authorization"));
    }

    void theRecordCarriesTheEnvelopesFacts()
    {
        Harness harness;
        const Json envelope { { "success", true },
            { "data", { { "files", Json::array() }, { "notes", "Done." } } }, { "requestId", "req-7" },
            { "model", "velmora-large" }, { "promptVersion", 12.9 },
            { "usage",
                { { "promptTokens", 1200.6 }, { "completionTokens", 300 }, { "cacheReadTokens", 64 } } } };
        // The second answer has usage as an array and no promptVersion, to check the defaults a
        // record falls back to.
        harness.server.enqueue({ ScriptedAnswer::reply(200, dumpJson(envelope)),
            ScriptedAnswer::reply(200, R"({"success":true,"data":{},"usage":[1,2]})") });
        const VelmoraProject project = shopProject();

        const Timestamp before = Timestamp::now();
        const PageCodeResult result = await(harness.client.pageCode(project, project.pages.at(0)));
        QCOMPARE(result.notes, QStringLiteral("Done."));
        QCOMPARE(harness.records.size(), 1);
        const AiCallRecord& record = harness.records.at(0);
        QVERIFY(record.at >= before && record.at <= Timestamp::now());
        QCOMPARE(record.op, QStringLiteral("page-code"));
        QCOMPARE(record.target, QStringLiteral("orders"));
        QVERIFY(record.durationMs >= 0);
        QCOMPARE(record.attempts, 1);
        QCOMPARE(record.status, 200);
        QVERIFY(record.ok);
        QCOMPARE(record.requestId, QStringLiteral("req-7"));
        QCOMPARE(record.model, QStringLiteral("velmora-large"));
        // Fractional numbers are cut to integers: promptVersion 12.9 becomes 12 and promptTokens
        // 1200.6 becomes 1200.
        QCOMPARE(record.promptVersion, std::optional<qint64>(12));
        QCOMPARE(record.promptTokens, 1200);
        QCOMPARE(record.completionTokens, 300);
        QCOMPARE(record.cacheReadTokens, 64);
        // A count absent from usage is recorded as 0.
        QCOMPARE(record.cacheWriteTokens, 0);
        QVERIFY(record.error.isEmpty());

        // appChange is not tied to a page, so its record has no target.
        await(harness.client.appChange(project, QStringLiteral("Add invoices")));
        const AiCallRecord& bare = harness.records.at(1);
        QCOMPARE(bare.target, QString());
        // Usage that is not an object gives zero counts, and a missing promptVersion stays unset
        // rather than 0.
        QCOMPARE(bare.promptVersion, std::nullopt);
        QCOMPARE(bare.promptTokens + bare.completionTokens + bare.cacheReadTokens + bare.cacheWriteTokens, 0);
    }

    void theContextBlock()
    {
        VelmoraProject project = shopProject();
        const Json context = AiClient::appContext(project);
        // appContext is static and reads only the project; the keys must come in exactly
        // kContextKeys' order.
        QCOMPARE(keysOf(context), kContextKeys);
        COMPARE_JSON(context["concept"], Json("A shop for used bikes."));
        COMPARE_JSON(context["databaseType"], Json("postgres"));
        COMPARE_JSON(context["tables"], Json::array({ project.tables.at(0).toJson() }));
        COMPARE_JSON(context["auth"], project.auth->toJson());
        COMPARE_JSON(context["roles"], Json::array({ "admin", "staff" }));
        // The sign-in page, when the project has one, comes before the ordinary pages.
        COMPARE_JSON(
            context["pages"], Json::array({ project.signIn->toJson(), project.pages.at(0).toJson() }));
        // shopProject sets neither the layout nor auth options, so these are the project's
        // defaults.
        COMPARE_JSON(context["signInLayout"], Json("centered"));
        QCOMPARE(dumpJson(context["authOptions"]),
            QByteArray(
                R"({"loginWith":["email"],"forgotPassword":false,"changePassword":true,"otpLogin":false,)"
                R"("registerWith":["email"]})"));

        // Without auth or a sign-in page, auth is null and the sign-in page drops out of pages,
        // while the layout still follows the project.
        project.auth.reset();
        project.signIn.reset();
        project.signInLayout = SignInLayout::split;
        const Json bare = AiClient::appContext(project);
        QVERIFY(bare["auth"].is_null());
        COMPARE_JSON(bare["pages"], Json::array({ project.pages.at(0).toJson() }));
        COMPARE_JSON(bare["signInLayout"], Json("split"));
    }

    void requestBodies()
    {
        Harness harness;
        // One answer for each of the eleven calls below, served in order.
        for (int i = 0; i < 11; ++i)
            harness.server.enqueue(okAnswer());
        const VelmoraProject project = shopProject();
        const PageSpec& page = project.pages.at(0);
        const QList<CodeFile> files { { QStringLiteral("api/src/routes/orders.js"),
            QStringLiteral("module.exports = 1;") } };
        AuthOptions options;
        options.loginWith = { LoginWith::username };
        options.forgotPassword = true;

        await(harness.client.appPlan(project));
        await(harness.client.appChange(project, QStringLiteral("Add invoices")));
        await(harness.client.schema(project.conceptText, DbType::mysql, {}, {}));
        await(harness.client.schema(
            project.conceptText, DbType::postgres, project.tables, QStringLiteral("Add a price")));
        await(harness.client.pageEdit(
            project, page, files, QStringLiteral("Sort by date"), SignInLayout::split, options));
        await(harness.client.pageSuggest(project, page, { QStringLiteral("Dark mode") }, files));
        await(harness.client.pageSuggest(project, page, {}, files));
        await(harness.client.pageCode(project, page));
        await(harness.client.seedData(project, {}));
        await(harness.client.seedData(project,
            { { QStringLiteral("users"), { QStringLiteral("1"), QStringLiteral("2") } } },
            QStringList { QStringLiteral("users") }));
        await(harness.client.buildFix(project, files, QStringLiteral("error: x")));

        QStringList paths;
        for (const RecordedRequest& request : harness.server.requests())
            paths.append(request.path);
        QCOMPARE(paths,
            (QStringList { "/v1/ai/app-plan", "/v1/ai/app-change", "/v1/ai/schema", "/v1/ai/schema",
                "/v1/ai/page-edit", "/v1/ai/page-suggest", "/v1/ai/page-suggest", "/v1/ai/page-code",
                "/v1/ai/seed-data", "/v1/ai/seed-data", "/v1/ai/build-fix" }));

        const Json context = AiClient::appContext(project);
        const Json pageJson = page.toJson();
        const Json filesJson = Json::array({ files.at(0).toJson() });

        // appPlan sends the context without pages, roles or signInLayout.
        QCOMPARE(keysOf(harness.body(0)), contextKeysWith({}, { "pages", "roles", "signInLayout" }));

        const Json change = harness.body(1);
        QCOMPARE(keysOf(change), contextKeysWith({ "instruction" }));
        COMPARE_JSON(change["instruction"], Json("Add invoices"));

        // Empty tables and an empty instruction are left out of a schema body entirely, leaving
        // just concept and databaseType. The database type comes from the argument, not the
        // project.
        COMPARE_JSON(
            harness.body(2), (Json { { "concept", "A shop for used bikes." }, { "databaseType", "mysql" } }));
        const Json schema = harness.body(3);
        // A schema body does not carry the full context, only the tables, in the same shape
        // appContext gives them.
        QCOMPARE(keysOf(schema), (QStringList { "concept", "databaseType", "tables", "instruction" }));
        COMPARE_JSON(schema["tables"], context["tables"]);

        const Json edit = harness.body(4);
        // pageEdit's layout and auth options replace the project's in the context block.
        QCOMPARE(keysOf(edit), contextKeysWith({ "page", "files", "instruction" }));
        COMPARE_JSON(edit["signInLayout"], Json("split"));
        COMPARE_JSON(edit["authOptions"]["loginWith"], Json::array({ "username" }));
        COMPARE_JSON(edit["authOptions"]["forgotPassword"], Json(true));
        // registerWith does not come from the options directly but from
        // project.registerWithFor(options), turned into enum names.
        Json registerWith = Json::array();
        for (LoginWith mode : project.registerWithFor(options))
            registerWith.push_back(toStd(enumName(mode)));
        COMPARE_JSON(edit["authOptions"]["registerWith"], registerWith);
        COMPARE_JSON(edit["page"], pageJson);
        COMPARE_JSON(edit["files"], filesJson);
        COMPARE_JSON(edit["instruction"], Json("Sort by date"));

        // pageSuggest sends avoid only when there are ideas to avoid; an empty list leaves the key
        // out.
        QCOMPARE(keysOf(harness.body(5)), contextKeysWith({ "page", "files", "avoid" }));
        COMPARE_JSON(harness.body(5)["avoid"], Json::array({ "Dark mode" }));
        QCOMPARE(keysOf(harness.body(6)), contextKeysWith({ "page", "files" }));

        // pageCode sends exactly the context plus the page.
        COMPARE_JSON(harness.body(7), [&] {
            Json expected = context;
            expected["page"] = pageJson;
            return expected;
        }());

        const Json seedAll = harness.body(8);
        // seedData drops pages and always sends rowsPerTable, 8 here; onlyTables and existingIds
        // appear only when given.
        QCOMPARE(keysOf(seedAll), contextKeysWith({ "rowsPerTable" }, { "pages" }));
        COMPARE_JSON(seedAll["rowsPerTable"], Json(8));
        const Json seedSome = harness.body(9);
        QCOMPARE(
            keysOf(seedSome), contextKeysWith({ "rowsPerTable", "onlyTables", "existingIds" }, { "pages" }));
        COMPARE_JSON(seedSome["onlyTables"], Json::array({ "users" }));
        COMPARE_JSON(seedSome["existingIds"], (Json { { "users", { "1", "2" } } }));

        const Json fix = harness.body(10);
        QCOMPARE(keysOf(fix), contextKeysWith({ "log", "files" }));
        COMPARE_JSON(fix["log"], Json("error: x"));

        // Page calls record the page id as their target; all others leave it empty.
        QStringList targets;
        for (const AiCallRecord& record : harness.records)
            targets.append(record.target);
        QCOMPARE(
            targets, (QStringList { "", "", "", "", "orders", "orders", "orders", "orders", "", "", "" }));
    }

    void answersAreReadIntoResults()
    {
        Harness harness;
        harness.server.enqueue({ okAnswer({ { "roles", { "admin", "", 5 } }, { "navLayout", "tabs" } }),
            okAnswer({ { "appName", "Pedal" } }),
            okAnswer({ { "suggestions",
                { { { "title", "Filters" }, { "instruction", "Add filters." } },
                    { { "title", "No instruction" } } } } }) });
        const VelmoraProject project = shopProject();

        const PlanResult plan = await(harness.client.appPlan(project));
        // With no appName in the answer, the plan falls back to the project name. The second
        // answer's own appName wins over it.
        QCOMPARE(plan.appName, QStringLiteral("Bike Shop"));
        // Role lists drop empty strings and turn numbers into text.
        QCOMPARE(plan.roles, (QStringList { "admin", "5" }));
        QCOMPARE(plan.navLayout, std::optional(NavLayout::tabs));
        QCOMPARE(await(harness.client.appPlan(project)).appName, QStringLiteral("Pedal"));

        const PageSuggestResult ideas
            = await(harness.client.pageSuggest(project, project.pages.at(0), {}, {}));
        // A suggestion without an instruction is dropped. The kept one gets kind feature and area
        // both by default.
        QCOMPARE(ideas.suggestions.size(), 1);
        QCOMPARE(ideas.suggestions.at(0).kind, QStringLiteral("feature"));
        QCOMPARE(ideas.suggestions.at(0).area, QStringLiteral("both"));
    }
};

// Runs the tests under a QCoreApplication, giving the network code an event loop without a GUI.
QTEST_GUILESS_MAIN(TestAiClient)
#include "tst_ai_client.moc"
