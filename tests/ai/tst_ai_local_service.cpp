/*
 * Runs the AI client against a local service that checks each request body and answers it. The
 * service is started once in initTestCase and kept for every test, together with a session token
 * it issued. Tests that need other behaviour queue steps for one operation, and later calls
 * consume them. One test drives all eight operations and checks both the records and the lines the
 * log writes. Others check token refusal and that each retry attempt is exactly one request as the
 * service sees it.
 */
#include "local_service.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_log.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// A minimal project with one tasks table and one list page bound to it, created in the given
// folder so its log can be written there.
VelmoraProject demoProject(const QString& folder)
{
    VelmoraProject project = VelmoraProject::create(folder);
    project.name = u"Task Board"_s;
    project.conceptText = u"A task board for a small team: tasks with owners, due dates and a status."_s;
    ColumnInfo id;
    id.name = u"id"_s;
    id.type = u"int"_s;
    id.primaryKey = true;
    ColumnInfo title;
    title.name = u"title"_s;
    title.type = u"varchar(200)"_s;
    project.tables = { TableInfo { u"tasks"_s, { id, title } } };
    PageSpec tasks;
    tasks.id = u"tasks"_s;
    tasks.title = u"Tasks"_s;
    tasks.route = u"/tasks"_s;
    tasks.pattern = PagePattern::list;
    tasks.tables = { u"tasks"_s };
    project.pages = { tasks };
    return project;
}

} // namespace

