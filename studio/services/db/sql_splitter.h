#pragma once

#include "models/enums.h"

#include <QString>
#include <QStringList>
#include <QStringView>

/// Splits SQL scripts into statements on text alone, in the dialect of the database kind.
///
/// The scanner knows line comments, block comments ("/* */") and quoted sections; a semicolon
/// anywhere else ends a statement.
/// - MySQL: "--" and "#" start line comments; 'text', "text" and `name` are quoted, with
///   doubled quotes and, outside backticks, backslash escapes.
/// - PostgreSQL: only "--" starts a line comment ("#" is an operator); 'text' and "name" are
///   quoted with doubled quotes, and a backslash escapes only inside E'text'; $$…$$ and
///   $tag$…$tag$ bodies are quoted too; a backtick is an ordinary character.
/// It deliberately knows nothing more: DELIMITER commands and nested block comments are not
/// recognised.
namespace Velmora {

/// The statements of a script in script order, each trimmed and without its semicolon.
/// Comments stay inside the statements that hold code; statements of only comments are dropped.
QStringList splitSqlStatements(const QString& script, DbType kind);
/// The script without its statements whose code begins with DROP TABLE (in any case or spacing,
/// after any comments), each kept statement written back followed by ";" and a newline. A
/// dropped statement takes its comments with it, so a script of only DROP TABLE statements
/// gives an empty text. A script without statements is returned unchanged.
QString withoutDropTables(const QString& script, DbType kind);

namespace Internal {

/// true when the text holds more than comments and white space.
bool _hasCode(QStringView text, DbType kind);
/// The index just after the quoted section that opens at `index`, or the text's length when
/// the section never closes. A character there that opens no section (a "$" that starts no
/// dollar tag, a backtick on PostgreSQL) gives index + 1. `codeFrom` is where the code just
/// before `index` begins (after an earlier quoted section): a PostgreSQL E prefix or a "$"
/// glued to a word is only looked for from there.
qsizetype _skipQuoted(QStringView text, qsizetype index, DbType kind, qsizetype codeFrom = 0);
/// true when the character opens a quoted section in the dialect (a "$" only possibly).
bool _opensQuoted(QChar c, DbType kind);
/// The index of the first "(" outside quoted sections, or -1.
qsizetype _indexOutsideQuotes(QStringView text, DbType kind);
/// true when the text ends inside a line comment, so that anything appended to it would be
/// commented out.
bool endsInLineComment(QStringView text, DbType kind);
/// true when the statement's code, after any comments, begins with the words DROP TABLE.
bool beginsWithDropTable(QStringView statement, DbType kind);

} // namespace Internal

} // namespace Velmora
