/*
 * Builds the plain-text strings the schema view shows: pluralised counts, a proposed-change line
 * counted from the draft's split statements, the notice title and body after a schema change, and
 * a shortened failure report from a script result. Each function only assembles strings, and
 * changeBody and applyFailure cap their output with the two line limits below.
 */
#include "pages/workspace/schema_view_parts.h"

#include "services/db/database_client.h"
#include "services/db/sql_splitter.h"

namespace Velmora::SchemaTexts {

namespace {

constexpr int kChangeLines = 4;
constexpr int kFailureLines = 10;

} // namespace

QString counted(qsizetype count, const QString& word)
{
    // Only a count of exactly 1 drops the "s", so 0 gives "0 statements", 1 gives "1 statement"
    // and 2 gives "2 statements".
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

QString firstLines(const QString& text, int max)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Text with at most max lines comes back unchanged, trailing newline included; longer text
    // keeps its first max lines, rejoined with newlines.
    return lines.size() <= max ? text : lines.mid(0, max).join(QLatin1Char('\n'));
}

QString proposedChange(const QString& draft, DbType kind)
{
    return QStringLiteral("Proposed change: ")
        + counted(splitSqlStatements(draft, kind).size(), QStringLiteral("statement"));
}

QString changeTitle(qsizetype pages)
{
    if (pages > 0)
        return QStringLiteral("The database changed. Update ") + counted(pages, QStringLiteral("page"))
            + QStringLiteral(" to match?");
    return QStringLiteral("The database changed. Add pages for the new tables?");
}

QString changeBody(const QStringList& lines, const QStringList& pageTitles)
{
    // With six change lines, the first four are kept and "… and 2 more" follows them.
    QStringList body = lines.mid(0, kChangeLines);
    if (lines.size() > kChangeLines)
        body << QStringLiteral("… and ") + QString::number(lines.size() - kChangeLines)
                + QStringLiteral(" more");
    if (!pageTitles.isEmpty())
        body << QStringLiteral("Used by: ") + pageTitles.join(QStringLiteral(", "));
    body << QStringLiteral(
        "The API models are already regenerated; the pages keep their old code until they are updated.");
    return body.join(QLatin1Char('\n'));
}

QString applyFailure(const ScriptResult& result)
{
    const StatementResult* failed = result.failure();
    // No failed statement gives an empty string, which is how callers tell that the apply did not
    // fail.
    if (!failed)
        return {};
    // The count and the error come first, so the ten-line cut trims the failing statement's tail
    // before it reaches the error. A missing error text becomes an empty line.
    return firstLines(QStringLiteral("Applied ") + QString::number(result.applied())
            + QStringLiteral(" statement(s), then this failed:\n") + failed->error.value_or(QString())
            + QStringLiteral("\n\n") + failed->statement,
        kFailureLines);
}

} // namespace Velmora::SchemaTexts
