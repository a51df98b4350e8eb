/*
 * Exercises ScriptedBackend, which answers AI requests from JSON files in a folder, and
 * AiRoutes::toResponse, which wraps a reply in the HTTP envelope. init() gives each test a fresh
 * temporary folder and backend. Instead of sleeping, the backend's wait function records the
 * requested delays in m_waits, so tests can check delays without slowing down. Answer files are
 * looked up by target and key. queue.json holds one-shot steps that are used up before the answer
 * files are consulted. Broken scripts throw ScriptError with a sentence naming the file and the
 * fault.
 */
#include "io_utils.h"
#include "json_text.h"
#include "service/ai_routes.h"
#include "service/scripted_backend.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Service;

namespace {

// Every body carries databaseType "mysql", which is the key the database-type fallback file
// matches. A "page" object is added only when a page id is given.
AiRequest request(const QString& target, const QString& pageId = {}, const QString& title = {})
{
    AiRequest r;
    r.target = target;
    r.body = Json { { "concept", "x" }, { "databaseType", "mysql" } };
    if (!pageId.isEmpty())
        r.body["page"] = Json { { "id", toStd(pageId) }, { "title", toStd(title) } };
    // pageId is set next to body["page"] so the two always agree.
    r.pageId = pageId;
    // bodyBytes is fixed at 400 rather than measured from the body, which keeps the estimated
    // usage in answerFilesByKey constant.
    r.bodyBytes = 400;
    r.requestId = QStringLiteral("req_1");
    return r;
}

} // namespace

/// The scripted backend: answers by target and key, the queue of statuses, waits and drops, and
/// the envelope the service builds around a reply.
class TestServiceScripted : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    void answerFilesByKey_data();
    void answerFilesByKey();
    void placeholdersStandForThePage();
    void queueStepsAreTakenInOrder();
    void queuedStepKinds_data();
    void queuedStepKinds();
    void brokenScriptsSayWhat_data();
    void brokenScriptsSayWhat();
    void envelope();
    void demoAnswersCoverEveryTarget();

private:
    void write(const QString& name, const QByteArray& content);
    AiReply answer(const AiRequest& aiRequest);

    // m_dir is declared before m_backend, so members are destroyed in reverse order and the
    // backend goes before the folder it reads from.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedBackend> m_backend;
    // These are the waits the backend asked for, in milliseconds and in order; init() clears them
    // for each test.
    QList<qint64> m_waits;
};

void TestServiceScripted::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_waits.clear();
    // The wait coroutine finishes at once after recording the delay, so a scripted delayMs costs
    // no real time in tests.
    m_backend = std::make_unique<ScriptedBackend>(
        m_dir->path(), [this](std::chrono::milliseconds wait) -> QCoro::Task<> {
            m_waits.append(wait.count());
            co_return;
        });
}

void TestServiceScripted::write(const QString& name, const QByteArray& content)
{
    writeBytesAtomically(QDir(m_dir->path()).filePath(name), content);
}

AiReply TestServiceScripted::answer(const AiRequest& aiRequest)
{
    // Test::await drives the coroutine to completion so each test can read the reply directly.
    return Test::await(m_backend->answer(aiRequest));
}

void TestServiceScripted::answerFilesByKey_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("pageId");
    QTest::addColumn<QString>("summary");

    // Lookup order: page-code/<pageId>.json first. "invoices" has no such file, so the lookup
    // falls to page-code/<databaseType>.json, that is mysql.json. A target without a page goes
    // straight to <target>.json.
    QTest::newRow("page id first") << QStringLiteral("page-code") << QStringLiteral("orders")
                                   << QStringLiteral("orders page");
    QTest::newRow("then the database type")
        << QStringLiteral("page-code") << QStringLiteral("invoices") << QStringLiteral("mysql");
    QTest::newRow("then the target") << QStringLiteral("schema") << QString() << QStringLiteral("any schema");
    // Even with ".." in the page id, the answer must come from schema.json and never from the
    // decoy schema.json.json written below.
    QTest::newRow("a page id that would leave the folder")
        << QStringLiteral("schema") << QStringLiteral("../schema") << QStringLiteral("any schema");
}

