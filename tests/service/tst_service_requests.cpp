/*
 * Checks how the AI service handles request bodies. It validates each target's body and names the
 * sentence returned for each fault. It decodes raw bytes into either JSON or a refusal sentence.
 * It also reads the page id that is used as a key. Each validation row starts from the sample body
 * for its target and changes one JSON pointer, so the row tests one fault on an otherwise passing
 * body. An empty message column means the input must be accepted.
 */
#include "ai_bodies.h"
#include "service/ai_requests.h"

#include <QTest>

using namespace Velmora;
using namespace Velmora::Service;

/// The request bodies of the AI targets: what passes, and the sentence each fault is refused with.
class TestServiceRequests : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validation_data();
    void validation();
    void decoding_data();
    void decoding();
    void pageIdIsTheKey();
};

void TestServiceRequests::validation_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("pointer"); // where the studio's body is changed; empty: not at all
    QTest::addColumn<QString>("value"); // the JSON put there, or "-" to remove the key
    QTest::addColumn<QString>("message"); // empty: the body is valid

    // Every target from aiTargets() gets one row with its body left as the sample gives it, and
    // that body must pass with no message.
    for (const QString& target : aiTargets())
        QTest::addRow("%s as the studio sends it", qPrintable(target))
            << target << QString() << QString() << QString();

    // The helper takes C strings so the table reads as plain literals; they go through fromLatin1,
    // so the literals must stay ASCII.
    const auto row = [](const char* name, const char* target, const char* pointer, const char* value,
                         const char* message) {
        QTest::newRow(name) << QString::fromLatin1(target) << QString::fromLatin1(pointer)
                            << QString::fromLatin1(value) << QString::fromLatin1(message);
    };
    row("no concept", "app-plan", "/concept", "-", "\"concept\" is missing.");
    row("concept a number", "page-code", "/concept", "5", "\"concept\" must be a string.");
    row("unknown database", "schema", "/databaseType", "\"oracle\"",
        "\"databaseType\" must be one of: mysql, postgres.");
    row("schema tables not a list", "schema", "/tables", "{}", "\"tables\" must be an array.");
    // Removing "tables" from a schema body passes, but an object in its place is refused. The key
    // is optional, yet its type is checked when it is present.
    row("schema without tables", "schema", "/tables", "-", "");
    row("table without name", "app-change", "/tables/0/name", "-", "\"tables[0].name\" is missing.");
    row("column flag not boolean", "app-change", "/tables/0/columns/1/nullable", "\"yes\"",
        "\"tables[0].columns[1].nullable\" must be true or false.");
    // For page-code, a null "auth" passes. A string is refused, and for app-plan a missing "auth"
    // is refused, so the key must exist but may be null.
    row("no accounts table", "page-code", "/auth", "null", "");
    row("auth a name", "page-code", "/auth", "\"users\"", "\"auth\" must be an object or null.");
    row("auth missing", "app-plan", "/auth", "-", "\"auth\" is missing.");
    row("planned page without id", "page-code", "/pages/1/id", "-", "\"pages[1].id\" is missing.");
    row("no page", "page-code", "/page", "-", "\"page\" is missing.");
    row("page with empty id", "page-code", "/page/id", "\"\"", "\"page.id\" must not be empty.");
    row("page endpoints not objects", "page-edit", "/page/endpoints", "[\"GET /\"]",
        "\"page.endpoints[0]\" must be an object.");
    row("file without content", "page-edit", "/files/0/content", "-", "\"files[0].content\" is missing.");
    row("edit without instruction", "page-edit", "/instruction", "-", "\"instruction\" is missing.");
    row("avoid holding a number", "page-suggest", "/avoid", "[1]", "\"avoid[0]\" must be a string.");
    // Both 0 (below the range) and the text "8" are refused with the same sentence, so a quoted
    // number is not read as a number.
    row("no rows per table", "seed-data", "/rowsPerTable", "0",
        "\"rowsPerTable\" must be a whole number from 1 to 100.");
    row("rows per table as text", "seed-data", "/rowsPerTable", "\"8\"",
        "\"rowsPerTable\" must be a whole number from 1 to 100.");
    row("existing ids not a list", "seed-data", "/existingIds/customers", "\"1\"",
        "\"existingIds.customers\" must be an array.");
    row("unknown identifier", "app-plan", "/authOptions/registerWith", "[\"fax\"]",
        "\"authOptions.registerWith[0]\" must be one of: email, username, phone.");
    row("unknown sign-in layout", "app-change", "/signInLayout", "\"wide\"",
        "\"signInLayout\" must be one of: centered, split, hero, minimal, sheet, tabbed, stepped, "
        "illustrated.");
    row("log null", "build-fix", "/log", "null", "\"log\" must be a string.");
    // An empty pointer refers to the whole document, so body[at] replaces the entire body with an
    // array.
    row("body a list", "app-plan", "", "[]", "The request body must be a JSON object.");
}