/// The studio's AI client and the local service speak the same language: each request body
/// passes the service's checks, each answer reads into its record, and the log holds every call.
class AiLocalServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Started once and shared by every test, so state it keeps, such as queued steps and its
        // request log, carries over from test to test.
        m_service = std::make_unique<Test::LocalService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
        // An issued token lets the calls below pass the service's session check.
        m_token = m_service->issueToken(u"octo"_s);
        QVERIFY(!m_token.isEmpty());
    }

    void everyOperationIsAnswered()
    {
        QTemporaryDir dir;
        const VelmoraProject project = demoProject(dir.path());
        AiLog log(project.folder);
        QList<AiCallRecord> records;
        AiClient::Options options;
        options.baseUrl = m_service->baseAddress();
        const QString token = m_token;
        options.token = [token]() -> QCoro::Task<QString> { co_return token; };
        // Each record goes both to the list and to the log, so one call gives one record and one
        // log line.
        options.sink = [&](const AiCallRecord& record) {
            records << record;
            log.append(record);
        };
        AiClient ai(options);
        const PageSpec& page = project.pages.front();
        const QList<CodeFile> files { { page.apiFile(), u"export default {};\n"_s } };

        const PlanResult plan = Test::await(ai.appPlan(project));
        QVERIFY(!plan.pages.isEmpty());
        const AppChangeResult change = Test::await(ai.appChange(project, u"Add a comments page"_s));
        QVERIFY(!change.summary.isEmpty());
        const SchemaResult schema
            = Test::await(ai.schema(project.conceptText, DbType::postgres, project.tables, QString()));
        QVERIFY(schema.sql.contains(u"CREATE TABLE"_s, Qt::CaseInsensitive));
        const PageCodeResult code = Test::await(ai.pageCode(project, page));
        QVERIFY(!code.files.isEmpty());
        const PageEditResult edit = Test::await(ai.pageEdit(project, page, files, u"Show the due date"_s));
        QVERIFY(!edit.summary.isEmpty());
        const PageSuggestResult ideas = Test::await(ai.pageSuggest(project, page, { u"Filters"_s }, files));
        QVERIFY(!ideas.suggestions.isEmpty());
        const SeedResult seed = Test::await(ai.seedData(project, {}));
        QVERIFY(!seed.tables.isEmpty());
        const BuildFixResult fix
            = Test::await(ai.buildFix(project, files, u"api/src/routes/tasks.js:1 SyntaxError"_s));
        // A build fix can succeed either by explaining a change or by saying it cannot fix the
        // log.
        QVERIFY(!fix.explanation.isEmpty() || fix.unfixable);

        QCOMPARE(records.size(), 8);
        for (const AiCallRecord& record : std::as_const(records))
            QVERIFY2(record.ok, qPrintable(record.op + u": "_s + record.error));
        // Appends are asynchronous. Waiting on the last one before reading makes sure all eight
        // lines are in the file.
        log.tail().waitForFinished();
        QFile file(log.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 8);
    }

    void anUnknownTokenIsASessionThatEnded()
    {
        AiClient::Options options;
        options.baseUrl = m_service->baseAddress();
        // A token the service never issued must come back as an AiException flagged unauthorized.
        options.token = []() -> QCoro::Task<QString> { co_return u"not-a-session"_s; };
        AiClient ai(options);
        QTemporaryDir dir;
        try {
            Test::await(ai.appPlan(demoProject(dir.path())));
            QFAIL("the service should refuse the token");
        } catch (const AiException& e) {
            QVERIFY(e.unauthorized());
        }
    }

    void retriesWhatTheServiceCannotAnswerYet()
    {
        // The first two app-plan attempts get 503 and 502, both retryable, so the third succeeds
        // after two recorded waits.
        m_service->queue(u"app-plan"_s, parseJson(R"([{"status": 503}, {"status": 502}])"));
        QList<std::chrono::milliseconds> waits;
        AiClient::Options options;
        options.baseUrl = m_service->baseAddress();
        const QString token = m_token;
        options.token = [token]() -> QCoro::Task<QString> { co_return token; };
        options.delay = [&waits](std::chrono::milliseconds wait) -> QCoro::Task<> {
            waits << wait;
            co_return;
        };
        AiClient ai(options);
        QTemporaryDir dir;
        const PlanResult plan = Test::await(ai.appPlan(demoProject(dir.path())));
        QVERIFY(!plan.pages.isEmpty());
        QCOMPARE(waits.size(), 2);
    }

    /// The retry table against what reached the service: each attempt is one request there, and
    /// the waits, attempts and status of the record follow the service's answers.
    void eachAttemptIsOneRequest_data()
    {
        // queue is the JSON step list for the service's schema operation. A step either answers
        // with a status and an optional message, or drops the connection by closing or resetting
        // it; repeat runs one step several times.
        QTest::addColumn<QByteArray>("queue");
        QTest::addColumn<QList<int>>("waits");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");

        const QString closed = u"Could not reach the Velmora AI service (Connection closed)."_s;
        QTest::newRow("closed, gateway error, answer")
            << QByteArray(R"([{"drop":"close"},{"status":502}])") << QList { 800, 3000 } << 200 << QString();
        QTest::newRow("reset, then an answer")
            << QByteArray(R"([{"drop":"reset"}])") << QList { 800 } << 200 << QString();
        QTest::newRow("four closed connections")
            << QByteArray(R"([{"drop":"close","repeat":4}])") << QList { 800, 1600, 2400 } << 0 << closed;
        // Waits follow the kind of failure and the attempt number: 1500 for the first attempt's
        // gateway error, then 2 × 800 and 3 × 800 for the closed connections. The record keeps
        // 503, the last status answered.
        QTest::newRow("a gateway error, then closed three times")
            << QByteArray(R"([{"status":503},{"drop":"close","repeat":3}])") << QList { 1500, 1600, 2400 }
            << 503 << closed;
        QTest::newRow("a refused body")
            << QByteArray(R"([{"status":400,"message":"The body has no concept."}])") << QList<int>() << 400
            << u"The body has no concept."_s;
    }
    void eachAttemptIsOneRequest()
    {
        QFETCH(QByteArray, queue);
        QFETCH(QList<int>, waits);
        QFETCH(int, status);
        QFETCH(QString, error);

        // The service's request log covers every earlier test and row, so the count is taken
        // before queuing and only the difference is compared.
        const auto posts = [this] { return m_service->log().count(u"POST /v1/ai/schema "_s); };
        const qsizetype before = posts();
        m_service->queue(u"schema"_s, parseJson(queue));

        QList<int> waited;
        QList<AiCallRecord> records;
        AiClient::Options options;
        options.baseUrl = m_service->baseAddress();
        const QString token = m_token;
        options.token = [token]() -> QCoro::Task<QString> { co_return token; };
        options.sink = [&records](const AiCallRecord& record) { records << record; };
        options.delay = [&waited](std::chrono::milliseconds wait) -> QCoro::Task<> {
            waited << int(wait.count());
            co_return;
        };
        AiClient ai(options);
        QString message;
        try {
            Test::await(ai.schema(u"A task board."_s, DbType::postgres, {}, QString()));
        } catch (const AiException& e) {
            message = e.message();
        }

        QCOMPARE(message, error);
        QCOMPARE(waited, waits);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).attempts, waits.size() + 1);
        QCOMPARE(records.at(0).status, status);
        QCOMPARE(records.at(0).ok, error.isEmpty());
        // What the service saw: one request per attempt, every queued step used and no more.
        QTRY_COMPARE(posts() - before, waits.size() + 1);
        // With nothing left queued, the next row or test starts against a service with no pending
        // steps.
        QCOMPARE(dumpJson(m_service->queued()), dumpJson(Json::object()));
    }

private:
    // Created in initTestCase rather than the constructor, so a failed start is reported as a test
    // failure with the service's error string.
    std::unique_ptr<Test::LocalService> m_service;
    QString m_token;
};

QTEST_GUILESS_MAIN(AiLocalServiceTest)
#include "tst_ai_local_service.moc"
