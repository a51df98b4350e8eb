/*
 * Builds the diagram model from the schema's tables. Each table becomes a card with one row per
 * column and a depth taken from its chain of foreign keys. Each foreign key into another existing
 * table becomes a link from the referenced row to the referencing row. Depths are computed before
 * the cards are built, and ErLayout::layOut runs last to set the cards' rects, the links' points
 * and the drawing size. The lookup helpers and crossings then read the finished cards and links.
 */
#include "services/er_diagram/er_diagram.h"

#include "services/er_diagram/er_layout.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace Velmora {

namespace {

QHash<QString, int> indexByName(const QList<TableInfo>& tables)
{
    QHash<QString, int> index;
    for (int i = tables.size() - 1; i >= 0; --i) // a repeated name keeps its first table
        index[tables[i].name] = i;
    return index;
}

/// The tables a table references, other than itself, that exist.
QList<int> referenced(const TableInfo& table, int self, const QHash<QString, int>& index)
{
    QList<int> result;
    for (const ColumnInfo& column : table.columns) {
        if (!column.references)
            continue;
        // A reference to an unknown table gives -1 and is dropped, as is one to the table itself;
        // two keys into the same table add it once.
        const int other = index.value(column.references->table, -1);
        if (other >= 0 && other != self && !result.contains(other))
            result.append(other);
    }
    return result;
}

QString typeWord(const QString& type)
{
    qsizetype end = 0;
    // Stops at the first space or parenthesis, so "VARCHAR(255) NOT NULL" gives "varchar"; a type
    // starting with a space gives an empty word.
    while (end < type.size() && !type[end].isSpace() && type[end] != u'(')
        ++end;
    return type.left(end).toLower();
}

ErRow rowFor(const ColumnInfo& column)
{
    ErRow row;
    row.name = column.name;
    if (column.references)
        row.detail = QStringLiteral("→ ") + column.references->table;
    else
        row.detail = typeWord(column.type) + (column.primaryKey ? QStringLiteral(" PK") : QString());
    // A column that is both primary and foreign key takes the primaryKey role, while its detail
    // still shows the referenced table.
    row.role = column.primaryKey ? ErRow::Role::primaryKey
        : column.references      ? ErRow::Role::foreignKey
                                 : ErRow::Role::plain;
    return row;
}

} // namespace

QList<int> ErDiagram::depths(const QList<TableInfo>& tables)
{
    const QHash<QString, int> index = indexByName(tables);
    QList<QList<int>> refs;
    refs.reserve(tables.size());
    for (int i = 0; i < tables.size(); ++i)
        refs.append(referenced(tables[i], i, index));

    QList<int> depth(tables.size(), -1);
    QList<bool> onPath(tables.size(), false);
    // Depth first in schema order; a table met again on the current path closes a cycle and
    // counts as 0 there. Kept iterative so a long chain of references cannot exhaust the stack.
    struct Frame {
        int table;
        // next indexes the table's reference list; deepest is the greatest depth among references
        // handled so far, -1 while there are none.
        int next = 0;
        int deepest = -1;
    };
    for (int root = 0; root < tables.size(); ++root) {
        if (depth[root] >= 0)
            continue;
        QList<Frame> stack { Frame { root } };
        onPath[root] = true;
        while (!stack.isEmpty()) {
            Frame& frame = stack.last();
            const QList<int>& out = refs[frame.table];
            if (frame.next < out.size()) {
                const int other = out[frame.next++];
                // Cycle example: A references B and B references A. From A, B is pushed; B meets A
                // on the path and counts it as 0, so B gets 1 and A then gets 2.
                if (onPath[other])
                    frame.deepest = std::max(frame.deepest, 0);
                else if (depth[other] >= 0)
                    frame.deepest = std::max(frame.deepest, depth[other]);
                else {
                    onPath[other] = true;
                    stack.append(Frame { other });
                }
                // Returning to the loop at once matters, since append may move the stack's storage
                // and leave frame dangling.
                continue;
            }
            const int done = frame.table;
            depth[done] = frame.deepest < 0 ? 0 : frame.deepest + 1;
            onPath[done] = false;
            stack.removeLast();
            // Hands the finished depth to the parent frame, which may still have references left
            // to visit.
            if (!stack.isEmpty())
                stack.last().deepest = std::max(stack.last().deepest, depth[done]);
        }
    }
    return depth;
}