void TestServiceRequests::validation()
{
    QFETCH(QString, target);
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    QFETCH(QString, message);

    Json body = Test::AiBodies::forTarget(target);
    // An empty value leaves the sample body as it is, whatever the pointer says.
    if (!value.isEmpty()) {
        const Json::json_pointer at(toStd(pointer));
        // For "-", parent_pointer() picks the enclosing object or array and back() picks the last
        // token. For example, "/tables/0/name" erases "name" from tables[0]. at() throws if the
        // parent does not exist, so removal pointers must name an existing parent.
        if (value == QLatin1String("-"))
            body.at(at.parent_pointer()).erase(at.back());
        else
            body[at] = parseJson(value.toUtf8());
    }
    // validateAiRequest returns an optional message. value_or turns a pass into an empty string so
    // it can be compared with the empty message column.
    QCOMPARE(validateAiRequest(target, body).value_or(QString()), message);
}

void TestServiceRequests::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // empty: decoded

    QTest::newRow("object") << QByteArray(R"({"concept":"x"})") << QString();
    // Input that is only whitespace gets its own sentence rather than the generic invalid-JSON
    // one.
    QTest::newRow("empty") << QByteArray(" \n")
                           << QStringLiteral("The request body is empty; send a JSON object.");
    // Byte positions count from 1. Here the 11 bytes end mid-value, so the error is at byte 12. In
    // the next row the stray byte is the 13th.
    QTest::newRow("cut short") << QByteArray(R"({"concept":)")
                               << QStringLiteral("The request body is not valid JSON (at byte 12).");
    QTest::newRow("not UTF-8") << QByteArray("{\"concept\":\"\xff\"}")
                               << QStringLiteral("The request body is not valid JSON (at byte 13).");
    // 1e999 is valid JSON syntax but overflows a double, and it is refused with a sentence of its
    // own.
    QTest::newRow("a number too large") << QByteArray(
        R"({"rowsPerTable":1e999})") << QStringLiteral("The request body holds a number too large to read.");
    QTest::newRow("a number") << QByteArray("42")
                              << QStringLiteral("The request body must be a JSON object.");
    // The outer object plus 30 arrays gives 31 levels, which is under the 64-level limit. The next
    // row nests 100000 levels.
    QTest::newRow("deep but fine") << QByteArray("{\"a\":") + QByteArray(30, '[') + QByteArray(30, ']') + '}'
                                   << QString();
    QTest::newRow("too deep") << QByteArray("{\"a\":") + QByteArray(100'000, '[') + QByteArray(100'000, ']')
            + '}' << QStringLiteral("The request body is nested more than 64 levels deep.");
}

void TestServiceRequests::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // parseRequestBody returns a variant holding either the decoded Json or the refusal sentence.
    const auto decoded = parseRequestBody(bytes);
    if (message.isEmpty())
        QVERIFY(std::holds_alternative<Json>(decoded));
    else
        QCOMPARE(std::get<QString>(decoded), message);
}

void TestServiceRequests::pageIdIsTheKey()
{
    // The page-code sample body carries a page with id "orders". The app-plan sample has none, so
    // the result is an empty string.
    QCOMPARE(requestPageId(Test::AiBodies::forTarget(QStringLiteral("page-code"))), QStringLiteral("orders"));
    QCOMPARE(requestPageId(Test::AiBodies::forTarget(QStringLiteral("app-plan"))), QString());
}

QTEST_GUILESS_MAIN(TestServiceRequests)
#include "tst_service_requests.moc"
