/*
 * Reads and writes the in-memory code files, and finds an app-wide change's schema step to tell
 * whether that step's SQL was requested, not yet applied and is still ticked.
 */
#include "models/working_records.h"

namespace Velmora {

CodeFile CodeFile::fromJson(const Json& json)
{
    // A missing key gives an empty string rather than a failure, so an object without "path" or
    // "content" still becomes a file.
    const Json* path = JsonRead::find(json, "path");
    const Json* content = JsonRead::find(json, "content");
    return { path ? JsonRead::scalarText(*path) : QString(),
        content ? JsonRead::scalarText(*content) : QString() };
}

QList<CodeFile> CodeFile::listFrom(const Json& list)
{
    QList<CodeFile> files;
    if (!list.is_array())
        return files;
    for (const Json& element : list) {
        if (element.is_object())
            files.append(fromJson(element));
    }
    return files;
}

Json CodeFile::toJson() const
{
    return JsonObject().add("path", path).add("content", content).take();
}

const AppChangeStep* AppChange::schemaStep() const
{
    for (const AppChangeStep& step : steps) {
        if (step.kind == AppChangeKind::schema)
            return &step;
    }
    return nullptr;
}

bool AppChange::waitingForSchema() const
{
    const AppChangeStep* step = schemaStep();
    // Also false when the change has no schema step at all.
    return schemaAsked && !schemaApplied && step && step->ticked;
}

} // namespace Velmora
