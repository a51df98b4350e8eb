/*
 * Reads and writes the records of a project file as JSON, and works out which table of the user's
 * database holds the accounts. Each record's fromJson pulls its keys through the JsonRead helpers,
 * using defaults where a key is missing, and its toJson writes them back through JsonObject in a
 * fixed order. PageSpec turns its id into folder and file paths, but throws ProjectException for
 * an id that fails the snake-case check, and owns() uses those same paths to decide which files a
 * page may touch. AuthInfo::resolve keeps an existing accounts mapping while its table is still
 * present. Otherwise it calls guess on each table, which matches column names against fixed lists
 * and then fills in the optional username, phone and photo columns.
 */
#include "models/project_records.h"

#include "config/built_in_settings.h"
#include "models/json_fields.h"

#include <QRegularExpression>

namespace Velmora {

using namespace JsonRead;
using namespace JsonFields;

// A missing key or a value that optionalText does not give as text yields none before parsing.
// Otherwise the result is whatever parseIso makes of the text.
std::optional<Timestamp> readTimestamp(const Json& object, std::string_view key)
{
    const auto text = optionalText(object, key);
    return text ? Timestamp::parseIso(*text) : std::nullopt;
}

Json timestampJson(const std::optional<Timestamp>& value)
{
    // An absent timestamp is written as JSON null rather than left out, so the key is present in
    // every record that calls this.
    return value ? Json(toStd(value->toIsoLocal())) : Json(nullptr);
}

// ColumnRef, ColumnInfo, TableInfo ---------------------------------------------------------------

ColumnRef ColumnRef::fromJson(const Json& json)
{
    return { text(json, "table"), text(json, "column") };
}

Json ColumnRef::toJson() const
{
    return JsonObject().add("table", table).add("column", column).take();
}

ColumnInfo ColumnInfo::fromJson(const Json& json)
{
    ColumnInfo column;
    column.name = text(json, "name");
    column.type = text(json, "type");
    column.nullable = isTrue(json, "nullable");
    column.primaryKey = isTrue(json, "primaryKey");
    column.autoIncrement = isTrue(json, "autoIncrement");
    // hasDefault is set only from a JSON boolean. Any other value leaves it unknown, and toJson
    // then omits the key.
    if (const Json* value = find(json, "hasDefault"); value && value->is_boolean())
        column.hasDefault = value->get<bool>();
    // A reference is read only from an object. Null or any other value leaves the column without
    // one.
    if (const Json* value = find(json, "references"); value && value->is_object())
        column.references = ColumnRef::fromJson(*value);
    return column;
}

Json ColumnInfo::toJson() const
{
    Json json { { "name", toStd(name) }, { "type", toStd(type) }, { "nullable", nullable },
        { "primaryKey", primaryKey }, { "autoIncrement", autoIncrement } };
    // hasDefault is written only when known, while references below is always written, as null
    // when there is none.
    if (hasDefault)
        json["hasDefault"] = *hasDefault;
    json["references"] = references ? references->toJson() : Json(nullptr);
    return json;
}

// Scans in column order and returns a pointer into columns. The pointer is only valid while this
// table and its column list are left unchanged.
const ColumnInfo* TableInfo::primaryKey() const
{
    for (const ColumnInfo& column : columns) {
        if (column.primaryKey)
            return &column;
    }
    return nullptr;
}

const ColumnInfo* TableInfo::column(const QString& columnName) const
{
    // The name comparison is exact and case-sensitive, and the first column with that name wins.
    for (const ColumnInfo& column : columns) {
        if (column.name == columnName)
            return &column;
    }
    return nullptr;
}

TableInfo TableInfo::fromJson(const Json& json)
{
    return { text(json, "name"), objectList<ColumnInfo>(json, "columns") };
}

Json TableInfo::toJson() const
{
    return JsonObject().add("name", name).add("columns", listJson(columns)).take();
}

// PageEndpoint, PageSpec --------------------------------------------------------------------------

PageEndpoint PageEndpoint::fromJson(const Json& json)
{
    // A missing method or path falls back to "GET" and "/", the same as the struct defaults.
    return { text(json, "method", QStringLiteral("GET")), text(json, "path", QStringLiteral("/")),
        text(json, "purpose") };
}

Json PageEndpoint::toJson() const
{
    return JsonObject().add("method", method).add("path", path).add("purpose", purpose).take();
}

// Uses the fixed id "auth", which isSignIn tests for. The page is left out of the menu and opens
// without sign-in, and when no status is given it counts as generated rather than planned.
PageSpec PageSpec::signIn(std::optional<PageStatus> status, std::optional<QString> purpose)
{
    PageSpec page;
    page.id = QStringLiteral("auth");
    page.title = QStringLiteral("Authentication");
    page.route = QStringLiteral("/login");
    page.showInMenu = false;
    page.icon = QStringLiteral("person");
    page.requiresAuth = false;
    page.status = status.value_or(PageStatus::generated);
    page.purpose = purpose.value_or(QStringLiteral(
        "Sign in with email and password, and create an account with a name, an email and a password. "
        "A centred card with the app's logo and name."));
    return page;
}

bool PageSpec::isSafeId(const QString& id)
{
    // Compiled once and shared by all calls. For example, "order_items" passes, while "Orders",
    // "2fa" and "my-page" fail.
    static const QRegularExpression safe(QStringLiteral("^[a-z][a-z0-9_]*$"));
    return safe.match(id).hasMatch();
}

void PageSpec::requireSafeId() const
{
    if (!hasSafeId()) {
        throw ProjectException(
            QStringLiteral("The page id \"%1\" cannot name files: use lower-case letters, digits "
                           "and \"_\", starting with a letter.")
                .arg(id)
                .toStdString());
    }
}

QString PageSpec::uiDir() const
{
    requireSafeId();
    // For the id "orders" this gives "app/lib/features/orders/". The id is checked before it is
    // joined into the path.
    return QStringLiteral("app/lib/features/") + id + QLatin1Char('/');
}

QString PageSpec::entryFile() const
{
    // No check of its own is needed, because uiDir throws first for an unsafe id. For "orders"
    // this gives "app/lib/features/orders/orders_page.dart".
    return uiDir() + id + QStringLiteral("_page.dart");
}

QString PageSpec::apiFile() const
{
    requireSafeId();
    return QStringLiteral("api/src/routes/") + id + QStringLiteral(".js");
}

bool PageSpec::owns(const QString& path) const
{
    // Checked first, so an unsafe id returns false here instead of throwing from apiFile or uiDir.
    if (!hasSafeId())
        return false;
    if (path == apiFile())
        return true;
    // The rest of the path must stay below the page's folder: no "..", no empty segments.
    const QString dir = uiDir();
    // Apart from the API file, only ".dart" files below the page folder can be owned.
    if (!path.startsWith(dir) || !path.endsWith(QLatin1String(".dart")))
        return false;
    // For example, "app/lib/features/orders/widgets/row.dart" splits into "widgets" and "row.dart"
    // and is owned. Backslashes and NUL characters are refused as well, besides the cases named
    // above.
    const QStringList segments = path.mid(dir.size()).split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(QLatin1Char('\\')) || segment.contains(QChar(0)))
            return false;
    }
    return true;
}