void TestServiceScripted::answerFilesByKey()
{
    QFETCH(QString, target);
    QFETCH(QString, pageId);
    QFETCH(QString, summary);

    write(QStringLiteral("page-code/orders.json"), R"({"data":{"summary":"orders page"}})");
    write(QStringLiteral("page-code/mysql.json"), R"({"data":{"summary":"mysql"}})");
    // Fields next to "data" override the defaults. Here model and promptVersion are set, and
    // delayMs produces a single 250 ms wait.
    write(QStringLiteral("schema.json"),
        R"({"data":{"summary":"any schema"},"model":"m-1","promptVersion":7,"delayMs":250})");
    write(QStringLiteral("schema.json.json"), R"({"data":{"summary":"outside"}})");

    const AiReply reply = answer(request(target, pageId));
    QCOMPARE(reply.status, 200);
    QCOMPARE(JsonRead::text(*reply.data, "summary"), summary);
    // Only schema.json sets these fields. The page-code rows get the default model "scripted" and
    // the usage estimated from bodyBytes.
    if (target == QLatin1String("schema")) {
        QCOMPARE(reply.model, QStringLiteral("m-1"));
        QCOMPARE(reply.promptVersion, std::optional<qint64>(7));
        QCOMPARE(m_waits, QList<qint64> { 250 });
    } else {
        QCOMPARE(reply.model, QStringLiteral("scripted"));
        QCOMPARE(reply.usage->promptTokens, 100); // a quarter of the request's bytes
    }
}

void TestServiceScripted::placeholdersStandForThePage()
{
    // Placeholders are replaced in both path and content. PAGE_ID is the raw id, PAGE_CLASS turns
    // order_lines into OrderLines, PAGE_TITLE flattens newlines to spaces, and PAGE_TITLE_LITERAL
    // becomes a quoted string with quotes and $ escaped.
    write(QStringLiteral("page-code.json"),
        R"({"data":{"files":[{"path":"app/lib/features/{{PAGE_ID}}/{{PAGE_ID}}_page.dart",
        "content":"// {{PAGE_TITLE}}\nclass {{PAGE_CLASS}}Page {} final t = {{PAGE_TITLE_LITERAL}};"}]}})");
    AiReply reply = answer(request(
        QStringLiteral("page-code"), QStringLiteral("order_lines"), QStringLiteral("Lines \"$5\"\nnow")));
    Json file = (*reply.data)["files"][0];
    QCOMPARE(asText(file["path"]), asText("app/lib/features/order_lines/order_lines_page.dart"));
    // Tracing the title Lines "$5" plus newline plus now: the comment line reads Lines "$5" now,
    // and the literal escapes both quotes and the dollar sign.
    QCOMPARE(asText(file["content"]),
        asText("// Lines \"$5\" now\nclass OrderLinesPage {} final t = \"Lines \\\"\\$5\\\" now\";"));
}

void TestServiceScripted::queueStepsAreTakenInOrder()
{
    write(QStringLiteral("page-code.json"), R"({"data":{"notes":"from the file"}})");
    // Lists are keyed by target and also by target/pageId. The page's own list is used before the
    // target's list.
    write(QStringLiteral("queue.json"), R"({"page-code":[{"status":502},{"status":503,"message":"Busy."}],
        "page-code/orders":[{"status":504}]})");

    QCOMPARE(answer(request(QStringLiteral("page-code"), QStringLiteral("orders"))).status,
        504); // the page's own list first
    // The orders list is now empty, so the second request takes 502 from the head of the page-code
    // list.
    QCOMPARE(answer(request(QStringLiteral("page-code"), QStringLiteral("orders"))).status, 502);
    // A different page has no list of its own and shares the target list, taking the remaining 503
    // step with its message.
    const AiReply busy = answer(request(QStringLiteral("page-code"), QStringLiteral("other")));
    QCOMPARE(busy.status, 503);
    QCOMPARE(busy.message, QStringLiteral("Busy."));
    QVERIFY(!QFile::exists(QDir(m_dir->path()).filePath(QStringLiteral("queue.json")))); // all taken
    QCOMPARE(
        JsonRead::text(*answer(request(QStringLiteral("page-code"), QStringLiteral("orders"))).data, "notes"),
        QStringLiteral("from the file"));
}

