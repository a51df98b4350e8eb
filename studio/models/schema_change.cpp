/*
 * Compares two lists of table descriptions and produces one readable line for each new, changed or
 * dropped table, plus the ids of generated pages that use any table that was touched. between does
 * the comparison, calling tableLine for tables present on both sides. instruction wraps the lines
 * into a request to update the pages. hasNewTables recognises new tables only by the "new table "
 * prefix that between writes, so the two must keep the same wording.
 */
#include "models/schema_change.h"

#include <QSet>

namespace Velmora {

namespace {
// Exact, case-sensitive name match; the first table with that name wins.
const TableInfo* findTable(const QList<TableInfo>& tables, const QString& name)
{
    for (const TableInfo& table : tables) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

// Reports added columns with their type, removed columns by name, and columns whose type or
// nullability changed. Other column differences are not reported. An empty result means the table
// is unchanged.
QString tableLine(const TableInfo& before, const TableInfo& after)
{
    QStringList added;
    QStringList removed;
    QStringList changed;
    // For example, with before "id INT, name TEXT" and after "id BIGINT not null, name TEXT, email
    // TEXT", the line reads "users: added email TEXT; id is now BIGINT NOT NULL".
    for (const ColumnInfo& column : after.columns) {
        const ColumnInfo* old = before.column(column.name);
        if (!old)
            added << column.name + QLatin1Char(' ') + column.type;
        else if (old->type != column.type || old->nullable != column.nullable)
            changed << column.name + QStringLiteral(" is now ") + column.type
                    + (column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    }
    for (const ColumnInfo& column : before.columns) {
        if (!after.column(column.name))
            removed << column.name;
    }
    QStringList parts;
    if (!added.isEmpty())
        parts << QStringLiteral("added ") + added.join(QStringLiteral(", "));
    if (!removed.isEmpty())
        parts << QStringLiteral("removed ") + removed.join(QStringLiteral(", "));
    // Each changed column is its own part, coming after the added and removed groups.
    parts << changed;
    return parts.isEmpty() ? QString() : after.name + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
}
} // namespace

bool SchemaChange::hasNewTables() const
{
    for (const QString& line : lines) {
        // Relies on the prefix that between gives to lines for new tables.
        if (line.startsWith(QLatin1String("new table ")))
            return true;
    }
    return false;
}

QString SchemaChange::instruction() const
{
    QStringList items;
    for (const QString& line : lines)
        items << QStringLiteral("- ") + line;
    return QStringLiteral("The database was just changed:\n") + items.join(QLatin1Char('\n'))
        + QStringLiteral(
            "\n\nUpdate the pages that use these tables: show and edit the new columns where they fit, "
            "follow changed types, and stop using removed columns or tables. Add a page for a new table "
            "only when the app needs one. The database needs no further change.");
}

std::optional<SchemaChange> SchemaChange::between(
    const QList<TableInfo>& before, const QList<TableInfo>& after, const QList<const PageSpec*>& pages)
{
    SchemaChange change;
    QSet<QString> touched;
    // New and changed tables are listed in the order of after, and dropped tables follow in the
    // order of before.
    for (const TableInfo& table : after) {
        const TableInfo* old = findTable(before, table.name);
        if (!old) {
            QStringList names;
            for (const ColumnInfo& column : table.columns)
                names << column.name;
            change.lines << QStringLiteral("new table ") + table.name + QStringLiteral(" (")
                    + names.join(QStringLiteral(", ")) + QLatin1Char(')');
            touched.insert(table.name);
        } else if (const QString line = tableLine(*old, table); !line.isEmpty()) {
            change.lines << line;
            touched.insert(table.name);
        }
    }
    for (const TableInfo& table : before) {
        if (!findTable(after, table.name)) {
            change.lines << QStringLiteral("table ") + table.name + QStringLiteral(" was dropped");
            touched.insert(table.name);
        }
    }
    // With no differences there is nothing to report, and no pages are scanned.
    if (change.lines.isEmpty())
        return std::nullopt;
    for (const PageSpec* page : pages) {
        // Only pages already generated are listed. The break adds each page once, even when
        // several of its tables changed.
        if (page->status != PageStatus::generated)
            continue;
        for (const QString& table : page->tables) {
            if (touched.contains(table)) {
                change.pages << page->id;
                break;
            }
        }
    }
    return change;
}

} // namespace Velmora
