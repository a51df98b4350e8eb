#pragma once

#include "models/enums.h"

#include <QString>
#include <QStringList>

namespace Velmora {

struct ScriptResult;
struct SchemaChange;

/// The texts of the schema view's panels, built from the workspace's state.
namespace SchemaTexts {

/// "n table" + "s" unless n is 1 (any word).
QString counted(qsizetype count, const QString& word);
/// The first `max` lines of the text.
QString firstLines(const QString& text, int max);
/// "Proposed change: n statement(s)" for the statements the draft holds (comment-only ones not
/// counted).
QString proposedChange(const QString& draft, DbType kind);
/// The notice's title after an apply changed the schema, with the number of pages it affects.
QString changeTitle(qsizetype pages);
/// The notice's body: at most four change lines, the pages that use the tables, and what is
/// already done.
QString changeBody(const QStringList& lines, const QStringList& pageTitles);
/// What the failed apply did and where it stopped, at most ten lines; empty when it did not fail.
QString applyFailure(const ScriptResult& result);

} // namespace SchemaTexts

} // namespace Velmora
