/*
 * Lays SQL scripts out for reading, relying on the splitter's statements, which are trimmed, lack
 * their semicolons and come in script order. Single-line CREATE TABLE statements are rebuilt with
 * one column per line. Paren and comma scanning skips quoted sections through the splitter's
 * dialect helpers, so quoted commas and parentheses stay put.
 */
#include "services/db/sql_formatter.h"

#include "services/db/sql_splitter.h"

#include <QRegularExpression>
#include <QStringList>

namespace Velmora {

namespace {

bool beginsLikeCreateTable(const QString& text)
{
    // Anchored at the start, which works because the splitter trims each statement; a statement
    // that opens with a comment does not match.
    static const QRegularExpression pattern(
        QStringLiteral("^CREATE\\s+(?:TEMPORARY\\s+)?TABLE\\b"), QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

} // namespace

QString formatSqlScript(const QString& script, DbType kind)
{
    const QStringList statements = splitSqlStatements(script, kind);
    if (statements.isEmpty())
        return script;

    QString out;
    // The extra eighth leaves room for the added newlines and indentation.
    out.reserve(script.size() + script.size() / 8);
    bool first = true;
    for (const QString& statement : statements) {
        const QString text = statement.contains(QLatin1Char('\n'))
            ? statement
            : Internal::_formatCreateTable(statement, kind);
        // Every multi-line or CREATE TABLE statement except the first gets one blank line before
        // it.
        if (!first && (text.contains(QLatin1Char('\n')) || beginsLikeCreateTable(text)))
            out += QLatin1Char('\n');
        first = false;
        out += text;
        // A statement that ends in a line comment would swallow its own semicolon.
        if (Internal::endsInLineComment(text, kind))
            out += QLatin1Char('\n');
        out += QLatin1String(";\n");
    }
    return out;
}

namespace Internal {

QString _formatCreateTable(const QString& statement, DbType kind)
{
    if (!beginsLikeCreateTable(statement))
        return statement;
    const qsizetype open = _indexOutsideQuotes(statement, kind);
    // No "(" outside quotes, as in CREATE TABLE t AS SELECT 1, leaves the statement as it was.
    if (open < 0)
        return statement;

    QStringList items;
    qsizetype itemStart = open + 1;
    qsizetype close = -1;
    // Depth keeps commas inside nested parentheses in one item: "(a DECIMAL(10,2), b INT)" gives
    // "a DECIMAL(10,2)" and " b INT".
    int depth = 0;
    qsizetype i = open + 1;
    qsizetype codeFrom = i;
    while (i < statement.size() && close < 0) {
        const QChar c = statement.at(i);
        if (_opensQuoted(c, kind)) {
            const qsizetype end = _skipQuoted(statement, i, kind, codeFrom);
            // The start of the following code moves only when a section was really skipped, so the
            // E-prefix and dollar-tag checks look no further back.
            if (end > i + 1)
                codeFrom = end;
            i = end;
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (depth > 0) {
                --depth;
            } else {
                items.append(statement.mid(itemStart, i - itemStart));
                close = i;
            }
        } else if (c == QLatin1Char(',') && depth == 0) {
            items.append(statement.mid(itemStart, i - itemStart));
            itemStart = i + 1;
        }
        ++i;
    }
    if (close < 0)
        return statement;

    QStringList lines;
    for (const QString& item : std::as_const(items)) {
        const QString trimmed = item.trimmed();
        // Blank items, such as the one after a trailing comma, are left out.
        if (!trimmed.isEmpty())
            lines.append(QLatin1String("  ") + trimmed);
    }
    QString out = statement.left(open);
    // Trailing spaces before "(" go, so exactly one space precedes " (".
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    out += QLatin1String(" (\n") + lines.join(QLatin1String(",\n")) + QLatin1String("\n)");
    // Table options after the ")", such as ENGINE=InnoDB, follow the ")" after one space.
    const QString tail = statement.mid(close + 1).trimmed();
    if (!tail.isEmpty())
        out += QLatin1Char(' ') + tail;
    return out;
}

} // namespace Internal

} // namespace Velmora