PageSpec PageSpec::fromJson(const Json& json)
{
    const auto id = optionalText(json, "id");
    // The id is the only required key. Without it the whole page is rejected, since paths and
    // defaults derive from it.
    if (!id)
        throw ProjectException("A page has no id.");

    PageSpec page;
    page.id = *id;
    // The title defaults to the id, and the route defaults to "/" plus the id, so "orders" gives
    // "/orders".
    page.title = text(json, "title", page.id);
    page.route = text(json, "route", QLatin1Char('/') + page.id);
    page.purpose = text(json, "purpose");
    page.pattern = parseKey<PagePattern>(json, "pattern");
    page.paging = parseKey<ListPaging>(json, "paging");
    const Json* features = find(json, "listFeatures");
    // A "listFeatures" array is read as feature names. A missing key or any non-array value gives
    // the default set of pullToRefresh alone.
    page.listFeatures = features && features->is_array()
        ? namesOf<ListFeature>(*features)
        : EnumSet<ListFeature> { ListFeature::pullToRefresh };
    page.icon = text(json, "icon", QStringLiteral("list"));
    page.showInMenu = notFalse(json, "showInMenu");
    page.requiresAuth = notFalse(json, "requiresAuth");
    page.roles = textList(json, "roles");
    page.tables = textList(json, "tables");
    page.endpoints = objectList<PageEndpoint>(json, "endpoints");
    page.status = parseKey<PageStatus>(json, "status");
    page.notes = text(json, "notes");
    // Read with tryParseKey and kept optional, so that a page without a transition writes no key.
    page.transition = tryParseKey<AppTransition>(json, "transition");
    return page;
}

