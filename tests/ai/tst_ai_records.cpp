/*
 * Checks the two halves of the AI call records: the one-line JSON that AiLog writes per call into
 * a file in the project, and the fromData readers that turn each operation's answer data into a
 * result. The log tests pin the exact key order and which keys are left out when empty or zero.
 * They also check that appends from many calls land in order, and that a failed write does not
 * fail the returned future. The reader tests feed loosely typed JSON and check which entries are
 * dropped, which values become text and which fall back to defaults.
 */
#include "services/ai/ai_log.h"
#include "services/ai/ai_records.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

using namespace Velmora;

// Lets QTest hold an AiCallRecord in a data column.
Q_DECLARE_METATYPE(AiCallRecord)

namespace {

Json parse(const char* text)
{
    return parseJson(QByteArray(text));
}

/// 2026-03-01 14:05:09.120 local time, plus some microseconds.
Timestamp callTime(int micros = 0)
{
    // Built from local wall-clock time because the log writes timestamps without a zone, so the
    // expected text matches in any time zone. micros adds precision below the millisecond.
    const QDateTime local(QDate(2026, 3, 1), QTime(14, 5, 9, 120), Qt::LocalTime);
    return Timestamp::fromMicroseconds(local.toMSecsSinceEpoch() * 1000 + micros);
}

// A successful single-attempt record with a fixed time and a 5120 ms duration; each row changes
// only what it tests.
AiCallRecord record(const QString& op, const QString& target = {})
{
    AiCallRecord record;
    record.at = callTime();
    record.op = op;
    record.target = target;
    record.durationMs = 5120;
    record.attempts = 1;
    record.status = 200;
    record.ok = true;
    return record;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // Returns a marker instead of empty bytes, so a missing file and an empty one differ in a
    // failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

class TestAiRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logLines_data()
    {
        QTest::addColumn<AiCallRecord>("record");
        QTest::addColumn<QByteArray>("line");

        // 456 microseconds show as three more digits after .120; with none, only milliseconds are
        // written. Every optional fact is set here, showing the full key order.
        QTest::newRow("a page call with every fact")
            <<
            [] {
                AiCallRecord r = record(QStringLiteral("page-code"), QStringLiteral("orders"));
                r.at = callTime(456);
                r.attempts = 3;
                r.requestId = QStringLiteral("req-1");
                r.model = QStringLiteral("velmora-large");
                r.promptVersion = 12;
                r.promptTokens = 1200;
                r.completionTokens = 300;
                r.cacheReadTokens = 64;
                r.cacheWriteTokens = 8;
                return r;
            }()
            << QByteArray(
                   R"({"at":"2026-03-01T14:05:09.120456","op":"page-code","target":"orders","ok":true,)"
                   R"("status":200,"durationMs":5120,"attempts":3,"requestId":"req-1","model":"velmora-large",)"
                   R"("promptVersion":12,"promptTokens":1200,"completionTokens":300,"cacheReadTokens":64,)"
                   R"("cacheWriteTokens":8})"
                   "\n");
        // An empty target, request id and model are left out, as are zero cache counts.
        // promptTokens and completionTokens are always written, even as 0.
        QTest::newRow("a schema call: no target, zero counts")
            << record(QStringLiteral("schema"))
            << QByteArray(
                   R"({"at":"2026-03-01T14:05:09.120","op":"schema","ok":true,"status":200,"durationMs":5120,)"
                   R"("attempts":1,"promptTokens":0,"completionTokens":0})"
                   "\n");
        // An unset promptVersion is omitted, but a 0 that was set is written. error appears only
        // on a failure that has one.
        QTest::newRow("a failed call")
            <<
            [] {
                AiCallRecord r = record(QStringLiteral("app-plan"));
                r.ok = false;
                r.status = 0;
                r.attempts = 4;
                r.promptVersion = 0;
                r.error = QStringLiteral("Could not reach the Velmora AI service (Connection refused).");
                return r;
            }()
            << QByteArray(
                   R"({"at":"2026-03-01T14:05:09.120","op":"app-plan","ok":false,"status":0,"durationMs":5120,)"
                   R"("attempts":4,"promptVersion":0,"promptTokens":0,"completionTokens":0,)"
                   R"("error":"Could not reach the Velmora AI service (Connection refused)."})"
                   "\n");
    }
    void logLines()
    {
        QFETCH(AiCallRecord, record);
        QFETCH(QByteArray, line);
        QCOMPARE(AiLog::line(record), line);
    }

    void appendsLandInCallOrder()
    {
        QTemporaryDir project;
        AiLog log(project.path());
        // The log's file sits in a hidden folder under the project path it was given.
        QCOMPARE(log.path(), project.filePath(QStringLiteral(".velmora/ai-log.jsonl")));
        QByteArray expected;
        for (int i = 0; i < 50; ++i) {
            AiCallRecord r = record(QStringLiteral("page-code"), QStringLiteral("page_%1").arg(i));
            expected += AiLog::line(r);
            // append returns at once. tail() gives the future of the last queued write, and the
            // file must then show all 50 lines in call order.
            log.append(r);
        }
        log.tail().waitForFinished();
        QCOMPARE(readAll(log.path()), expected);

        // A second log for the same project appends to what is there.
        AiLog again(project.path());
        // A new AiLog for the same folder appends after the existing lines instead of replacing
        // the file.
        again.append(record(QStringLiteral("schema"))).waitForFinished();
        QCOMPARE(readAll(log.path()), expected + AiLog::line(record(QStringLiteral("schema"))));
    }

    void aFailedWriteIsSwallowed()
    {
        QTemporaryDir project;
        QFile blocker(project.filePath(QStringLiteral(".velmora")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        AiLog log(project.path());
        // The write cannot create its folder, yet the future ends normally rather than cancelled,
        // and no file appears.
        QFuture<void> written = log.append(record(QStringLiteral("schema")));
        written.waitForFinished();
        QVERIFY(!written.isCanceled());
        QVERIFY(!QFile::exists(log.path()));
    }

    // Answers -------------------------------------------------------------------------------------

    void planAnswers()
    {
        // appName is absent, so the second argument becomes it. An unknown uiStyle becomes unset;
        // roles lose empty and null entries and turn 5 into text; signIn is trimmed; and pages
        // that are not objects are dropped.
        const PlanResult plan = PlanResult::fromData(
            parse(R"({"seedColor":"#3355ff","navLayout":"tabs","uiStyle":"chrome",)"
                  R"("roles":["admin","",5,null],"signIn":"  Staff sign in.  ","signInLayout":"split",)"
                  R"("pages":[{"id":"orders","title":"Orders"},"junk",{"id":"stock"}]})"),
            QStringLiteral("Bike Shop"));
        QCOMPARE(plan.appName, QStringLiteral("Bike Shop"));
        QCOMPARE(plan.seedColor, QStringLiteral("#3355ff"));
        QCOMPARE(plan.navLayout, std::optional(NavLayout::tabs));
        QCOMPARE(plan.uiStyle, std::nullopt);
        QCOMPARE(plan.roles, (QStringList { "admin", "5" }));
        QCOMPARE(plan.signIn, QStringLiteral("Staff sign in."));
        QCOMPARE(plan.signInLayout, std::optional(SignInLayout::split));
        QCOMPARE(plan.pages.size(), 2);
        QCOMPARE(plan.pages.at(1).id, QStringLiteral("stock"));

        // An appName in the data wins over the fallback. A pages value that is an object instead
        // of an array gives no pages.
        const PlanResult empty
            = PlanResult::fromData(parse(R"({"appName":"Pedal","pages":{}})"), QStringLiteral("x"));
        QCOMPARE(empty.appName, QStringLiteral("Pedal"));
        QVERIFY(empty.pages.isEmpty() && empty.roles.isEmpty() && !empty.navLayout && !empty.signInLayout);
    }

    void appChangeAnswers()
    {
        // Edits need a non-empty id and an instruction, so the empty-id entry, the stock entry and
        // the junk entry are dropped. Values that are not strings become text: id 3 and
        // instruction true are kept as "3" and "true", and purpose 7 as "7".
        const AppChangeResult change = AppChangeResult::fromData(parse(
            R"({"summary":"Invoices.",)"
            R"("schema":"\n CREATE TABLE invoices (id int);\n","addPages":[{"id":"invoices"}],)"
            R"("editPages":[{"id":"orders","instruction":"Link invoices.","purpose":7},{"id":"","instruction":"x"},)"
            R"({"id":"stock"},"junk",{"id":3,"instruction":true}]})"));
        QCOMPARE(change.summary, QStringLiteral("Invoices."));
        // The schema text is trimmed of surrounding whitespace and newlines.
        QCOMPARE(change.schema, QStringLiteral("CREATE TABLE invoices (id int);"));
        QCOMPARE(change.addPages.size(), 1);
        QCOMPARE(change.editPages,
            (QList<AppChangeEdit> { { "orders", "Link invoices.", "7" }, { "3", "true", "" } }));
    }

    void schemaAnswers()
    {
        const SchemaResult withAuth = SchemaResult::fromData(
            parse(R"({"summary":"s","sql":"CREATE TABLE t (id int);","auth":{"table":"staff"}})"));
        QCOMPARE(withAuth.sql, QStringLiteral("CREATE TABLE t (id int);"));
        QVERIFY(withAuth.auth);
        QCOMPARE(withAuth.auth->table, QStringLiteral("staff"));
        // auth is kept only when it is an object with a non-empty table. An empty table, a string
        // or a missing key all give no auth.
        QCOMPARE(SchemaResult::fromData(parse(R"({"auth":{"table":""}})")).auth, std::nullopt);
        QCOMPARE(SchemaResult::fromData(parse(R"({"auth":"users"})")).auth, std::nullopt);
        QCOMPARE(SchemaResult::fromData(parse("{}")).auth, std::nullopt);
    }

    void pageAnswers()
    {
        const PageEditResult edit = PageEditResult::fromData(
            parse(R"({"summary":"Sorted.",)"
                  R"("files":[{"path":"app/lib/features/orders/orders_page.dart","content":"x"},"junk"],)"
                  R"("deletedFiles":["api/src/routes/old.js",5]})"));
        QCOMPARE(edit.summary, QStringLiteral("Sorted."));
        QCOMPARE(edit.files, (QList<CodeFile> { { "app/lib/features/orders/orders_page.dart", "x" } }));
        // Files that are not objects are dropped, while deleted paths given as numbers are kept as
        // text.
        QCOMPARE(edit.deletedFiles, (QStringList { "api/src/routes/old.js", "5" }));

        // A files value that is an object instead of an array gives no files.
        const PageCodeResult code = PageCodeResult::fromData(parse(R"({"files":{"path":"x"}})"));
        QVERIFY(code.files.isEmpty());
        QVERIFY(code.notes.isEmpty());

        const BuildFixResult fixed = BuildFixResult::fromData(parse(R"({"explanation":"Typo.","files":[]})"));
        QCOMPARE(fixed.explanation, QStringLiteral("Typo."));
        // unfixable stays unset unless the data carries it.
        QCOMPARE(fixed.unfixable, std::nullopt);
        QCOMPARE(BuildFixResult::fromData(parse(R"({"unfixable":"The plugin is missing."})")).unfixable,
            std::optional(QStringLiteral("The plugin is missing.")));
    }

    void suggestions()
    {
        const PageSuggestResult result = PageSuggestResult::fromData(parse(
            R"({"summary":"Two ideas.","suggestions":[)"
            R"({"title":"Filters","instruction":"Add filters."},)"
            R"({"title":"Material 3","kind":"modernize","area":"ui","detail":"d","instruction":"Update."},)"
            R"({"title":"No instruction","detail":"dropped"},)"
            R"({"instruction":"No title"},)"
            R"("junk",)"
            R"({"title":"API only","area":"api","instruction":"i"},)"
            R"({"title":"Odd area","area":"db","instruction":"i"}]})"));
        QCOMPARE(result.summary, QStringLiteral("Two ideas."));
        // Seven entries give four suggestions: those without an instruction or a title, and the
        // one that is not an object, are dropped.
        QCOMPARE(result.suggestions.size(), 4);
        const PageSuggestion& filters = result.suggestions.at(0);
        // A missing kind and area default to feature and both, which label as New feature and API
        // + UI.
        QCOMPARE(filters.kind, QStringLiteral("feature"));
        QCOMPARE(filters.area, QStringLiteral("both"));
        QVERIFY(!filters.isModernize());
        QCOMPARE(filters.kindLabel(), QStringLiteral("New feature"));
        QCOMPARE(filters.areaLabel(), QStringLiteral("API + UI"));
        const PageSuggestion& modern = result.suggestions.at(1);
        QVERIFY(modern.isModernize());
        QCOMPARE(modern.kindLabel(), QStringLiteral("Modernize"));
        QCOMPARE(modern.areaLabel(), QStringLiteral("UI"));
        QCOMPARE(result.suggestions.at(2).areaLabel(), QStringLiteral("API"));
        // An area that is not known still labels as API + UI.
        QCOMPARE(result.suggestions.at(3).areaLabel(), QStringLiteral("API + UI"));
        // listFrom needs a suggestions array; an object without one gives an empty list.
        QVERIFY(PageSuggestion::listFrom(parse(R"({"title":"x"})")).isEmpty());
    }

    void seedAnswers()
    {
        const SeedResult seed = SeedResult::fromData(parse(
            R"({"summary":"Rows.","tables":[)"
            R"({"table":"users","columns":["id","name",""],"rows":[[1,"Ada",null],"junk",[2,true,"x"]]},)"
            R"("junk",)"
            R"({"table":"orders"}]})"));
        QCOMPARE(seed.summary, QStringLiteral("Rows."));
        // The entry that is not an object is dropped, but a table with no columns or rows is kept
        // with empty lists.
        QCOMPARE(seed.tables.size(), 2);
        const SeedTable& users = seed.tables.at(0);
        QCOMPARE(users.table, QStringLiteral("users"));
        // Column names are kept as given, even empty ones.
        QCOMPARE(users.columns, (QStringList { "id", "name", "" }));
        using Row = QList<std::optional<QString>>;
        // Rows that are not arrays are dropped. Within a row, null becomes an empty optional, and
        // numbers and booleans become text.
        QCOMPARE(users.rows,
            (QList<Row> { Row { QStringLiteral("1"), QStringLiteral("Ada"), std::nullopt },
                Row { QStringLiteral("2"), QStringLiteral("true"), QStringLiteral("x") } }));
        QVERIFY(seed.tables.at(1).columns.isEmpty() && seed.tables.at(1).rows.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAiRecords)
#include "tst_ai_records.moc"
