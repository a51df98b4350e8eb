/*
 * Checks the JSON bodies of the AI targets before they reach a backend. parseRequestBody turns raw
 * bytes into a JSON object or a message for the user, refusing empty bodies and nesting deeper
 * than kMaxJsonDepth. validateAiRequest then runs the target's checks through check. The checks
 * throw a Refusal at the first problem and name the offending value by its path, such as
 * "tables[1].columns[0].name". The refusal's text becomes the answer, and a body that passes
 * yields no message.
 */
#include "service/ai_requests.h"

#include <functional>

namespace Velmora::Service {

namespace {

/// Why a body is refused; thrown inside the checks and turned into the answer's message.
struct Refusal {
    // The finished sentence the client sees.
    QString message;
};

// Throwing lets nested checks stop at the first fault without each helper returning a status;
// validateAiRequest is where the Refusal is caught.
[[noreturn]] void refuse(const QString& message)
{
    throw Refusal { message };
}

// Builds the dotted path: member("", "page") gives "page", and member("page", "id") gives
// "page.id".
QString member(const QString& where, const char* key)
{
    return where.isEmpty() ? QString::fromLatin1(key) : where + QLatin1Char('.') + QLatin1String(key);
}

// Indexes a path; element("tables", 2) gives "tables[2]".
QString element(const QString& where, size_t index)
{
    return QStringLiteral("%1[%2]").arg(where).arg(index);
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

const Json& required(const Json& object, const char* key, const QString& where = {})
{
    // An absent key is refused here; a key that is present, even as null, passes and is left to
    // the type check that follows.
    const Json* value = JsonRead::find(object, key);
    if (!value)
        refuse(QStringLiteral("%1 is missing.").arg(quoted(member(where, key))));
    return *value;
}

void expectText(const Json& value, const QString& name)
{
    if (!value.is_string())
        refuse(QStringLiteral("%1 must be a string.").arg(quoted(name)));
}

void expectBool(const Json& value, const QString& name)
{
    if (!value.is_boolean())
        refuse(QStringLiteral("%1 must be true or false.").arg(quoted(name)));
}

void expectObject(const Json& value, const QString& name)
{
    if (!value.is_object())
        refuse(QStringLiteral("%1 must be an object.").arg(quoted(name)));
}

void expectArray(const Json& value, const QString& name)
{
    if (!value.is_array())
        refuse(QStringLiteral("%1 must be an array.").arg(quoted(name)));
}

// The value must be a string spelled exactly as one of the names, case included, and the message
// lists every allowed name.
void expectName(const Json& value, const QString& name, const QStringList& names)
{
    if (!value.is_string() || !names.contains(toQ(value.get_ref<const std::string&>())))
        refuse(QStringLiteral("%1 must be one of: %2.").arg(quoted(name), names.join(QStringLiteral(", "))));
}

void expectTextList(const Json& value, const QString& name)
{
    expectArray(value, name);
    for (size_t i = 0; i < value.size(); ++i)
        expectText(value.at(i), element(name, i));
}

void expectNameList(const Json& value, const QString& name, const QStringList& names)
{
    expectArray(value, name);
    for (size_t i = 0; i < value.size(); ++i)
        expectName(value.at(i), element(name, i), names);
}

// Each element is confirmed as an object before each runs on it, so checkColumn, checkTable and
// the others can read keys without checking the type.
void expectObjectList(
    const Json& value, const QString& name, const std::function<void(const Json&, const QString&)>& each)
{
    expectArray(value, name);
    for (size_t i = 0; i < value.size(); ++i) {
        const QString itemName = element(name, i);
        expectObject(value.at(i), itemName);
        each(value.at(i), itemName);
    }
}

/// Checks the optional keys of an object that are present.
template<typename Check>
void ifPresent(const Json& object, const char* key, const QString& where, Check check)
{
    // A missing key passes; a present key is checked even when it is null, so "title": null fails
    // expectText.
    if (const Json* value = JsonRead::find(object, key))
        check(*value, member(where, key));
}

void expectNonEmptyText(const Json& value, const QString& name)
{
    expectText(value, name);
    // Only a zero-length string is refused; a string of spaces passes.
    if (value.get_ref<const std::string&>().empty())
        refuse(QStringLiteral("%1 must not be empty.").arg(quoted(name)));
}

const QStringList kIdentifiers { QStringLiteral("email"), QStringLiteral("username"),
    QStringLiteral("phone") };
const QStringList kSignInLayouts { QStringLiteral("centered"), QStringLiteral("split"),
    QStringLiteral("hero"), QStringLiteral("minimal"), QStringLiteral("sheet"), QStringLiteral("tabbed"),
    QStringLiteral("stepped"), QStringLiteral("illustrated") };

// Only "name" is required. "references" may be null or an object whose "table" and "column" are
// optional strings.
void checkColumn(const Json& column, const QString& name)
{
    expectText(required(column, "name", name), member(name, "name"));
    ifPresent(column, "type", name, expectText);
    for (const char* flag : { "nullable", "primaryKey", "autoIncrement", "hasDefault" })
        ifPresent(column, flag, name, expectBool);
    ifPresent(column, "references", name, [](const Json& value, const QString& refName) {
        if (value.is_null())
            return;
        expectObject(value, refName);
        ifPresent(value, "table", refName, expectText);
        ifPresent(value, "column", refName, expectText);
    });
}

void checkTable(const Json& table, const QString& name)
{
    expectText(required(table, "name", name), member(name, "name"));
    expectObjectList(required(table, "columns", name), member(name, "columns"), checkColumn);
}

// The page id must be a non-empty string; every other page key is optional but must have its type
// when present.
void checkPage(const Json& page, const QString& name)
{
    expectNonEmptyText(required(page, "id", name), member(name, "id"));
    for (const char* key :
        { "title", "route", "purpose", "pattern", "paging", "icon", "status", "notes", "transition" })
        ifPresent(page, key, name, expectText);
    for (const char* key : { "showInMenu", "requiresAuth" })
        ifPresent(page, key, name, expectBool);
    for (const char* key : { "roles", "tables", "listFeatures" })
        ifPresent(page, key, name, expectTextList);
    ifPresent(page, "endpoints", name, [](const Json& value, const QString& listName) {
        expectObjectList(value, listName, [](const Json& endpoint, const QString& endpointName) {
            for (const char* key : { "method", "path", "purpose" })
                ifPresent(endpoint, key, endpointName, expectText);
        });
    });
}

void checkFile(const Json& file, const QString& name)
{
    expectText(required(file, "path", name), member(name, "path"));
    expectText(required(file, "content", name), member(name, "content"));
}

void checkAuth(const Json& auth, const QString& name)
{
    // "auth" must be present (required at its caller) but may be null, which skips every further
    // check.
    if (auth.is_null())
        return;
    if (!auth.is_object())
        refuse(QStringLiteral("%1 must be an object or null.").arg(quoted(name)));
    expectText(required(auth, "table", name), member(name, "table"));
    for (const char* key : { "idColumn", "emailColumn", "passwordColumn", "nameColumn", "roleColumn",
             "usernameColumn", "phoneColumn", "photoColumn" })
        ifPresent(auth, key, name, expectText);
}

// Both lists are required and every entry must be one of kIdentifiers; an empty list passes.
void checkAuthOptions(const Json& options, const QString& name)
{
    expectObject(options, name);
    expectNameList(required(options, "loginWith", name), member(name, "loginWith"), kIdentifiers);
    for (const char* key : { "forgotPassword", "changePassword", "otpLogin" })
        ifPresent(options, key, name, expectBool);
    expectNameList(required(options, "registerWith", name), member(name, "registerWith"), kIdentifiers);
}

/// The context block, less the keys a target leaves out.
void checkContext(const Json& body, bool withPages, bool withRolesAndLayout)
{
    // The checks run in this order and the first failure wins, so a body missing both "concept"
    // and "tables" is told only about "concept".
    expectText(required(body, "concept"), QStringLiteral("concept"));
    expectName(required(body, "databaseType"), QStringLiteral("databaseType"),
        { QStringLiteral("mysql"), QStringLiteral("postgres") });
    expectObjectList(required(body, "tables"), QStringLiteral("tables"), checkTable);
    checkAuth(required(body, "auth"), QStringLiteral("auth"));
    if (withRolesAndLayout)
        expectTextList(required(body, "roles"), QStringLiteral("roles"));
    if (withPages)
        expectObjectList(required(body, "pages"), QStringLiteral("pages"), checkPage);
    if (withRolesAndLayout)
        expectName(required(body, "signInLayout"), QStringLiteral("signInLayout"), kSignInLayouts);
    checkAuthOptions(required(body, "authOptions"), QStringLiteral("authOptions"));
}

void checkPageAndFiles(const Json& body)
{
    const Json& page = required(body, "page");
    expectObject(page, QStringLiteral("page"));
    checkPage(page, QStringLiteral("page"));
    expectObjectList(required(body, "files"), QStringLiteral("files"), checkFile);
}

// Unknown targets fall through to a refusal that names the target as sent.
void check(const QString& target, const Json& body)
{
    if (target == QLatin1String("app-plan")) {
        checkContext(body, false, false);
    } else if (target == QLatin1String("app-change")) {
        checkContext(body, true, true);
        expectText(required(body, "instruction"), QStringLiteral("instruction"));
    } else if (target == QLatin1String("schema")) {
        expectText(required(body, "concept"), QStringLiteral("concept"));
        expectName(required(body, "databaseType"), QStringLiteral("databaseType"),
            { QStringLiteral("mysql"), QStringLiteral("postgres") });
        // "schema" takes no context block; its "tables", when present, get the same table and
        // column checks.
        ifPresent(body, "tables", {},
            [](const Json& value, const QString& name) { expectObjectList(value, name, checkTable); });
        ifPresent(body, "instruction", {}, expectText);
    } else if (target == QLatin1String("page-edit")) {
        checkContext(body, true, true);
        checkPageAndFiles(body);
        expectText(required(body, "instruction"), QStringLiteral("instruction"));
    } else if (target == QLatin1String("page-suggest")) {
        checkContext(body, true, true);
        checkPageAndFiles(body);
        ifPresent(body, "avoid", {}, expectTextList);
    } else if (target == QLatin1String("page-code")) {
        checkContext(body, true, true);
        const Json& page = required(body, "page");
        expectObject(page, QStringLiteral("page"));
        checkPage(page, QStringLiteral("page"));
    } else if (target == QLatin1String("seed-data")) {
        checkContext(body, false, true);
        const Json& rows = required(body, "rowsPerTable");
        // Needs a JSON integer from 1 to 100: 0, 101, 2.5 and "10" are all refused.
        if (!rows.is_number_integer() || rows.get<qint64>() < 1 || rows.get<qint64>() > 100)
            refuse(QStringLiteral("\"rowsPerTable\" must be a whole number from 1 to 100."));
        ifPresent(body, "onlyTables", {}, expectTextList);
        ifPresent(body, "existingIds", {}, [](const Json& value, const QString& name) {
            expectObject(value, name);
            // Each key names a table, and its value must be a list of strings, reported as, for
            // example, "existingIds.users[0]".
            for (const auto& [table, ids] : value.items())
                expectTextList(ids, member(name, table.c_str()));
        });
    } else if (target == QLatin1String("build-fix")) {
        checkContext(body, true, true);
        expectText(required(body, "log"), QStringLiteral("log"));
        expectObjectList(required(body, "files"), QStringLiteral("files"), checkFile);
    } else {
        refuse(QStringLiteral("There is no AI target \"%1\".").arg(target));
    }
}

// Thrown from the parser callback to stop as soon as nesting passes the limit; it is not a Json
// exception, so it skips the library catches and reaches its own.
struct DepthExceeded { };

} // namespace

const QStringList& aiTargets()
{
    // The same eight names that check accepts; any other name gets the "There is no AI target"
    // refusal.
    static const QStringList targets { QStringLiteral("app-plan"), QStringLiteral("app-change"),
        QStringLiteral("schema"), QStringLiteral("page-edit"), QStringLiteral("page-suggest"),
        QStringLiteral("page-code"), QStringLiteral("seed-data"), QStringLiteral("build-fix") };
    return targets;
}

std::variant<Json, QString> parseRequestBody(QByteArrayView bytes)
{
    // A body of only whitespace is refused before parsing, with its own message.
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("The request body is empty; send a JSON object.");
    try {
        // The callback sees every parse event, checks its depth, and returns true so that every
        // value is kept.
        Json body = Json::parse(bytes.begin(), bytes.end(), [](int depth, Json::parse_event_t, Json&) {
            if (depth > kMaxJsonDepth)
                throw DepthExceeded {};
            return true;
        });
        if (!body.is_object())
            return QStringLiteral("The request body must be a JSON object.");
        return body;
    } catch (const Json::parse_error& e) {
        // e.byte is the position where parsing failed, given to the client to locate the error.
        return QStringLiteral("The request body is not valid JSON (at byte %1).").arg(e.byte);
    } catch (const Json::out_of_range&) {
        // The library's out_of_range is reported as an over-large number; any other library
        // exception is reported as invalid JSON in general.
        return QStringLiteral("The request body holds a number too large to read.");
    } catch (const Json::exception&) {
        return QStringLiteral("The request body is not valid JSON.");
    } catch (const DepthExceeded&) {
        return QStringLiteral("The request body is nested more than %1 levels deep.").arg(kMaxJsonDepth);
    }
}

std::optional<QString> validateAiRequest(const QString& target, const Json& body)
{
    try {
        // The object check is repeated so this holds for any Json it is given, not only bodies
        // from parseRequestBody.
        if (!body.is_object())
            refuse(QStringLiteral("The request body must be a JSON object."));
        check(target, body);
        return std::nullopt;
    } catch (const Refusal& refusal) {
        return refusal.message;
    }
}

QString requestPageId(const Json& body)
{
    // Empty when the body has no "page"; otherwise the page's "id" is read as text.
    const Json* page = JsonRead::find(body, "page");
    return page ? JsonRead::text(*page, "id") : QString();
}

} // namespace Velmora::Service
