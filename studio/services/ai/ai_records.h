#pragma once

#include "core/json.h"
#include "core/timestamp.h"
#include "models/project_records.h"
#include "models/working_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

/// What the AI endpoints answer, read leniently from an answer's `data` object (a missing list
/// is empty, an entry of the wrong kind is skipped, a missing text is empty), and the record of
/// one call.
namespace Velmora {

/// An AI call that failed. `message` is the sentence to show; `unauthorized` is set only when
/// the service answered HTTP 401 (the session is no longer valid).
class AiException : public std::runtime_error {
public:
    explicit AiException(const QString& message, bool unauthorized = false);

    QString message() const { return m_message; }
    bool unauthorized() const { return m_unauthorized; }

private:
    QString m_message;
    bool m_unauthorized;
};

/// One AI call, as the project's AI call log keeps it.
struct AiCallRecord {
    Timestamp at; // when the call started, before the first attempt
    QString op; // the target, e.g. "page-code"
    QString target; // the page id for page-edit, page-suggest and page-code; else empty
    qint64 durationMs = 0; // from the start to the record, retries and waits included
    int attempts = 1;
    int status = 0; // of the last answer; 0 when none came
    bool ok = false;
    QString requestId;
    QString model;
    std::optional<qint64> promptVersion;
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 cacheReadTokens = 0;
    qint64 cacheWriteTokens = 0;
    QString error; // the failure's message; empty on success

    /// The log line's object: keys in a fixed order, empty and zero extras left out.
    Json toJson() const;
    bool operator==(const AiCallRecord&) const = default;
};

/// One improvement idea for a page.
struct PageSuggestion {
    /// Tells this card from an equal one: the assistant stamps each suggestion it keeps.
    quint64 serial = 0;
    QString title;
    QString kind = QStringLiteral("feature"); // "feature" or "modernize"
    QString area = QStringLiteral("both"); // "api", "ui" or "both"
    QString detail;
    QString instruction;

    bool isModernize() const { return kind == QLatin1String("modernize"); }
    /// "Modernize" or "New feature".
    QString kindLabel() const;
    /// "API", "UI" or "API + UI".
    QString areaLabel() const;

    /// The objects of a list; entries without a title or an instruction are dropped.
    static QList<PageSuggestion> listFrom(const Json& value);
    bool operator==(const PageSuggestion&) const = default;
};

struct PlanResult {
    QString appName;
    QString seedColor;
    std::optional<NavLayout> navLayout;
    std::optional<UiStyle> uiStyle;
    QStringList roles;
    QString signIn; // the sign-in page's purpose; empty when the app has none
    std::optional<SignInLayout> signInLayout;
    QList<PageSpec> pages;

    /// `projectName` stands in for a missing `appName`.
    static PlanResult fromData(const Json& data, const QString& projectName);
};

/// An existing page that an app-wide change edits.
struct AppChangeEdit {
    QString id;
    QString instruction;
    QString purpose;
    bool operator==(const AppChangeEdit&) const = default;
};

struct AppChangeResult {
    QString summary;
    QString schema; // SQL for a schema step; empty when none
    QList<PageSpec> addPages;
    QList<AppChangeEdit> editPages;

    static AppChangeResult fromData(const Json& data);
};

struct SchemaResult {
    QString summary;
    QString sql;
    std::optional<AuthInfo> auth;

    static SchemaResult fromData(const Json& data);
};

struct PageEditResult {
    QString summary;
    QList<CodeFile> files;
    QStringList deletedFiles;

    static PageEditResult fromData(const Json& data);
};

struct PageSuggestResult {
    QList<PageSuggestion> suggestions;
    QString summary;

    static PageSuggestResult fromData(const Json& data);
};

struct PageCodeResult {
    QList<CodeFile> files;
    QString notes;

    static PageCodeResult fromData(const Json& data);
};

/// Sample rows for one table; a cell is text, or none for SQL NULL.
struct SeedTable {
    QString table;
    QStringList columns;
    QList<QList<std::optional<QString>>> rows;

    static SeedTable fromJson(const Json& json);
    bool operator==(const SeedTable&) const = default;
};

struct SeedResult {
    QString summary;
    QList<SeedTable> tables;

    static SeedResult fromData(const Json& data);
};

struct BuildFixResult {
    QString explanation;
    QList<CodeFile> files;
    std::optional<QString> unfixable;

    static BuildFixResult fromData(const Json& data);
};

} // namespace Velmora