Json PageSpec::toJson() const
{
    JsonObject json(16);
    json.add("id", id).add("title", title).add("route", route).add("purpose", purpose);
    json.add("pattern", enumName(pattern));
    // paging and listFeatures are written only for list pages. For other patterns they are
    // dropped, and reading the file back gives whatever fromJson produces for missing keys.
    if (pattern == PagePattern::list)
        json.add("paging", enumName(paging)).add("listFeatures", namesJson(listFeatures));
    json.add("icon", icon).add("showInMenu", showInMenu).add("requiresAuth", requiresAuth);
    json.add("roles", Velmora::toJson(roles)).add("tables", Velmora::toJson(tables));
    json.add("endpoints", listJson(endpoints)).add("status", enumName(status)).add("notes", notes);
    if (transition)
        json.add("transition", enumName(*transition));
    return json.take();
}

// AuthInfo ----------------------------------------------------------------------------------------

std::optional<AuthInfo> AuthInfo::fromJson(const Json& json)
{
    const QString table = text(json, "table");
    // The table name is required: an empty or missing one means no accounts mapping, and no column
    // keys are read.
    if (table.isEmpty())
        return std::nullopt;
    AuthInfo auth;
    auth.table = table;
    auth.idColumn = text(json, "idColumn", QStringLiteral("id"));
    auth.emailColumn = text(json, "emailColumn", QStringLiteral("email"));
    auth.passwordColumn = text(json, "passwordColumn", QStringLiteral("password_hash"));
    auth.nameColumn = text(json, "nameColumn", QStringLiteral("name"));
    // These four default to empty, which means the table has no such column.
    auth.roleColumn = text(json, "roleColumn");
    auth.usernameColumn = text(json, "usernameColumn");
    auth.phoneColumn = text(json, "phoneColumn");
    auth.photoColumn = text(json, "photoColumn");
    return auth;
}

Json AuthInfo::toJson() const
{
    return JsonObject()
        .add("table", table)
        .add("idColumn", idColumn)
        .add("emailColumn", emailColumn)
        .add("passwordColumn", passwordColumn)
        .add("nameColumn", nameColumn)
        .add("roleColumn", roleColumn)
        .add("usernameColumn", usernameColumn)
        .add("phoneColumn", phoneColumn)
        .add("photoColumn", photoColumn)
        .take();
}

namespace {

/// The first column (in column order) whose lower-cased name passes the test.
template<typename Test> QString firstColumn(const TableInfo& table, Test test)
{
    for (const ColumnInfo& column : table.columns) {
        // The test sees the lower-cased name, but the column's own spelling is returned. The
        // result is empty when no column passes.
        if (test(column.name.toLower()))
            return column.name;
    }
    return {};
}

QString roleOf(const TableInfo& table, const QString& current)
{
    // The current role column is kept while the table still has it. Otherwise the candidates are
    // tried in the listed order with exact names, and the result is empty when none exists.
    if (!current.isEmpty() && table.column(current))
        return current;
    for (const char* candidate : { "role", "user_role", "role_name", "user_type" }) {
        if (table.column(QLatin1String(candidate)))
            return QLatin1String(candidate);
    }
    return {};
}

void withOptionalColumns(AuthInfo& auth, const TableInfo& table)
{
    // The sign-in columns are excluded, so a table whose email column was guessed as "username"
    // cannot also report it as the username column.
    const QStringList taken { auth.emailColumn, auth.passwordColumn };
    const auto pick = [&](const QString& current, std::initializer_list<const char*> candidates) -> QString {
        const auto available
            = [&](const QString& name) { return table.column(name) && !taken.contains(name); };
        // An existing choice survives only while the column still exists and is not one of the
        // taken columns.
        if (!current.isEmpty() && available(current))
            return current;
        // Candidate order beats column order. In a table with "avatar" before "photo", "photo" is
        // chosen because it comes first in the list. Names are compared lower-cased, and the
        // column's own spelling is returned.
        for (const char* candidate : candidates) {
            for (const ColumnInfo& column : table.columns) {
                if (column.name.toLower() == QLatin1String(candidate) && available(column.name))
                    return column.name;
            }
        }
        return {};
    };
    auth.usernameColumn
        = pick(auth.usernameColumn, { "username", "user_name", "login", "handle", "login_name" });
    auth.phoneColumn = pick(auth.phoneColumn,
        { "phone", "phone_number", "mobile", "mobile_number", "telephone", "tel", "phone_no", "msisdn" });
    auth.photoColumn = pick(auth.photoColumn,
        { "photo", "avatar", "photo_url", "avatar_url", "profile_photo", "profile_picture", "profile_image",
            "picture", "image", "image_url" });
}

} // namespace