ErDiagram::ErDiagram(
    const QList<TableInfo>& tables, const QString& accountsTable, const ErLayoutOptions& options)
{
    const QHash<QString, int> index = indexByName(tables);
    const QList<int> depth = depths(tables);
    m_cards.reserve(tables.size());
    for (int i = 0; i < tables.size(); ++i) {
        const TableInfo& table = tables[i];
        ErCard card;
        card.table = table.name;
        card.depth = depth[i];
        // An empty accountsTable marks no card, even one whose table name is empty.
        card.accounts = !accountsTable.isEmpty() && table.name == accountsTable;
        for (const ColumnInfo& column : table.columns)
            card.rows.append(rowFor(column));
        // Only the size is set here; layOut moves the rect. With 3 rows the height is 44 + 3 × 32
        // = 140.
        card.rect = QRectF(0, 0, ErCard::width, ErCard::heightFor(card.rows.size()));
        m_cards.append(card);
    }
    for (int i = 0; i < tables.size(); ++i) {
        const QList<ColumnInfo>& columns = tables[i].columns;
        for (int c = 0; c < columns.size(); ++c) {
            if (!columns[c].references)
                continue;
            const int other = index.value(columns[c].references->table, -1);
            if (other < 0 || other == i)
                continue;
            const QList<ColumnInfo>& target = tables[other].columns;
            // If the referenced column is not found, the link attaches to the target's first row.
            int row = 0;
            for (int r = 0; r < target.size(); ++r) {
                if (target[r].name == columns[c].references->column) {
                    row = r;
                    break;
                }
            }
            // Unlike referenced(), nothing is merged here: every foreign-key column gives its own
            // link, with its points left empty for the layout.
            m_links.append(ErLink { other, row, i, c, {} });
        }
    }
    m_size = ErLayout::layOut(m_cards, m_links, options);
}

int ErDiagram::cardOf(const QString& table) const
{
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].table == table)
            return i;
    return -1;
}

int ErDiagram::cardAt(const QPointF& point) const
{
    // Returns the first card in schema order whose rect holds the point.
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].rect.contains(point))
            return i;
    return -1;
}

QList<int> ErDiagram::linksOf(int card) const
{
    QList<int> result;
    for (int i = 0; i < m_links.size(); ++i)
        if (m_links[i].from == card || m_links[i].to == card)
            result.append(i);
    return result;
}

QList<int> ErDiagram::neighboursOf(int card) const
{
    QList<int> result;
    for (const ErLink& link : m_links) {
        // A link that neither starts nor ends at the card gives -1 and is skipped.
        const int other = link.from == card ? link.to : link.to == card ? link.from : -1;
        if (other >= 0 && !result.contains(other))
            result.append(other);
    }
    std::sort(result.begin(), result.end());
    return result;
}

int ErDiagram::crossings(const QList<ErLink>& links)
{
    struct Segment {
        QPointF a, b;
        int link;
    };
    QList<Segment> horizontal, vertical;
    for (int i = 0; i < links.size(); ++i) {
        const QList<QPointF>& p = links[i].points;
        for (int k = 1; k < p.size(); ++k) {
            const QPointF a = p[k - 1], b = p[k];
            // A run counts as horizontal when both ends share a y. Adding 1 keeps qFuzzyCompare
            // from demanding exact equality at y = 0.
            if (qFuzzyCompare(a.y() + 1, b.y() + 1))
                horizontal.append(
                    { QPointF(std::min(a.x(), b.x()), a.y()), QPointF(std::max(a.x(), b.x()), a.y()), i });
            else
                vertical.append(
                    { QPointF(a.x(), std::min(a.y(), b.y())), QPointF(a.x(), std::max(a.y(), b.y())), i });
        }
    }
    const auto sameSource = [&](int x, int y) {
        return links[x].from == links[y].from && links[x].fromRow == links[y].fromRow;
    };
    int count = 0;
    for (const Segment& h : horizontal)
        for (const Segment& v : vertical)
            if (h.link != v.link && !sameSource(h.link, v.link) && v.a.x() > h.a.x() && v.a.x() < h.b.x()
                && h.a.y() > v.a.y() && h.a.y() < v.b.y())
                ++count;
    return count;
}

} // namespace Velmora
