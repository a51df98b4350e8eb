#pragma once

#include "models/working_records.h"
#include "services/ai/ai_records.h"

#include <QList>
#include <QString>

#include <functional>

// What of an AI answer's files is worth a review. Both read the disk: call them off the UI thread.
namespace Velmora {

/// A project file's text as the AI's paths reach it: empty when it is missing or a link.
QString readProjectText(const QString& folder, const QString& path);

/// The answer's files that `owns` accepts, each once, that differ from the file on disk, as
/// changes from the disk's text. A file that changed since it was sent is marked stale and left
/// unticked, so it is not taken unless the user looks at it again.
QList<FileChange> proposedChanges(const QString& folder, const QList<CodeFile>& sent,
    const QList<CodeFile>& answer, const std::function<bool(const QString& path)>& owns);

} // namespace Velmora