std::optional<AuthInfo> AuthInfo::guess(const TableInfo& table)
{
    // The email column is found by falling back in steps: an exact "email" first, then any name
    // containing "email", then "username" or "login". For columns "id, user_email, pwd" this gives
    // "user_email".
    QString email = firstColumn(table, [](const QString& n) { return n == QLatin1String("email"); });
    if (email.isEmpty())
        email = firstColumn(table, [](const QString& n) { return n.contains(QLatin1String("email")); });
    if (email.isEmpty())
        email = firstColumn(table,
            [](const QString& n) { return n == QLatin1String("username") || n == QLatin1String("login"); });

    // In the same example, no name contains "password", so the second search finds "pwd".
    QString password
        = firstColumn(table, [](const QString& n) { return n.contains(QLatin1String("password")); });
    if (password.isEmpty()) {
        password = firstColumn(table, [](const QString& n) {
            return n == QLatin1String("passwd") || n == QLatin1String("pass") || n == QLatin1String("pwd")
                || n.contains(QLatin1String("pass_hash"));
        });
    }
    // A table lacking either the email-like column or the password-like column is not taken as an
    // accounts table.
    if (email.isEmpty() || password.isEmpty())
        return std::nullopt;

    AuthInfo auth;
    auth.table = table.name;
    auth.emailColumn = email;
    auth.passwordColumn = password;
    // Uses the first primary-key column, or "id" when the table marks none.
    auth.idColumn = table.primaryKey() ? table.primaryKey()->name : QStringLiteral("id");
    auth.nameColumn = firstColumn(table, [](const QString& n) {
        return n == QLatin1String("name") || n == QLatin1String("full_name")
            || n == QLatin1String("display_name");
    });
    if (auth.nameColumn.isEmpty())
        auth.nameColumn = firstColumn(table, [](const QString& n) { return n == QLatin1String("username"); });
    // As a last resort the email column doubles as the display name, so nameColumn is never empty
    // here.
    if (auth.nameColumn.isEmpty())
        auth.nameColumn = email;
    // Passing an empty current makes roleOf search the candidate names alone.
    auth.roleColumn = roleOf(table, {});
    auth.usernameColumn.clear();
    auth.phoneColumn.clear();
    auth.photoColumn.clear();
    // With the optional fields empty, withOptionalColumns picks them from its candidate lists
    // only.
    withOptionalColumns(auth, table);
    return auth;
}

std::optional<AuthInfo> AuthInfo::resolve(
    const QList<TableInfo>& tables, const std::optional<AuthInfo>& current)
{
    if (current) {
        for (const TableInfo& table : tables) {
            // The mapping is kept as long as its table name is still present. Only the role and
            // optional columns are refreshed, and the id, email, password and name columns are
            // kept as they are.
            if (table.name == current->table) {
                AuthInfo updated = *current;
                updated.roleColumn = roleOf(table, updated.roleColumn);
                withOptionalColumns(updated, table);
                return updated;
            }
        }
    }
    static const QStringList likely { QStringLiteral("users"), QStringLiteral("user"),
        QStringLiteral("accounts"), QStringLiteral("account"), QStringLiteral("members"),
        QStringLiteral("member"), QStringLiteral("staff"), QStringLiteral("admins") };
    // This makes two passes over the tables. The first tries only tables whose lower-cased name is
    // in likely, and the second tries the rest. So "Users" wins over an earlier "orders" table,
    // even if both have email and password columns.
    for (const bool likelyPass : { true, false }) {
        for (const TableInfo& table : tables) {
            if (likely.contains(table.name.toLower()) != likelyPass)
                continue;
            if (auto auth = guess(table))
                return auth;
        }
    }
    // None when no table has both an email-like and a password-like column.
    return std::nullopt;
}

// AuthOptions -------------------------------------------------------------------------------------

bool AuthOptions::screensDiffer(const AuthOptions& other) const
{
    return loginWith != other.loginWith || forgotPassword != other.forgotPassword
        || otpLogin != other.otpLogin;
}

AuthOptions AuthOptions::fromJson(const Json& json)
{
    AuthOptions options;
    // A non-object gives all the defaults: email login only, and change-password on.
    if (!json.is_object())
        return options;
    if (const Json* list = find(json, "loginWith"); list && list->is_array()) {
        const auto modes = namesOf<LoginWith>(*list);
        // An empty result keeps the default email mode.
        if (!modes.isEmpty())
            options.loginWith = modes;
    }
    options.forgotPassword = isTrue(json, "forgotPassword");
    // changePassword is read with notFalse, while the other flags use isTrue, matching their
    // struct defaults.
    options.changePassword = notFalse(json, "changePassword");
    options.otpLogin = isTrue(json, "otpLogin");
    return options;
}

