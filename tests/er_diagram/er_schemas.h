/*
 * Builds the table lists that the ER diagram tests feed in, using small helpers for key, plain and
 * reference columns. The two fixed schemas are written out by hand. generated first makes a users
 * table followed by named tables that each hold only an id key. It then draws foreign keys between
 * random pairs from a QRandomGenerator seeded by its argument, and finally pads every table with
 * plain fields. ref does not check that its target exists, which lets tests point at missing
 * tables and columns.
 */
#pragma once

// Schemas for the ER diagram's tests, benchmark and screens: a two-table one, a twelve-table
// shop, and generated ones of any size with a hub table most others reference.

#include "models/project_records.h"

#include <QRandomGenerator>
#include <QStringList>

namespace Velmora::ErSchemas {

// Defaults to id of type INT, the same column ref targets by default, so ref(name, table) points
// at a key() column.
inline ColumnInfo key(const QString& name = QStringLiteral("id"), const QString& type = QStringLiteral("INT"))
{
    ColumnInfo column;
    column.name = name;
    column.type = type;
    column.primaryKey = true;
    column.autoIncrement = true;
    return column;
}

// Not nullable unless asked, and neither a key nor a reference.
inline ColumnInfo plain(const QString& name, const QString& type, bool nullable = false)
{
    ColumnInfo column;
    column.name = name;
    column.type = type;
    column.nullable = nullable;
    return column;
}

// Always typed INT, whatever the type of the referenced column.
inline ColumnInfo ref(const QString& name, const QString& table, const QString& column = QStringLiteral("id"))
{
    ColumnInfo info = plain(name, QStringLiteral("INT"));
    info.references = ColumnRef { table, column };
    return info;
}

inline TableInfo table(const QString& name, const QList<ColumnInfo>& columns)
{
    return TableInfo { name, columns };
}

// Holds one reference: notes.user_id to users.id.
inline QList<TableInfo> twoTables()
{
    return {
        table(QStringLiteral("users"),
            { key(), plain(QStringLiteral("email"), QStringLiteral("VARCHAR(255)")),
                plain(QStringLiteral("password_hash"), QStringLiteral("VARCHAR(255)")),
                plain(QStringLiteral("created_at"), QStringLiteral("TIMESTAMP")) }),
        table(QStringLiteral("notes"),
            { key(), ref(QStringLiteral("user_id"), QStringLiteral("users")),
                plain(QStringLiteral("body"), QStringLiteral("TEXT")),
                plain(QStringLiteral("created_at"), QStringLiteral("TIMESTAMP")) }),
    };
}

inline QList<TableInfo> shop()
{
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    // Twelve references in all, one of them categories.parent_id pointing at its own table;
    // coupons takes part in none, and settings has no key.
    return {
        table(s("users"),
            { key(), plain(s("email"), s("VARCHAR(255)")), plain(s("password_hash"), s("VARCHAR(255)")),
                plain(s("name"), s("VARCHAR(120)")) }),
        table(s("customers"),
            { key(), plain(s("name"), s("VARCHAR(120)")), plain(s("email"), s("VARCHAR(255)")),
                ref(s("owner_id"), s("users")), plain(s("phone"), s("VARCHAR(40)"), true) }),
        table(s("categories"),
            { key(), plain(s("name"), s("VARCHAR(80)")), ref(s("parent_id"), s("categories")) }),
        table(s("products"),
            { key(), ref(s("category_id"), s("categories")), plain(s("name"), s("VARCHAR(160)")),
                plain(s("price"), s("DECIMAL(10,2)")), plain(s("active"), s("BOOLEAN")) }),
        table(s("orders"),
            { key(), ref(s("customer_id"), s("customers")), plain(s("status"), s("VARCHAR(20)")),
                plain(s("placed_at"), s("DATETIME")) }),
        table(s("order_items"),
            { key(), ref(s("order_id"), s("orders")), ref(s("product_id"), s("products")),
                plain(s("quantity"), s("INT")), plain(s("unit_price"), s("DECIMAL(10,2)")) }),
        table(s("payments"),
            { key(), ref(s("order_id"), s("orders")), plain(s("amount"), s("DECIMAL(10,2)")),
                plain(s("paid_at"), s("DATETIME")) }),
        table(s("shipments"),
            { key(), ref(s("order_id"), s("orders")), plain(s("carrier"), s("VARCHAR(60)")),
                plain(s("tracking"), s("VARCHAR(60)"), true) }),
        table(s("reviews"),
            { key(), ref(s("product_id"), s("products")), ref(s("customer_id"), s("customers")),
                plain(s("stars"), s("TINYINT")), plain(s("body"), s("TEXT"), true) }),
        table(s("notes"),
            { key(), ref(s("customer_id"), s("customers")), ref(s("author_id"), s("users")),
                plain(s("body"), s("TEXT")) }),
        table(s("coupons"), { key(), plain(s("code"), s("VARCHAR(30)")), plain(s("percent_off"), s("INT")) }),
        table(s("settings"), { plain(s("name"), s("VARCHAR(60)")), plain(s("value"), s("TEXT")) }),
    };
}

/// `count` tables of `columns` columns each with `links` foreign keys among them: about a third
/// reference the first table (users), most others an earlier table, a few a later one (cycles),
/// and some tables stay without links. The same arguments give the same schema.
inline QList<TableInfo> generated(int count, int columns, int links, quint32 seed = 7)
{
    // Eighteen words; with the naming rule below, every table name stays distinct.
    static const QStringList words { QStringLiteral("account"), QStringLiteral("invoice"),
        QStringLiteral("project"), QStringLiteral("task"), QStringLiteral("team"), QStringLiteral("comment"),
        QStringLiteral("file"), QStringLiteral("event"), QStringLiteral("ticket"), QStringLiteral("tag"),
        QStringLiteral("contract"), QStringLiteral("vendor"), QStringLiteral("asset"),
        QStringLiteral("report"), QStringLiteral("message"), QStringLiteral("lead"), QStringLiteral("deal"),
        QStringLiteral("stage") };
    static const QStringList types { QStringLiteral("VARCHAR(120)"), QStringLiteral("INT"),
        QStringLiteral("TIMESTAMP"), QStringLiteral("BOOLEAN"), QStringLiteral("TEXT"),
        QStringLiteral("NUMERIC(10,2)") };
    QRandomGenerator random(seed);
    QList<TableInfo> tables;
    for (int i = 0; i < count; ++i) {
        TableInfo info;
        // Table 0 is always users; the others take words[i % 18] plus s below 18, and s_ plus i /
        // 18 from there on, so table 20 is projects_1 and table 18 is accounts_1.
        info.name = i == 0 ? QStringLiteral("users")
                           : words[i % words.size()]
                + (i < words.size() ? QStringLiteral("s") : QStringLiteral("s_%1").arg(i / words.size()));
        // Every table starts with the id key, so every link targets id.
        info.columns.append(key());
        tables.append(info);
    }
    // Every fifth table keeps out of the links, so the grid of loose tables has members.
    const auto loose = [](int t) { return t % 5 == 4; };
    // made counts only the links that are added, so rejected picks are drawn again until all links
    // are placed.
    for (int made = 0; made < links;) {
        // from runs from 1 to count - 1, so users never holds a reference.
        const int from = 1 + int(random.bounded(count - 1));
        const int roll = int(random.bounded(100));
        // A roll of 0 to 34 targets users, 35 to 91 an earlier table, and 92 to 99 any table,
        // which may be a later one and close a cycle; from 7 with roll 50 picks among tables 0 to
        // 6.
        int to = roll < 35 ? 0 : roll < 92 ? int(random.bounded(from)) : int(random.bounded(count));
        // Rejects loose tables, links to the table itself and a source that already has its full
        // number of columns.
        if (loose(from) || loose(to) || to == from || tables[from].columns.size() >= columns)
            continue;
        const QString name = tables[to].name + QStringLiteral("_id");
        // A repeated target is kept only one time in four, when bounded(4) returns 0.
        if (tables[from].column(name)) {
            if (random.bounded(4) > 0)
                continue;
        }
        tables[from].columns.append(
            ref(tables[from].column(name) ? name + QString::number(made) : name, tables[to].name));
        ++made;
    }
    for (TableInfo& info : tables)
        for (int c = int(info.columns.size()); c < columns; ++c)
            info.columns.append(
                plain(QStringLiteral("field_%1").arg(c), types[(c + info.name.size()) % types.size()]));
    return tables;
}

} // namespace Velmora::ErSchemas