void TestServiceScripted::queuedStepKinds_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("drop");
    QTest::addColumn<QByteArray>("rawBody");
    QTest::addColumn<QString>("notes"); // of the data, when there is one
    QTest::addColumn<qint64>("wait");

    // The drop kind is stored as an int column.
    const int none = int(HttpResponse::Drop::None);
    QTest::newRow("status without message")
        << QByteArray(R"({"status":401})") << 401 << none << QByteArray() << QString() << qint64(0);
    // delayMs alone only delays the normal answer, so the reply still carries the file's data with
    // status 200.
    QTest::newRow("slow answer from the file") << QByteArray(R"({"delayMs":1200})") << 200 << none
                                               << QByteArray() << QStringLiteral("file") << qint64(1200);
    QTest::newRow("slow gateway error") << QByteArray(R"({"delayMs":30,"status":504})") << 504 << none
                                        << QByteArray() << QString() << qint64(30);
    // "drop":true gives a reset, while "drop":"close" gives a clean close.
    QTest::newRow("reset") << QByteArray(R"({"drop":true})") << 200 << int(HttpResponse::Drop::Reset)
                           << QByteArray() << QString() << qint64(0);
    QTest::newRow("close, twice") << QByteArray(R"({"drop":"close","repeat":2})") << 200
                                  << int(HttpResponse::Drop::Close) << QByteArray() << QString() << qint64(0);
    QTest::newRow("raw body") << QByteArray(R"({"body":"<html>oops</html>"})") << 200 << none
                              << QByteArray("<html>oops</html>") << QString() << qint64(0);
    QTest::newRow("data of its own") << QByteArray(R"({"data":{"notes":"queued"}})") << 200 << none
                                     << QByteArray() << QStringLiteral("queued") << qint64(0);
}

void TestServiceScripted::queuedStepKinds()
{
    QFETCH(QByteArray, step);
    QFETCH(int, status);
    QFETCH(int, drop);
    QFETCH(QByteArray, rawBody);
    QFETCH(QString, notes);
    QFETCH(qint64, wait);

    write(QStringLiteral("build-fix.json"), R"({"data":{"notes":"file"}})");
    // The step's JSON is spliced as-is into a one-item list for build-fix.
    write(QStringLiteral("queue.json"), "{\"build-fix\":[" + step + "]}");
    const AiReply reply = answer(request(QStringLiteral("build-fix")));
    QCOMPARE(reply.status, status);
    QCOMPARE(int(reply.drop), drop);
    QCOMPARE(reply.rawBody.value_or(QByteArray()), rawBody);
    QCOMPARE(reply.data ? JsonRead::text(*reply.data, "notes") : QString(), notes);
    // A wait is recorded only when the step sets delayMs.
    QCOMPARE(m_waits, wait ? QList<qint64> { wait } : QList<qint64> {});
    // a repeated step plays once more, then the answer files take over
    const bool twice = step.contains("\"repeat\":2");
    QCOMPARE(
        int(answer(request(QStringLiteral("build-fix"))).drop), twice ? drop : int(HttpResponse::Drop::None));
}