Json AuthOptions::toJson() const
{
    return JsonObject()
        .add("loginWith", namesJson(loginWith))
        .add("forgotPassword", forgotPassword)
        .add("changePassword", changePassword)
        .add("otpLogin", otpLogin)
        .take();
}

size_t qHash(const AuthOptions& options, size_t seed) noexcept
{
    // Hashes the same four fields that operator== compares, with loginWith hashed through its
    // bits, so equal options hash equal.
    return qHashMulti(
        seed, options.loginWith.bits(), options.forgotPassword, options.changePassword, options.otpLogin);
}

// DbSettings --------------------------------------------------------------------------------------

bool DbSettings::isComplete() const
{
    // A whitespace-only value counts as blank. The port and the password are not checked.
    return !host.trimmed().isEmpty() && !user.trimmed().isEmpty() && !database.trimmed().isEmpty();
}

DbSettings DbSettings::fromJson(const Json& json)
{
    DbSettings settings;
    // The type is read first because the port fallback below depends on it.
    settings.type = parseKey<DbType>(json, "type");
    settings.host = text(json, "host", QStringLiteral("localhost"));
    const auto port = integer(json, "port");
    // The port must be an integer from 0 to 65535. A value such as 70000, or none at all, falls
    // back to defaultPort of the type that was read, not of mysql.
    settings.port = port && *port >= 0 && *port <= 65535 ? int(*port) : defaultPort(settings.type);
    settings.user = text(json, "user");
    settings.password = text(json, "password");
    settings.database = text(json, "database");
    settings.requireTls = isTrue(json, "requireTls");
    return settings;
}

Json DbSettings::toJson() const
{
    JsonObject json;
    json.add("type", enumName(type))
        .add("host", host)
        .add("port", port)
        .add("user", user)
        .add("database", database);
    if (requireTls)
        json.add("requireTls", true);
    return json.take();
}

// DeployInfo, GitHubInfo, PromptEntry -------------------------------------------------------------

std::optional<DeployInfo> DeployInfo::fromJson(const Json& json)
{
    const QString app = text(json, "app");
    // The app name is required: without one the record is none.
    if (app.isEmpty())
        return std::nullopt;
    return DeployInfo { app, text(json, "url"), text(json, "releaseId"), readTimestamp(json, "deployedAt") };
}

Json DeployInfo::toJson() const
{
    return JsonObject()
        .add("app", app)
        .add("url", url)
        .add("releaseId", releaseId)
        .add("deployedAt", timestampJson(deployedAt))
        .take();
}

std::optional<GitHubInfo> GitHubInfo::fromJson(const Json& json)
{
    GitHubInfo info;
    info.owner = text(json, "owner");
    info.repo = text(json, "repo");
    // Both owner and repo are required. Without them there is no repository record, and branch and
    // url are not read.
    if (info.owner.isEmpty() || info.repo.isEmpty())
        return std::nullopt;
    info.branch = text(json, "branch", QStringLiteral("main"));
    info.url = text(json, "url");
    // A missing url is rebuilt as the built-in web address followed by "/owner/repo".
    if (info.url.isEmpty())
        info.url
            = BuiltInSettings::githubWebUrl() + QLatin1Char('/') + info.owner + QLatin1Char('/') + info.repo;
    info.lastCommitSha = text(json, "lastCommitSha");
    info.pushedAt = readTimestamp(json, "pushedAt");
    return info;
}

Json GitHubInfo::toJson() const
{
    return JsonObject()
        .add("owner", owner)
        .add("repo", repo)
        .add("branch", branch)
        .add("url", url)
        .add("lastCommitSha", lastCommitSha)
        .add("pushedAt", timestampJson(pushedAt))
        .take();
}

PromptEntry PromptEntry::fromJson(const Json& json)
{
    // A missing or unparsable "at" becomes the current time. Such an entry therefore gets a
    // different time each time it is read, until it is written back.
    return { text(json, "op"), text(json, "prompt"), text(json, "target"),
        readTimestamp(json, "at").value_or(Timestamp::now()) };
}

Json PromptEntry::toJson() const
{
    return JsonObject()
        .add("op", op)
        .add("prompt", prompt)
        .add("target", target)
        .add("at", at.toIsoLocal())
        .take();
}

} // namespace Velmora
