#pragma once

#include "models/enums.h"

#include <QString>

/// Lays out SQL scripts for reading, on text alone: one statement per block, and the column
/// list of a single-line CREATE TABLE broken into one column per line.
namespace Velmora {

/// The laid-out script: every statement followed by ";" and a newline, an empty line before
/// each multi-line or CREATE TABLE statement but the first. Statements that already span
/// several lines are kept as they are. A script without statements is returned unchanged.
QString formatSqlScript(const QString& script, DbType kind);

namespace Internal {

/// A single-line CREATE [TEMPORARY] TABLE with its column list broken into lines; any other
/// statement, or one whose column list never closes, unchanged.
QString _formatCreateTable(const QString& statement, DbType kind);

} // namespace Internal

} // namespace Velmora