void TestServiceScripted::brokenScriptsSayWhat_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    // With no file at all, the message names the file to add.
    QTest::newRow("no answer") << QString() << QByteArray()
                               << QStringLiteral("The scripted answers have no answer for \"seed-data\": add "
                                                 "seed-data.json to the scripts folder.");
    QTest::newRow("not JSON") << QStringLiteral("seed-data.json") << QByteArray("{")
                              << QStringLiteral("The scripted answer file seed-data.json is not valid: The "
                                                "text is not valid JSON (at byte 2).");
    QTest::newRow("no data") << QStringLiteral("seed-data.json") << QByteArray(R"({"summary":"x"})")
                             << QStringLiteral(
                                    "The scripted answer file seed-data.json has no \"data\" object.");
    // Status 299 is refused because it is not a status the service knows, even though it lies in
    // the success range.
    QTest::newRow("unknown status")
        << QStringLiteral("queue.json") << QByteArray(R"({"seed-data":[{"status":299}]})")
        << QStringLiteral(
               "In queue.json, \"status\" must be an HTTP status the service knows (such as 200, 401, 502).");
    QTest::newRow("negative wait")
        << QStringLiteral("queue.json") << QByteArray(R"({"seed-data":[{"delayMs":-1}]})")
        << QStringLiteral(
               "In queue.json, \"delayMs\" must be a whole number of milliseconds from 0 to 600000.");
}

void TestServiceScripted::brokenScriptsSayWhat()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    if (!file.isEmpty())
        write(file, content);
    // Any reply, even an error status, counts as a failure here; only a ScriptError may come out
    // of a broken script.
    try {
        answer(request(QStringLiteral("seed-data")));
        QFAIL("the broken script was answered");
    } catch (const ScriptError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

void TestServiceScripted::envelope()
{
    AiReply reply;
    reply.data = Json { { "sql", "CREATE TABLE t (id INT);" } };
    reply.model = QStringLiteral("scripted");
    reply.promptVersion = 3;
    reply.usage = AiUsage { 10, 20, 0, 5 };
    const HttpResponse ok = AiRoutes::toResponse(reply, QStringLiteral("req_9"));
    QCOMPARE(ok.status, 200);
    // The request id is sent both as a header and inside the body.
    QCOMPARE(ok.header("X-Request-Id"), QByteArray("req_9"));
    QCOMPARE(ok.body,
        QByteArray(
            R"({"success":true,"data":{"sql":"CREATE TABLE t (id INT);"},"requestId":"req_9","model":"scripted",)"
            R"("promptVersion":3,"usage":{"promptTokens":10,"completionTokens":20,"cacheReadTokens":0,"cacheWriteTokens":5}})"));

    // A failed reply carries no data, and "message" appears only when it is set, placed before
    // requestId.
    AiReply failed;
    failed.status = 502;
    QCOMPARE(AiRoutes::toResponse(failed, QStringLiteral("req_9")).body,
        QByteArray(R"({"success":false,"requestId":"req_9"})"));
    failed.message = QStringLiteral("The model is busy.");
    QCOMPARE(AiRoutes::toResponse(failed, QStringLiteral("req_9")).body,
        QByteArray(R"({"success":false,"message":"The model is busy.","requestId":"req_9"})"));
}

void TestServiceScripted::demoAnswersCoverEveryTarget()
{
    // demoFolder() holds the bundled answers; the wait function is a no-op because delays are not
    // checked here.
    ScriptedBackend demo(
        ScriptedBackend::demoFolder(), [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
    for (const QString& target : { QStringLiteral("app-plan"), QStringLiteral("app-change"),
             QStringLiteral("schema"), QStringLiteral("page-edit"), QStringLiteral("page-suggest"),
             QStringLiteral("page-code"), QStringLiteral("seed-data"), QStringLiteral("build-fix") }) {
        // Targets starting with "page" get the page id "orders", and the others get none, matching
        // what each target's body carries.
        const AiReply reply = Test::await(demo.answer(request(
            target, target.startsWith(QLatin1String("page")) ? QStringLiteral("orders") : QString())));
        QVERIFY2(reply.data && reply.data->is_object() && !reply.data->empty(), qPrintable(target));
        // Any leftover "{{" in the dumped data would mean a placeholder was not replaced.
        QVERIFY2(!dumpJson(*reply.data).contains("{{"), qPrintable(target));
    }
}

QTEST_GUILESS_MAIN(TestServiceScripted)
#include "tst_service_scripted.moc"
