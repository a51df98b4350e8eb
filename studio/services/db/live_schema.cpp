/*
 * Turns the deploy service's JSON into a LiveSchema. Each entry of the "tables" object becomes a
 * table whose columns are read as texts, and the "foreignKeys" array becomes a set, so repeated
 * keys collapse into one.
 */
#include "services/db/live_schema.h"

namespace Velmora {

namespace {

QStringList textsOf(const Json& value)
{
    QStringList texts;
    if (!value.is_array())
        return texts;
    for (const Json& item : value)
        texts.append(JsonRead::scalarText(item));
    return texts;
}

} // namespace

LiveSchema LiveSchema::fromJson(const Json& json)
{
    LiveSchema schema;
    // A "tables" value that is not an object leaves the map empty.
    if (const Json* tables = JsonRead::find(json, "tables"); tables && tables->is_object()) {
        for (auto it = tables->begin(); it != tables->end(); ++it)
            schema.tables.insert(toQ(it.key()), textsOf(it.value()));
    }
    if (const Json* keys = JsonRead::find(json, "foreignKeys")) {
        for (const QString& key : textsOf(*keys))
            schema.foreignKeys.insert(key);
    }
    return schema;
}

} // namespace Velmora
