// The generated API's Sequelize models: names, associations, data types, the files' text and
// which old files a write removes.

#include "services/scaffold/models_generator.h"

#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

/// A column from a small fixture text: "<name> [<flag>...]" with the flags `pk`, `ai`, `null`,
/// `default` (known to have one), `nodefault` (known to have none), `type=<sql type>` (default
/// int) and `-><table>.<column>` (a foreign key). Without `default` or `nodefault` the default
/// is unknown.
ColumnInfo column(const QString& spec)
{
    const QStringList parts = spec.split(u' ', Qt::SkipEmptyParts);
    ColumnInfo column;
    column.name = parts.value(0);
    column.type = u"int"_s;
    for (const QString& flag : parts.mid(1)) {
        if (flag == u"pk")
            column.primaryKey = true;
        else if (flag == u"ai")
            column.autoIncrement = true;
        else if (flag == u"null")
            column.nullable = true;
        else if (flag == u"default")
            column.hasDefault = true;
        else if (flag == u"nodefault")
            column.hasDefault = false;
        else if (flag.startsWith(u"type="))
            column.type = flag.mid(5).replace(u'_', u' ');
        else if (flag.startsWith(u"->"))
            column.references = ColumnRef { flag.mid(2).section(u'.', 0, 0), flag.mid(2).section(u'.', 1) };
    }
    return column;
}

TableInfo table(const QString& name, const QStringList& columns)
{
    TableInfo table { name, {} };
    for (const QString& spec : columns)
        table.columns.append(column(spec));
    return table;
}

/// Each association as one line: "Source.kind(Target) as alias: foreignKey -> key".
QStringList describe(const QList<ModelAssociation>& associations)
{
    QStringList lines;
    for (const ModelAssociation& link : associations) {
        lines.append(u"%1.%2(%3) as %4: %5 -> %6"_s.arg(link.source,
            link.kind == ModelAssociation::Kind::belongsTo ? u"belongsTo"_s : u"hasMany"_s, link.target,
            link.alias, link.foreignKey, link.key));
    }
    return lines;
}

QStringList namesOf(const ModelsPlan& plan)
{
    QStringList names;
    for (const ModelSpec& model : plan.models)
        names.append(model.name);
    return names;
}

QString fileText(const ModelFiles& files, const QString& path)
{
    for (const auto& [name, text] : files) {
        if (name == path)
            return text;
    }
    return u"<no file "_s + path + u">"_s;
}

} // namespace

class ModelsGeneratorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modelNames_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QStringList>("models");
        QTest::newRow("sorted by table name; names the index would clash with get Model")
            << QStringList { u"order_items"_s, u"orders"_s, u"Index"_s, u"op"_s, u"query_types"_s }
            << QStringList { u"IndexModel"_s, u"OpModel"_s, u"OrderItems"_s, u"Orders"_s,
                   u"QueryTypesModel"_s };
        QTest::newRow("names equal but for case or punctuation are numbered")
            << QStringList { u"user-roles"_s, u"user_roles"_s, u"UserRoles2"_s }
            << QStringList { u"UserRoles2"_s, u"UserRoles"_s, u"UserRoles3"_s };
        QTest::newRow("a leading digit or no word at all gets T") << QStringList { u"2024_sales"_s, u"___"_s,
            u"Ω"_s } << QStringList { u"T2024Sales"_s, u"T"_s, u"T2"_s };
        QTest::newRow("only the first letter of each word changes")
            << QStringList { u"HTTP_logs"_s, u"café menu"_s } << QStringList { u"HTTPLogs"_s, u"CafMenu"_s };
    }
    void modelNames()
    {
        QFETCH(QStringList, tables);
        QFETCH(QStringList, models);
        QList<TableInfo> schema;
        for (const QString& name : tables)
            schema.append(table(name, { u"id pk"_s }));
        QCOMPARE(namesOf(ModelsGenerator::plan(schema)), models);
    }

    void associations_data()
    {
        QTest::addColumn<QList<TableInfo>>("tables");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("one key: the target's name, and the referencing table's")
            << QList<TableInfo> { table(u"orders"_s, { u"id pk"_s }),
                   table(u"order_items"_s, { u"id pk"_s, u"order_id ->orders.id"_s }) }
            << QStringList { u"OrderItems.belongsTo(Orders) as order: order_id -> id"_s,
                   u"Orders.hasMany(OrderItems) as orderItems: order_id -> id"_s };

        QTest::newRow("two keys to one table: each hasMany says which")
            << QList<TableInfo> { table(u"users"_s, { u"id pk"_s }),
                   table(u"messages"_s,
                       { u"id pk"_s, u"sender_id ->users.id"_s, u"recipient_id ->users.id"_s }) }
            << QStringList { u"Messages.belongsTo(Users) as sender: sender_id -> id"_s,
                   u"Users.hasMany(Messages) as messagesBySender: sender_id -> id"_s,
                   u"Messages.belongsTo(Users) as recipient: recipient_id -> id"_s,
                   u"Users.hasMany(Messages) as messagesByRecipient: recipient_id -> id"_s };

        QTest::newRow("a table that points at itself")
            << QList<TableInfo> { table(u"employees"_s, { u"id pk"_s, u"manager_id null ->employees.id"_s }) }
            << QStringList { u"Employees.belongsTo(Employees) as manager: manager_id -> id"_s,
                   u"Employees.hasMany(Employees) as employeesByManager: manager_id -> id"_s };

        QTest::newRow("aliases never take a column's name, in any case")
            << QList<TableInfo> { table(u"customers"_s, { u"code pk"_s, u"Invoices"_s }),
                   table(u"invoices"_s,
                       { u"id pk"_s, u"customer_id ->customers.code"_s, u"customer"_s, u"Customer2"_s }) }
            << QStringList { u"Invoices.belongsTo(Customers) as customer3: customer_id -> code"_s,
                   u"Customers.hasMany(Invoices) as invoices2: customer_id -> code"_s };

        QTest::newRow("the base of a key: Id, __ID, no suffix, no letters")
            << QList<TableInfo> { table(u"users"_s, { u"id pk"_s }),
                   table(u"posts"_s,
                       { u"id pk"_s, u"authorId ->users.id"_s, u"editor__ID ->users.id"_s,
                           u"owner ->users.id"_s, u"_id ->users.id"_s }) }
            << QStringList { u"Posts.belongsTo(Users) as author: authorId -> id"_s,
                   u"Users.hasMany(Posts) as postsByAuthor: authorId -> id"_s,
                   u"Posts.belongsTo(Users) as editor: editor__ID -> id"_s,
                   u"Users.hasMany(Posts) as postsByEditor: editor__ID -> id"_s,
                   u"Posts.belongsTo(Users) as ownerRef: owner -> id"_s,
                   u"Users.hasMany(Posts) as postsByOwnerRef: owner -> id"_s,
                   u"Posts.belongsTo(Users) as users: _id -> id"_s,
                   u"Users.hasMany(Posts) as postsByUsers: _id -> id"_s };

        QTest::newRow("keys to tables without a model are left out; plan order leads")
            << QList<TableInfo> { table(u"b_lines"_s,
                                      { u"id pk"_s, u"a_id ->a_heads.id"_s, u"x_id ->gone.id"_s }),
                   table(u"a_heads"_s, { u"id pk"_s, u"b_id ->b_lines.id"_s }) }
            << QStringList { u"AHeads.belongsTo(BLines) as b: b_id -> id"_s,
                   u"BLines.hasMany(AHeads) as aHeads: b_id -> id"_s,
                   u"BLines.belongsTo(AHeads) as a: a_id -> id"_s,
                   u"AHeads.hasMany(BLines) as bLines: a_id -> id"_s };
    }
    void associations()
    {
        QFETCH(QList<TableInfo>, tables);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(ModelsGenerator::plan(tables).associations), expected);
    }

    void dataType_data()
    {
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<QString>("expected");
        const QList<std::pair<const char16_t*, const char16_t*>> rows {
            { u"tinyint(1)", u"BOOLEAN" },
            { u"TINYINT(1) UNSIGNED", u"BOOLEAN" },
            { u"boolean", u"BOOLEAN" },
            { u"bool", u"BOOLEAN" },
            { u"bit(1)", u"BOOLEAN" },
            { u"bit(8)", u"STRING" },
            { u"tinyint(4)", u"INTEGER" },
            { u"INT(11) UNSIGNED", u"INTEGER" },
            { u"int unsigned zerofill", u"INTEGER" },
            { u"smallint", u"INTEGER" },
            { u"mediumint(8)", u"INTEGER" },
            { u"integer", u"INTEGER" },
            { u"serial", u"INTEGER" },
            { u"smallserial", u"INTEGER" },
            { u"year(4)", u"INTEGER" },
            { u"bigint(20) unsigned", u"BIGINT" },
            { u"bigserial", u"BIGINT" },
            { u"DECIMAL(10, 2)", u"DECIMAL(10, 2)" },
            { u"numeric(12,4)", u"DECIMAL(12, 4)" },
            { u"decimal(10)", u"DECIMAL" },
            { u"numeric", u"DECIMAL" },
            { u"float", u"FLOAT" },
            { u"real", u"FLOAT" },
            { u"double", u"DOUBLE" },
            { u"double precision", u"DOUBLE" },
            { u"varchar(255)", u"STRING(255)" },
            { u"character varying(120)", u"STRING(120)" },
            { u"character varying", u"STRING" },
            { u"char(3)", u"CHAR(3)" },
            { u"character", u"CHAR" },
            { u"tinytext", u"TEXT" },
            { u"text", u"TEXT" },
            { u"mediumtext", u"TEXT" },
            { u"longtext", u"TEXT" },
            { u"date", u"DATEONLY" },
            { u"datetime", u"DATE" },
            { u"timestamp", u"DATE" },
            { u"timestamp without time zone", u"DATE" },
            { u"timestamp with time zone", u"DATE" },
            { u"time", u"TIME" },
            { u"time without time zone", u"TIME" },
            { u"time with time zone", u"TIME" },
            { u"json", u"JSON" },
            { u"jsonb", u"JSONB" },
            { u"uuid", u"UUID" },
            { u"blob", u"BLOB" },
            { u"tinyblob", u"BLOB" },
            { u"mediumblob", u"BLOB" },
            { u"longblob", u"BLOB" },
            { u"binary(16)", u"BLOB" },
            { u"varbinary(64)", u"BLOB" },
            { u"bytea", u"BLOB" },
            { u"enum('a','it''s')", u"ENUM('a', 'it\\'s')" },
            { u"ENUM('Open','Closed')", u"ENUM('Open', 'Closed')" },
            { u"enum", u"STRING" },
            { u"geometry", u"STRING" },
            { u"  VARCHAR(40)  ", u"STRING(40)" },
        };
        for (const auto& [sql, type] : rows)
            QTest::newRow(QString::fromUtf16(sql).toUtf8().constData())
                << QString::fromUtf16(sql) << u"DataTypes."_s + QString::fromUtf16(type);
    }
    void dataType()
    {
        QFETCH(QString, sqlType);
        QFETCH(QString, expected);
        QCOMPARE(ModelsGenerator::dataType(sqlType), expected);
    }

    void modelFile()
    {
        const ModelFiles files = ModelsGenerator::build({ table(u"order_items"_s,
            { u"id pk ai default"_s, u"order_id ->orders.id nodefault"_s, u"note null nodefault type=text"_s,
                u"qty default"_s, u"unit-price type=decimal(10,2)"_s,
                u"sku nodefault type=varchar(20)"_s }) });
        QCOMPARE(fileText(files, u"api/src/models/OrderItems.js"_s),
            u"// Generated by Velmora from the `order_items` table. Do not edit: it is\n"
            "// rewritten whenever the database schema is re-read.\n"
            "import { DataTypes } from 'sequelize';\n"
            "\n"
            "export default function define(sequelize) {\n"
            "  const model = sequelize.define('OrderItems', {\n"
            "    id: {\n"
            "      type: DataTypes.INTEGER,\n"
            "      primaryKey: true,\n"
            "      autoIncrement: true,\n"
            "    },\n"
            "    order_id: {\n"
            "      type: DataTypes.INTEGER,\n"
            "      allowNull: false,\n"
            "    },\n"
            "    note: {\n"
            "      type: DataTypes.TEXT,\n"
            "    },\n"
            "    qty: {\n"
            "      type: DataTypes.INTEGER,\n"
            "    },\n"
            "    'unit-price': {\n"
            "      type: DataTypes.DECIMAL(10, 2),\n"
            "    },\n"
            "    sku: {\n"
            "      type: DataTypes.STRING(20),\n"
            "      allowNull: false,\n"
            "    },\n"
            "  }, {\n"
            "    tableName: 'order_items',\n"
            "    timestamps: false,\n"
            "  });\n"
            "  return model;\n"
            "}\n"_s);
    }

    void primaryKeys_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("idAttribute");
        QTest::addColumn<bool>("dropsImplicitId");
        QTest::newRow("an id column stands in for a missing primary key")
            << QStringList { u"id nodefault"_s, u"name"_s }
            << u"    id: {\n      type: DataTypes.INTEGER,\n      primaryKey: true,\n    },\n"_s << false;
        QTest::newRow("a primary key elsewhere leaves id a plain column")
            << QStringList { u"code pk"_s, u"id nodefault"_s }
            << u"    id: {\n      type: DataTypes.INTEGER,\n      allowNull: false,\n    },\n"_s << false;
        QTest::newRow("one auto-increment attribute: the primary key's")
            << QStringList { u"number ai default"_s, u"id pk ai default"_s }
            << u"    id: {\n      type: DataTypes.INTEGER,\n      primaryKey: true,\n      autoIncrement: "
               u"true,\n    },\n"
               "  }"_s
            << false;
        QTest::newRow("neither: the implicit id goes")
            << QStringList { u"name"_s, u"ID"_s } << QString() << true;
    }
    void primaryKeys()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, idAttribute);
        QFETCH(bool, dropsImplicitId);
        const QString text
            = fileText(ModelsGenerator::build({ table(u"log"_s, columns) }), u"api/src/models/Log.js"_s);
        if (!idAttribute.isEmpty())
            QVERIFY2(text.contains(idAttribute), qPrintable(text));
        QVERIFY2(text.count(u"autoIncrement: true"_s) <= 1, qPrintable(text));
        QCOMPARE(text.contains(u"  model.removeAttribute('id');\n"), dropsImplicitId);
    }

    // A table name with a line break or quotes must not end the header comment or a literal.
    void hostileNamesStayInsideTheirLiterals()
    {
        const QString name = u"it's\n// x\u2028\\"_s;
        const ModelFiles files = ModelsGenerator::build({ table(name, { u"id pk"_s, u"a'b\nc"_s }) });
        const QString text = fileText(files, u"api/src/models/ItSX.js"_s);
        QVERIFY2(
            text.startsWith(
                u"// Generated by Velmora from the `it\\'s\\n// x\\u{2028}\\\\` table. Do not edit: it is\n"),
            qPrintable(text));
        QVERIFY(text.contains(u"    'a\\'b\\nc': {\n"));
        QVERIFY(text.contains(u"    tableName: 'it\\'s\\n// x\\u{2028}\\\\',\n"));
        QVERIFY(fileText(files, u"api/src/models/index.js"_s)
                    .contains(u"  'it\\'s\\n// x\\u{2028}\\\\': ItSX,\n"));
    }

    void indexFile()
    {
        const ModelFiles files = ModelsGenerator::build({ table(u"orders"_s, { u"id pk"_s }),
            table(u"order_items"_s, { u"id pk"_s, u"order_id ->orders.id"_s }),
            table(u"__proto__"_s, { u"id pk"_s }), table(u"order items"_s, { u"id pk"_s }) });
        QStringList paths;
        for (const auto& [path, text] : files)
            paths.append(path);
        QCOMPARE(paths,
            (QStringList { u"api/src/models/Proto.js"_s, u"api/src/models/OrderItems.js"_s,
                u"api/src/models/OrderItems2.js"_s, u"api/src/models/Orders.js"_s,
                u"api/src/models/index.js"_s }));
        QCOMPARE(fileText(files, u"api/src/models/index.js"_s),
            u"// Generated by Velmora from the database schema: one Sequelize model per\n"
            "// table, with associations from the foreign keys. Do not edit: it is\n"
            "// rewritten whenever the database schema is re-read.\n"
            "import sequelize from '../db.js';\n"
            "import defineProto from './Proto.js';\n"
            "import defineOrderItems from './OrderItems.js';\n"
            "import defineOrderItems2 from './OrderItems2.js';\n"
            "import defineOrders from './Orders.js';\n"
            "\n"
            "export const Proto = defineProto(sequelize);\n"
            "export const OrderItems = defineOrderItems(sequelize);\n"
            "export const OrderItems2 = defineOrderItems2(sequelize);\n"
            "export const Orders = defineOrders(sequelize);\n"
            "\n"
            "OrderItems2.belongsTo(Orders, { as: 'order', foreignKey: 'order_id', targetKey: 'id' });\n"
            "Orders.hasMany(OrderItems2, { as: 'orderItems', foreignKey: 'order_id', sourceKey: 'id' });\n"
            "\n"
            "/** Each model by the name of its table in the database. */\n"
            "export const byTable = {\n"
            "  __proto__: null,\n"
            "  ['__proto__']: Proto,\n"
            "  'order items': OrderItems,\n"
            "  order_items: OrderItems2,\n"
            "  orders: Orders,\n"
            "};\n"
            "\n"
            "/** The model of a table, by its name in the database; undefined when there is none. */\n"
            "export function modelForTable(table) {\n"
            "  return byTable[table];\n"
            "}\n"
            "\n"
            "export { sequelize };\n"
            "export { Op, QueryTypes, fn, col, literal } from 'sequelize';\n"_s);
    }

    void staleFiles_data()
    {
        QTest::addColumn<QStringList>("inFolder");
        QTest::addColumn<QStringList>("stale");
        QTest::newRow("dropped tables and hand-written files go")
            << QStringList { u"Orders.js"_s, u"Customers.js"_s, u"helpers.js"_s, u"index.js"_s }
            << QStringList { u"Customers.js"_s, u"helpers.js"_s };
        QTest::newRow("names are compared in lower case")
            << QStringList { u"orders.js"_s, u"INDEX.JS"_s, u"OrderItems.JS"_s } << QStringList {};
        QTest::newRow("only .js files are looked at")
            << QStringList { u"README.md"_s, u"old.js.bak"_s, u"old.mjs"_s } << QStringList {};
    }
    void staleFiles()
    {
        QFETCH(QStringList, inFolder);
        QFETCH(QStringList, stale);
        const ModelFiles files = ModelsGenerator::build(
            { table(u"orders"_s, { u"id pk"_s }), table(u"order_items"_s, { u"id pk"_s }) });
        QCOMPARE(ModelsGenerator::staleFiles(inFolder, files), stale);
    }

    void anEmptySchemaStillHasAnIndex()
    {
        const ModelFiles files = ModelsGenerator::build({});
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().first, u"api/src/models/index.js");
        QVERIFY(files.first().second.contains(u"export const byTable = {\n  __proto__: null,\n};\n"));
        QCOMPARE(ModelsGenerator::staleFiles({ u"Orders.js"_s }, files), QStringList { u"Orders.js"_s });
    }
};

QTEST_GUILESS_MAIN(ModelsGeneratorTest)
#include "tst_models_generator.moc"
