// The ER diagram as data: depths and their cycles, what the cards show, and on schemas from two
// to six hundred tables the drawing's properties: no cards overlapping, no link through a card,
// links orthogonal and ending on their rows, parallel runs apart, no more crossings than
// schema order, a window-like shape, and the same drawing each time.

#include "er_schemas.h"
#include "services/er_diagram/er_diagram.h"

#include <QLineF>
#include <QSet>
#include <QTest>

using namespace Velmora;
using namespace Velmora::ErSchemas;

namespace {

// Alias for table, used by the data rows below.
TableInfo named(const QString& name, const QList<ColumnInfo>& columns)
{
    return table(name, columns);
}

// Formats a link for failure messages as the referenced table, an arrow, the referencing table and
// its points, e.g. users -> notes: (x,y) (x,y).
QString describe(const ErLink& link, const ErDiagram& diagram)
{
    QStringList points;
    for (const QPointF& p : link.points)
        points.append(QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y()));
    return diagram.cards()[link.from].table + QStringLiteral(" -> ") + diagram.cards()[link.to].table
        + QStringLiteral(": ") + points.join(u' ');
}

} // namespace

class TestErDiagram : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a schema and each table's expected depth in schema order: 0 without
    // references, otherwise one more than the deepest table referenced, so c, which references a
    // (0) and b (1), gets 2.
    void depths_data()
    {
        QTest::addColumn<QList<TableInfo>>("tables");
        QTest::addColumn<QList<int>>("expected");
        const auto a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
        QTest::newRow("chain") << QList<TableInfo> { named(c, { key(), ref(QStringLiteral("b_id"), b) }),
            named(b, { key(), ref(QStringLiteral("a_id"), a) }), named(a, { key() }) }
                               << QList<int> { 2, 1, 0 };
        QTest::newRow("deepest reference counts")
            << QList<TableInfo> { named(a, { key() }), named(b, { key(), ref(QStringLiteral("a_id"), a) }),
                   named(c, { key(), ref(QStringLiteral("a_id"), a), ref(QStringLiteral("b_id"), b) }) }
            << QList<int> { 0, 1, 2 };
        // For a pair that references each other the earlier table ends up deeper, a at 2 and b at
        // 1; the three-table cycle gives 3, 2, 1.
        QTest::newRow("each other, in schema order")
            << QList<TableInfo> { named(a, { key(), ref(QStringLiteral("b_id"), b) }),
                   named(b, { key(), ref(QStringLiteral("a_id"), a) }) }
            << QList<int> { 2, 1 };
        QTest::newRow("cycle of three")
            << QList<TableInfo> { named(a, { key(), ref(QStringLiteral("b_id"), b) }),
                   named(b, { key(), ref(QStringLiteral("c_id"), c) }),
                   named(c, { key(), ref(QStringLiteral("a_id"), a) }) }
            << QList<int> { 3, 2, 1 };
        // References to the table itself and to a table not in the list add no depth.
        QTest::newRow("itself and a missing table") << QList<TableInfo> { named(a,
            { key(), ref(QStringLiteral("parent_id"), a),
                ref(QStringLiteral("x_id"), QStringLiteral("gone")) }) }
                                                    << QList<int> { 0 };
    }
    void depths()
    {
        QFETCH(QList<TableInfo>, tables);
        QFETCH(QList<int>, expected);
        // The static function and the cards built by the constructor must agree.
        QCOMPARE(ErDiagram::depths(tables), expected);
        const ErDiagram diagram(tables, {});
        for (int i = 0; i < tables.size(); ++i)
            QCOMPARE(diagram.cards()[i].depth, expected[i]);
    }

    void cardsShowColumnsKeysAndReferences()
    {
        QList<TableInfo> tables = shop();
        // An unsigned bigint key shows only its first word, lowercased, followed by PK.
        tables[4].columns[0].type = QStringLiteral("bigint unsigned"); // orders.id
        // The second argument names the accounts table, which only the users card marks.
        const ErDiagram diagram(tables, QStringLiteral("users"));
        const ErCard& users = diagram.cards()[0];
        QVERIFY(users.accounts);
        const ErCard& orders = diagram.cards()[diagram.cardOf(QStringLiteral("orders"))];
        QVERIFY(!orders.accounts);
        QCOMPARE(orders.count(), QStringLiteral("4"));
        // Four columns give 44 plus 4 times 32, which is 172, while the width stays 250.
        QCOMPARE(orders.rect.height(), 44 + 4 * 32);
        QCOMPARE(orders.rect.width(), 250);
        QCOMPARE(orders.rows[0].detail, QStringLiteral("bigint PK"));
        QCOMPARE(orders.rows[0].role, ErRow::Role::primaryKey);
        QCOMPARE(orders.rows[1].name, QStringLiteral("customer_id"));
        // A foreign key row shows an arrow and the referenced table; sized types lose their size
        // and case, so VARCHAR(255) reads varchar and DECIMAL(10,2) reads decimal.
        QCOMPARE(orders.rows[1].detail, QStringLiteral("→ customers"));
        QCOMPARE(orders.rows[1].role, ErRow::Role::foreignKey);
        QCOMPARE(orders.rows[2].detail, QStringLiteral("varchar"));
        QCOMPARE(orders.rows[2].role, ErRow::Role::plain);
        const ErCard& products = diagram.cards()[diagram.cardOf(QStringLiteral("products"))];
        QCOMPARE(products.rows[3].detail, QStringLiteral("decimal"));

        // categories.parent_id references its own table: a foreign key row, but no link.
        const int categories = diagram.cardOf(QStringLiteral("categories"));
        QCOMPARE(diagram.cards()[categories].rows[2].detail, QStringLiteral("→ categories"));
        for (const ErLink& link : diagram.links())
            QVERIFY(link.from != link.to);
        QCOMPARE(diagram.links().size(), 11); // 12 references less the one to itself

        // A link starts at the referenced column's row, the first row when that column is missing.
        QList<TableInfo> missing = twoTables();
        // notes.user_id now points at users.uuid, which does not exist, so its link leaves row 0;
        // editor points at users.email on row 1 and arrives at notes' fifth column, row 4.
        missing[1].columns[1].references->column = QStringLiteral("uuid");
        missing[1].columns.append(
            ref(QStringLiteral("editor"), QStringLiteral("users"), QStringLiteral("email")));
        const ErDiagram other(missing, {});
        QCOMPARE(other.links().size(), 2);
        QCOMPARE(other.links()[0].fromRow, 0);
        QCOMPARE(other.links()[1].fromRow, 1);
        QCOMPARE(other.links()[1].toRow, 4);
    }

    void tablesReferencingEachOther()
    {
        const QList<TableInfo> tables { named(QStringLiteral("a"),
                                            { key(), ref(QStringLiteral("b_id"), QStringLiteral("b")) }),
            named(QStringLiteral("b"), { key(), ref(QStringLiteral("a_id"), QStringLiteral("a")) }) };
        // a gets depth 2 and b gets depth 1, as in the depths data, so b's card comes first from
        // the left.
        const ErDiagram diagram(tables, {});
        const ErCard &a = diagram.cards()[0], &b = diagram.cards()[1];
        QVERIFY(b.rect.right() < a.rect.left()); // b's lane before a's; the empty lane 0 takes no room
        QCOMPARE(diagram.links().size(), 2);
        for (const ErLink& link : diagram.links()) {
            // Each link leaves the referenced card on the side facing the other card.
            const ErCard& from = diagram.cards()[link.from];
            const ErCard& to = diagram.cards()[link.to];
            // If from lies to the left, the link starts on its right edge and ends on the left
            // edge of to, and the other way round otherwise.
            QCOMPARE(link.points.first().x(),
                from.rect.left() < to.rect.left() ? from.rect.right() : from.rect.left());
            QCOMPARE(
                link.points.last().x(), from.rect.left() < to.rect.left() ? to.rect.left() : to.rect.right());
        }
    }

    void emptyAndLoose()
    {
        const ErDiagram empty({}, {});
        QVERIFY(empty.cards().isEmpty());
        // An empty schema still yields the fixed size checked here, not zero.
        QCOMPARE(empty.size(), QSizeF(96, 96));

        // Tables without links only: a grid, nothing in columns.
        QList<TableInfo> loose;
        for (int i = 0; i < 9; ++i)
            loose.append(named(QStringLiteral("t%1").arg(i),
                { key(), plain(QStringLiteral("name"), QStringLiteral("TEXT")) }));
        const ErDiagram grid(loose, {});
        QSet<qreal> xs, ys;
        for (const ErCard& card : grid.cards()) {
            // A column of -1 marks a card placed outside the depth columns.
            QCOMPARE(card.column, -1);
            xs.insert(card.rect.left());
            ys.insert(card.rect.top());
        }
        // More than one distinct left edge and top edge shows that the nine cards form rows and
        // columns, not a single line.
        QVERIFY(xs.size() > 1 && ys.size() > 1);
    }

    void drawingProperties_data()
    {
        // Schemas range from 2 to 300 tables, with two different seeds at 60 tables.
        QTest::addColumn<QList<TableInfo>>("tables");
        QTest::newRow("2 tables") << twoTables();
        QTest::newRow("12 tables") << shop();
        QTest::newRow("60 tables") << generated(60, 8, 80);
        QTest::newRow("60 tables, another seed") << generated(60, 6, 70, 3);
        QTest::newRow("300 tables") << generated(300, 15, 450);
    }
    void drawingProperties()
    {
        QFETCH(QList<TableInfo>, tables);
        const ErDiagram diagram(tables, QStringLiteral("users"));
        const QList<ErCard>& cards = diagram.cards();
        QCOMPARE(cards.size(), tables.size());
        // Every card and every link point must fall inside the diagram's reported size, measured
        // from the origin.
        const QRectF area(QPointF(0, 0), diagram.size());

        for (int i = 0; i < cards.size(); ++i) {
            QVERIFY2(area.contains(cards[i].rect), qPrintable(cards[i].table));
            for (int j = i + 1; j < cards.size(); ++j)
                QVERIFY2(!cards[i].rect.adjusted(-10, -10, 10, 10).intersects(cards[j].rect),
                    qPrintable(cards[i].table + QStringLiteral(" overlaps ") + cards[j].table));
        }

        for (const ErLink& link : diagram.links()) {
            const QString what = describe(link, diagram);
            QVERIFY2(link.points.size() >= 2, qPrintable(what));
            // Ends on the centre of each row, on a card's side.
            const ErCard& from = cards[link.from];
            const ErCard& to = cards[link.to];
            // The ends sit at the vertical centre of the referenced row on from and of the
            // referencing row on to.
            QCOMPARE(link.points.first().y(), from.rowRect(link.fromRow).center().y());
            QCOMPARE(link.points.last().y(), to.rowRect(link.toRow).center().y());
            QVERIFY(
                link.points.first().x() == from.rect.left() || link.points.first().x() == from.rect.right());
            QVERIFY(link.points.last().x() == to.rect.left() || link.points.last().x() == to.rect.right());
            for (int k = 1; k < link.points.size(); ++k) {
                const QPointF a = link.points[k - 1], b = link.points[k];
                // Consecutive points share x or y, so each run is horizontal or vertical.
                QVERIFY2(a.x() == b.x() || a.y() == b.y(), qPrintable(what));
                QVERIFY2(area.contains(a), qPrintable(what));
                // The run is padded by 0.01 so that a zero-width line still has area, and each
                // card is shrunk by 1 so that runs along or ending at its edge pass; only entering
                // a card's inside fails.
                const QRectF run = QRectF(a, b).normalized().adjusted(-0.01, -0.01, 0.01, 0.01);
                for (const ErCard& card : cards)
                    QVERIFY2(!run.intersects(card.rect.adjusted(1, 1, -1, -1)),
                        qPrintable(what + QStringLiteral(" crosses ") + card.table));
            }
        }

        // Two links only run along each other when they leave the same row.
        QList<std::tuple<QLineF, int>> runs;
        for (int i = 0; i < diagram.links().size(); ++i) {
            const QList<QPointF>& p = diagram.links()[i].points;
            for (int k = 1; k < p.size(); ++k)
                runs.append({ QLineF(p[k - 1], p[k]), i });
        }
        for (int x = 0; x < runs.size(); ++x)
            for (int y = x + 1; y < runs.size(); ++y) {
                const auto& [a, i] = runs[x];
                const auto& [b, j] = runs[y];
                const ErLink &li = diagram.links()[i], &lj = diagram.links()[j];
                // Runs of the same link, or of links that start from the same row, may coincide.
                if (i == j || (li.from == lj.from && li.fromRow == lj.fromRow))
                    continue;
                const bool bothVertical = a.x1() == a.x2() && b.x1() == b.x2() && a.x1() == b.x1();
                const bool bothHorizontal = a.y1() == a.y2() && b.y1() == b.y2() && a.y1() == b.y1();
                // Only runs on one line, sharing the same x or the same y, can overlap.
                if (!bothVertical && !bothHorizontal)
                    continue;
                const auto span = [&](const QLineF& l) {
                    return bothVertical ? std::pair { std::min(l.y1(), l.y2()), std::max(l.y1(), l.y2()) }
                                        : std::pair { std::min(l.x1(), l.x2()), std::max(l.x1(), l.x2()) };
                };
                const auto [a0, a1] = span(a);
                const auto [b0, b1] = span(b);
                // The overlap length is the smaller end minus the larger start: spans 0 to 10 and
                // 10 to 20 give 0 and pass, while 0 to 10 and 5 to 20 give 5 and fail.
                QVERIFY2(std::min(a1, b1) - std::max(a0, b0) <= 0.01,
                    qPrintable(
                        describe(li, diagram) + QStringLiteral(" runs along ") + describe(lj, diagram)));
            }

        // No more crossings than the same layout in schema order.
        const ErDiagram schemaOrder(tables, QStringLiteral("users"), ErLayoutOptions { false });
        const int ordered = ErDiagram::crossings(diagram.links());
        const int naive = ErDiagram::crossings(schemaOrder.links());
        // Prints the counts and size of each row to the test log; only the comparison below can
        // fail.
        qInfo("%lld tables: %d crossings, %d in schema order; %.0f x %.0f", qlonglong(tables.size()), ordered,
            naive, diagram.size().width(), diagram.size().height());
        QVERIFY2(ordered <= naive, qPrintable(QStringLiteral("%1 > %2").arg(ordered).arg(naive)));

        // The same schema gives the same drawing.
        const ErDiagram again(tables, QStringLiteral("users"));
        // Card rects and link points are compared exactly, so a second run must give identical
        // coordinates.
        QCOMPARE(again.size(), diagram.size());
        for (int i = 0; i < cards.size(); ++i)
            QCOMPARE(again.cards()[i].rect, cards[i].rect);
        for (int i = 0; i < diagram.links().size(); ++i)
            QCOMPARE(again.links()[i].points, diagram.links()[i].points);
    }

    void shapeSuitsAWindow_data()
    {
        QTest::addColumn<QList<TableInfo>>("tables");
        QTest::newRow("60 tables") << generated(60, 8, 80);
        // Twenty generated tables, whose table 0 is users, plus forty log tables that each
        // reference users, so one card gathers most of the links.
        QTest::newRow("60 tables, 40 on one hub") << [] {
            QList<TableInfo> tables = generated(20, 6, 16, 11);
            for (int i = 0; i < 40; ++i)
                tables.append(named(QStringLiteral("log_%1").arg(i),
                    { key(), ref(QStringLiteral("user_id"), QStringLiteral("users")),
                        plain(QStringLiteral("at"), QStringLiteral("TIMESTAMP")),
                        plain(QStringLiteral("what"), QStringLiteral("TEXT")) }));
            return tables;
        }();
        // Sixty tables without links, so only the loose grid is laid out.
        QTest::newRow("60 loose tables") << [] {
            QList<TableInfo> tables;
            for (int i = 0; i < 60; ++i)
                tables.append(named(QStringLiteral("t%1").arg(i),
                    { key(), plain(QStringLiteral("v"), QStringLiteral("TEXT")) }));
            return tables;
        }();
    }
    void shapeSuitsAWindow()
    {
        QFETCH(QList<TableInfo>, tables);
        // No accounts table is named here.
        const QSizeF size = ErDiagram(tables, {}).size();
        qInfo("%.0f x %.0f", size.width(), size.height());
        // Width and height must stay within a factor of three of each other.
        QVERIFY(size.width() <= 3 * size.height());
        QVERIFY(size.height() <= 3 * size.width());
    }

    void hoverHelpers()
    {
        const ErDiagram diagram(shop(), {});
        const int orders = diagram.cardOf(QStringLiteral("orders"));
        // A point in the middle of a card maps to that card; (1, 1) lies on no card and gives -1.
        QCOMPARE(diagram.cardAt(diagram.cards()[orders].rect.center()), orders);
        QCOMPARE(diagram.cardAt(QPointF(1, 1)), -1);
        QStringList neighbours;
        for (int card : diagram.neighboursOf(orders))
            neighbours.append(diagram.cards()[card].table);
        // orders references customers and is referenced by order_items, payments and shipments,
        // which makes four neighbours with one link to each.
        QCOMPARE(neighbours, (QStringList { "customers", "order_items", "payments", "shipments" }));
        QCOMPARE(diagram.linksOf(orders).size(), 4);
    }
};

// No GUI application is created, since the diagram is computed as plain data.
QTEST_GUILESS_MAIN(TestErDiagram)
#include "tst_er_diagram.moc"
