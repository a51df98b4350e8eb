#pragma once

#include "models/project_records.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace Velmora {

/// One column's row on a table card.
struct ErRow {
    enum class Role { plain, primaryKey, foreignKey };

    QString name;
    /// Right-hand text: "→ " + the referenced table for a foreign key, else the lower-cased
    /// first word of the type, with " PK" for a primary key.
    QString detail;
    Role role = Role::plain;
};

/// One table's card: where it stands and what it shows.
struct ErCard {
    static constexpr qreal width = 250;
    static constexpr qreal headerHeight = 44;
    static constexpr qreal rowHeight = 32;

    QString table;
    /// 0 for a table that references no other table, else 1 + the deepest table it references.
    int depth = 0;
    /// The layout column the card stands in; -1 for a table without links (packed apart).
    int column = -1;
    /// The sign-in accounts table: its header shows the person-lock icon instead of the count.
    bool accounts = false;
    QRectF rect;
    QList<ErRow> rows;

    /// The number of columns, as the header shows it.
    QString count() const { return QString::number(rows.size()); }
    QRectF headerRect() const { return { rect.topLeft(), QSizeF(width, headerHeight) }; }
    QRectF rowRect(int row) const
    {
        return { rect.left(), rect.top() + headerHeight + row * rowHeight, width, rowHeight };
    }
    static qreal heightFor(qsizetype rows) { return headerHeight + rows * rowHeight; }
};

/// One foreign key drawn: from the referenced table's row to the referencing column's row.
struct ErLink {
    int from = -1; // the referenced table's card
    int fromRow = 0;
    int to = -1; // the referencing table's card
    int toRow = 0;
    /// Orthogonal polyline from the referenced row's edge to the referencing row's edge; the
    /// last point carries the end dot.
    QList<QPointF> points;
};

struct ErLayoutOptions {
    /// Orders each column to cut crossings; off keeps schema order (for comparison).
    bool orderColumns = true;
};

/// The project's tables as an entity-relationship drawing: cards in columns by depth, each
/// column ordered to cut crossings, links routed orthogonally through the gaps between columns.
/// The same tables always give the same drawing.
class ErDiagram {
public:
    static constexpr qreal margin = 48;
    static constexpr qreal endDotRadius = 3.5;

    ErDiagram() = default;
    ErDiagram(
        const QList<TableInfo>& tables, const QString& accountsTable, const ErLayoutOptions& options = {});

    const QList<ErCard>& cards() const { return m_cards; }
    const QList<ErLink>& links() const { return m_links; }
    /// The drawing area, margins included.
    QSizeF size() const { return m_size; }

    /// The card of that table, or -1.
    int cardOf(const QString& table) const;
    /// The card under a point of the drawing, or -1.
    int cardAt(const QPointF& point) const;
    /// The links that start or end at the card.
    QList<int> linksOf(int card) const;
    /// The cards linked to the card.
    QList<int> neighboursOf(int card) const;

    /// The depth of each table, in schema order, by the rule above: references to itself are
    /// ignored, and a reference that closes a cycle counts as depth 0 for that path.
    static QList<int> depths(const QList<TableInfo>& tables);
    /// The number of points where two links' segments cross (links leaving the same row share
    /// their first runs and never count against each other).
    static int crossings(const QList<ErLink>& links);

private:
    QList<ErCard> m_cards;
    QList<ErLink> m_links;
    QSizeF m_size;
};

} // namespace Velmora
