/*
 * Reads each AI answer's data object into its result struct and writes an AiCallRecord as a JSON
 * object. Small helpers turn a key or list into text forms, page specs, code files or enum values,
 * and each fromData composes them. List entries that are not objects are skipped. Entries lacking
 * their identifying fields, such as a suggestion's title and instruction or an edit's id and
 * instruction, are dropped.
 */
#include "services/ai/ai_records.h"

namespace Velmora {

namespace {

/// The text form of a key's value (numbers and booleans written out, null empty), or the
/// fallback when the key is missing.
QString textForm(const Json& object, std::string_view key, const QString& fallback = {})
{
    const Json* value = JsonRead::find(object, key);
    return value ? JsonRead::scalarText(*value) : fallback;
}

/// The text form of every entry of a list, empty ones included.
QStringList textForms(const Json* list)
{
    QStringList texts;
    // A missing or non-array list gives an empty list instead of failing.
    if (!list || !list->is_array())
        return texts;
    for (const Json& entry : *list)
        texts.append(JsonRead::scalarText(entry));
    return texts;
}

QList<PageSpec> pagesFrom(const Json* list)
{
    QList<PageSpec> pages;
    if (!list || !list->is_array())
        return pages;
    for (const Json& entry : *list) {
        // Non-object entries are skipped; each object goes to PageSpec::fromJson.
        if (entry.is_object())
            pages.append(PageSpec::fromJson(entry));
    }
    return pages;
}

QList<CodeFile> filesFrom(const Json& data)
{
    const Json* list = JsonRead::find(data, "files");
    // A missing files key gives an empty list. Any other shape is left to CodeFile::listFrom.
    return list ? CodeFile::listFrom(*list) : QList<CodeFile>();
}

template<typename E> std::optional<E> enumFrom(const Json& data, std::string_view key)
{
    const std::optional<QString> name = JsonRead::optionalText(data, key);
    // A missing key gives none, and so does a name tryParseEnum returns no value for.
    return name ? tryParseEnum<E>(*name) : std::nullopt;
}

} // namespace

// The text is kept twice: as std::string in the runtime_error base for what(), and as QString for
// message().
AiException::AiException(const QString& message, bool unauthorized)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_unauthorized(unauthorized)
{ }

Json AiCallRecord::toJson() const
{
    Json json = Json::object();
    json["at"] = toStd(at.toIsoLocal());
    json["op"] = toStd(op);
    // Optional fields (target, requestId, model, promptVersion, error and nonzero cache counts)
    // are written only when set. Prompt and completion counts are always written, even as 0.
    if (!target.isEmpty())
        json["target"] = toStd(target);
    json["ok"] = ok;
    json["status"] = status;
    json["durationMs"] = durationMs;
    json["attempts"] = attempts;
    if (!requestId.isEmpty())
        json["requestId"] = toStd(requestId);
    if (!model.isEmpty())
        json["model"] = toStd(model);
    // Tests presence, not value, so a promptVersion of 0 is still written.
    if (promptVersion)
        json["promptVersion"] = *promptVersion;
    json["promptTokens"] = promptTokens;
    json["completionTokens"] = completionTokens;
    if (cacheReadTokens > 0)
        json["cacheReadTokens"] = cacheReadTokens;
    if (cacheWriteTokens > 0)
        json["cacheWriteTokens"] = cacheWriteTokens;
    if (!error.isEmpty())
        json["error"] = toStd(error);
    return json;
}

QString PageSuggestion::kindLabel() const
{
    return isModernize() ? QStringLiteral("Modernize") : QStringLiteral("New feature");
}

QString PageSuggestion::areaLabel() const
{
    if (area == QLatin1String("api"))
        return QStringLiteral("API");
    if (area == QLatin1String("ui"))
        return QStringLiteral("UI");
    // Any other area, the default "both" or an unknown value alike, reads as API + UI.
    return QStringLiteral("API + UI");
}

QList<PageSuggestion> PageSuggestion::listFrom(const Json& value)
{
    QList<PageSuggestion> suggestions;
    if (!value.is_array())
        return suggestions;
    for (const Json& entry : value) {
        if (!entry.is_object())
            continue;
        PageSuggestion suggestion;
        suggestion.title = textForm(entry, "title");
        // A missing key keeps the struct defaults, "feature" and "both".
        suggestion.kind = textForm(entry, "kind", suggestion.kind);
        suggestion.area = textForm(entry, "area", suggestion.area);
        suggestion.detail = textForm(entry, "detail");
        suggestion.instruction = textForm(entry, "instruction");
        // A title or instruction that is present but null reads as empty text and drops the entry
        // as well.
        if (!suggestion.title.isEmpty() && !suggestion.instruction.isEmpty())
            suggestions.append(std::move(suggestion));
    }
    return suggestions;
}

PlanResult PlanResult::fromData(const Json& data, const QString& projectName)
{
    PlanResult plan;
    plan.appName = JsonRead::text(data, "appName", projectName);
    plan.seedColor = JsonRead::text(data, "seedColor");
    plan.navLayout = enumFrom<NavLayout>(data, "navLayout");
    plan.uiStyle = enumFrom<UiStyle>(data, "uiStyle");
    plan.roles = JsonRead::textList(data, "roles");
    // Trimmed, so a whitespace-only answer leaves signIn empty.
    plan.signIn = JsonRead::text(data, "signIn").trimmed();
    plan.signInLayout = enumFrom<SignInLayout>(data, "signInLayout");
    plan.pages = pagesFrom(JsonRead::find(data, "pages"));
    return plan;
}

AppChangeResult AppChangeResult::fromData(const Json& data)
{
    AppChangeResult change;
    change.summary = JsonRead::text(data, "summary");
    // Trimmed, so whitespace-only SQL leaves schema empty.
    change.schema = JsonRead::text(data, "schema").trimmed();
    change.addPages = pagesFrom(JsonRead::find(data, "addPages"));
    if (const Json* edits = JsonRead::find(data, "editPages"); edits && edits->is_array()) {
        for (const Json& entry : *edits) {
            if (!entry.is_object())
                continue;
            // Brace order follows AppChangeEdit: id, instruction, purpose. Purpose may be empty,
            // but an edit without id or instruction is dropped.
            AppChangeEdit edit { textForm(entry, "id"), textForm(entry, "instruction"),
                textForm(entry, "purpose") };
            if (!edit.id.isEmpty() && !edit.instruction.isEmpty())
                change.editPages.append(std::move(edit));
        }
    }
    return change;
}

SchemaResult SchemaResult::fromData(const Json& data)
{
    SchemaResult schema;
    schema.summary = JsonRead::text(data, "summary");
    schema.sql = JsonRead::text(data, "sql");
    // auth stays none only when the key is absent. Any present value is handed to
    // AuthInfo::fromJson.
    if (const Json* auth = JsonRead::find(data, "auth"))
        schema.auth = AuthInfo::fromJson(*auth);
    return schema;
}

PageEditResult PageEditResult::fromData(const Json& data)
{
    // Brace order follows PageEditResult: summary, files, deletedFiles. Empty entries in
    // deletedFiles are kept, as textForms keeps them.
    return { JsonRead::text(data, "summary"), filesFrom(data),
        textForms(JsonRead::find(data, "deletedFiles")) };
}

PageSuggestResult PageSuggestResult::fromData(const Json& data)
{
    const Json* list = JsonRead::find(data, "suggestions");
    // A missing suggestions key gives no suggestions.
    return { list ? PageSuggestion::listFrom(*list) : QList<PageSuggestion>(),
        JsonRead::text(data, "summary") };
}

PageCodeResult PageCodeResult::fromData(const Json& data)
{
    return { filesFrom(data), JsonRead::text(data, "notes") };
}

SeedTable SeedTable::fromJson(const Json& json)
{
    SeedTable table;
    table.table = textForm(json, "table");
    table.columns = textForms(JsonRead::find(json, "columns"));
    if (const Json* rows = JsonRead::find(json, "rows"); rows && rows->is_array()) {
        for (const Json& row : *rows) {
            // Non-array rows are skipped, and row length is not checked against columns. Cells
            // keep their position: null becomes none (SQL NULL) and any other scalar its text,
            // e.g. [1, null, "a"] gives "1", none, "a".
            if (!row.is_array())
                continue;
            QList<std::optional<QString>> cells;
            for (const Json& cell : row)
                cells.append(
                    cell.is_null() ? std::nullopt : std::optional<QString>(JsonRead::scalarText(cell)));
            table.rows.append(std::move(cells));
        }
    }
    return table;
}

SeedResult SeedResult::fromData(const Json& data)
{
    SeedResult seed;
    seed.summary = JsonRead::text(data, "summary");
    if (const Json* tables = JsonRead::find(data, "tables"); tables && tables->is_array()) {
        for (const Json& entry : *tables) {
            if (entry.is_object())
                seed.tables.append(SeedTable::fromJson(entry));
        }
    }
    return seed;
}

BuildFixResult BuildFixResult::fromData(const Json& data)
{
    BuildFixResult fix;
    fix.explanation = JsonRead::text(data, "explanation");
    fix.files = filesFrom(data);
    // A present null leaves unfixable as none. Any other value becomes its text, so even an empty
    // string sets unfixable.
    if (const Json* unfixable = JsonRead::find(data, "unfixable"); unfixable && !unfixable->is_null())
        fix.unfixable = JsonRead::scalarText(*unfixable);
    return fix;
}

} // namespace Velmora
