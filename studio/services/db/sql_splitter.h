#pragma once

#include "models/enums.h"

#include <QString>
#include <QStringList>
#include <QStringView>

/// Splits SQL scripts into statements on text alone, for MySQL and PostgreSQL alike.
///
/// The scanner knows line comments ("--" and "#"), block comments ("/* */") and quoted sections
/// ('text', "name", `name`, with backslash escapes outside backticks and doubled quotes). A
/// semicolon anywhere else ends a statement. It deliberately knows nothing more: dollar-quoted
/// PostgreSQL bodies and DELIMITER commands are not recognised, so a semicolon inside them ends a
/// statement too.
namespace Velmora {

/// The statements of a script in script order, each trimmed and without its semicolon.
/// Comments stay inside the statements that hold code; statements of only comments are dropped.
QStringList splitSqlStatements(const QString& script, DbType kind);
/// The script without its statements whose code begins with DROP TABLE (in any case or spacing,
/// after any comments), each kept statement written back followed by ";" and a newline. A
/// script without statements is returned unchanged.
QString withoutDropTables(const QString& script, DbType kind);

namespace Internal {

/// true when the text holds more than comments and white space.
bool _hasCode(QStringView text);
/// The index just after the quoted section that opens at `index` (a ', " or `), or the
/// text's length when the section never closes.
qsizetype _skipQuoted(QStringView text, qsizetype index);
/// The index of the first "(" outside quoted sections, or -1.
qsizetype _indexOutsideQuotes(QStringView text);
/// true when the text ends inside a line comment, so that anything appended to it would be
/// commented out.
bool endsInLineComment(QStringView text);

} // namespace Internal

} // namespace Velmora
