#pragma once

#include "core/json.h"
#include "core/timestamp.h"
#include "models/enums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

/// The records inside a project file. Every record reads leniently (a wrong type or a missing
/// key gives the field's default) and writes its keys in a fixed order.
namespace Velmora {

/// A project file, or an operation on a project, that cannot go on. The message is a finished sentence.
class ProjectException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ColumnRef {
    QString table;
    QString column;

    static ColumnRef fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ColumnRef&) const = default;
};

struct ColumnInfo {
    QString name;
    QString type; // the column's SQL type as text
    bool nullable = false;
    bool primaryKey = false;
    bool autoIncrement = false;
    std::optional<bool> hasDefault; // unknown unless read from a boolean
    std::optional<ColumnRef> references;

    static ColumnInfo fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ColumnInfo&) const = default;
};

struct TableInfo {
    QString name;
    QList<ColumnInfo> columns;

    /// The first column marked primary key, or none.
    const ColumnInfo* primaryKey() const;
    const ColumnInfo* column(const QString& name) const;

    static TableInfo fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const TableInfo&) const = default;
};

struct PageEndpoint {
    QString method = QStringLiteral("GET");
    QString path = QStringLiteral("/");
    QString purpose;

    static PageEndpoint fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const PageEndpoint&) const = default;
};

/// One page of the generated app. Its id names its folder and files, so every path derived
/// from it is only handed out for a safe id (a snake-case name).
struct PageSpec {
    QString id;
    QString title;
    QString route;
    QString purpose;
    PagePattern pattern = PagePattern::custom;
    ListPaging paging = ListPaging::loadMore;
    EnumSet<ListFeature> listFeatures { ListFeature::pullToRefresh };
    QString icon = QStringLiteral("list");
    bool showInMenu = true;
    bool requiresAuth = true;
    QStringList roles;
    QStringList tables;
    QList<PageEndpoint> endpoints;
    PageStatus status = PageStatus::planned;
    QString notes;
    std::optional<AppTransition> transition;

    /// The sign-in page of an app with accounts.
    static PageSpec signIn(
        std::optional<PageStatus> status = std::nullopt, std::optional<QString> purpose = std::nullopt);

    /// true when the id is a snake-case name: a lower-case letter, then letters, digits and "_".
    static bool isSafeId(const QString& id);
    bool hasSafeId() const { return isSafeId(id); }
    /// Throws ProjectException with a sentence naming the page when its id is not safe.
    void requireSafeId() const;

    /// "app/lib/features/<id>/". Throws ProjectException for an unsafe id.
    QString uiDir() const;
    /// uiDir + "<id>_page.dart". Throws ProjectException for an unsafe id.
    QString entryFile() const;
    /// "api/src/routes/<id>.js". Throws ProjectException for an unsafe id.
    QString apiFile() const;
    bool isSignIn() const { return id == QLatin1String("auth"); }
    /// true for the page's API route file and the ".dart" files under its folder. A page with an
    /// unsafe id owns nothing, and a path that could leave its folder is never owned.
    bool owns(const QString& path) const;

    static PageSpec fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const PageSpec&) const = default;
};

/// How the accounts table of the user's database maps onto sign-in. An empty column name
/// means the table has no such column.
struct AuthInfo {
    QString table = QStringLiteral("users");
    QString idColumn = QStringLiteral("id");
    QString emailColumn = QStringLiteral("email");
    QString passwordColumn = QStringLiteral("password_hash");
    QString nameColumn = QStringLiteral("name");
    QString roleColumn;
    QString usernameColumn;
    QString phoneColumn;
    QString photoColumn;

    /// Reads an "auth" object; none when it is not an object or its table is missing or empty.
    static std::optional<AuthInfo> fromJson(const Json& json);
    Json toJson() const;

    /// The accounts mapping that a table suggests, or none when it is no accounts table.
    static std::optional<AuthInfo> guess(const TableInfo& table);
    /// Finds the accounts table: brings `current` up to date when its table still exists, else
    /// guesses from the likely tables first, then from the others.
    static std::optional<AuthInfo> resolve(
        const QList<TableInfo>& tables, const std::optional<AuthInfo>& current);

    bool operator==(const AuthInfo&) const = default;
};

struct AuthOptions {
    EnumSet<LoginWith> loginWith { LoginWith::email };
    bool forgotPassword = false;
    bool changePassword = true;
    bool otpLogin = false;

    QList<LoginWith> modes() const { return loginWith.values(); }
    /// true when the sign-in screens would differ (changePassword alone changes none of them).
    bool screensDiffer(const AuthOptions& other) const;

    static AuthOptions fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const AuthOptions&) const = default;
};
size_t qHash(const AuthOptions& options, size_t seed = 0) noexcept;

struct DbSettings {
    DbType type = DbType::mysql;
    QString host = QStringLiteral("localhost");
    int port = defaultPort(DbType::mysql);
    QString user = QStringLiteral("root");
    QString password; // kept in the credential store, never in the project file
    QString database;
    /// Refuse to connect unless the connection is encrypted. Off, TLS is still used whenever the
    /// server offers it.
    bool requireTls = false;

    /// true when host, user and database are all non-blank.
    bool isComplete() const;
    DbSettings copy() const { return *this; }

    /// Reads a "db" object (a "password" key from an older file included).
    static DbSettings fromJson(const Json& json);
    /// Writes everything but the password; "requireTls" only when it is on, so that files written
    /// before it existed stay as they were.
    Json toJson() const;
    bool operator==(const DbSettings&) const = default;
};

struct DeployInfo {
    QString app;
    QString url;
    QString releaseId;
    std::optional<Timestamp> deployedAt;

    QString apiUrl() const { return url + QStringLiteral("/api"); }

    static std::optional<DeployInfo> fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const DeployInfo&) const = default;
};

struct GitHubInfo {
    QString owner;
    QString repo;
    QString branch = QStringLiteral("main");
    QString url;
    QString lastCommitSha;
    std::optional<Timestamp> pushedAt;

    QString fullName() const { return owner + QLatin1Char('/') + repo; }

    static std::optional<GitHubInfo> fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const GitHubInfo&) const = default;
};

struct PromptEntry {
    QString op; // "APP-PLAN", "APP-CHANGE", "SCHEMA", "SEED-DATA", "PAGE-CODE", "PAGE-EDIT", "BUILD-FIX"
    QString prompt;
    QString target; // a page id or empty
    Timestamp at;

    static PromptEntry fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const PromptEntry&) const = default;
};

/// Reads a date-time value; none when it is not a text holding an ISO 8601 date-time.
std::optional<Timestamp> readTimestamp(const Json& object, std::string_view key);
Json timestampJson(const std::optional<Timestamp>& value);

} // namespace Velmora
