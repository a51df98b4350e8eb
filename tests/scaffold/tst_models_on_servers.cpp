// The generated models run under Sequelize against the real servers: a fixture schema is made on
// the server, read back with the studio's schema reader, turned into models in a throwaway API
// folder, and every model answers a query with all of its associations included.

#include "db_test_support.h"
#include "services/db/database_client.h"
#include "services/scaffold/models_generator.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

using Test::readText;
using Test::writeText;

// What the fixture schema holds besides one column of each type: the naming cases (Index,
// user-roles and user_roles, 2024_sales, object, a name with a quote, a dollar sign and a line
// break), one and two keys to a table, a key to its own table, a key whose alias meets a column,
// a camel-case key, a table whose only key is an id column and one with no key at all.
const QString kOddTable = u"it's $odd\nname"_s;

QStringList schemaFor(DbType kind)
{
    // my picks the dialect once; every per-dialect choice below (quoting, key type, the types
    // table) keys off it.
    const bool my = kind == DbType::mysql;
    const auto q = [my](const QString& name) {
        // Quotes an identifier in the dialect's style and doubles any quote character inside it,
        // so a`b becomes `a``b` on MySQL and a"b becomes "a""b" on Postgres; kOddTable's
        // apostrophe, dollar sign and line break pass through untouched.
        return my ? u'`' + QString(name).replace(u'`', u"``"_s) + u'`'
                  : u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
    };
    // Both forms number a fresh table's rows from 1, and the inserts below rely on that: order_id
    // 1, sender 1 and recipient 2, manager 1.
    const QString serial = my ? u"INT AUTO_INCREMENT PRIMARY KEY"_s : u"SERIAL PRIMARY KEY"_s;
    // Sixteen shared tables plus all_types make the 17 checked after the schema is read back.
    // Referenced tables are created before the tables that point at them: orders before
    // order_items, users before messages, customers before invoices and reviews.
    QStringList ddl {
        u"CREATE TABLE orders (id %1, placed_at %2 NOT NULL)"_s.arg(
            serial, my ? u"DATETIME"_s : u"TIMESTAMP"_s),
        u"CREATE TABLE order_items (id %1, order_id INT NOT NULL, qty INT NOT NULL DEFAULT 1,"
        " FOREIGN KEY (order_id) REFERENCES orders(id))"_s.arg(serial),
        u"CREATE TABLE %1 (id INT PRIMARY KEY, label VARCHAR(20))"_s.arg(q(u"Index"_s)),
        u"CREATE TABLE %1 (id INT PRIMARY KEY)"_s.arg(q(u"user-roles"_s)),
        u"CREATE TABLE user_roles (id INT PRIMARY KEY)"_s,
        u"CREATE TABLE %1 (id INT PRIMARY KEY, total DECIMAL(10,2))"_s.arg(q(u"2024_sales"_s)),
        u"CREATE TABLE object (id INT PRIMARY KEY)"_s,
        u"CREATE TABLE %1 (id INT PRIMARY KEY)"_s.arg(q(kOddTable)),
        u"CREATE TABLE users (id %1, name VARCHAR(80) NOT NULL)"_s.arg(serial),
        u"CREATE TABLE messages (id %1, sender_id INT NOT NULL, recipient_id INT NOT NULL, body TEXT,"
        " FOREIGN KEY (sender_id) REFERENCES users(id), FOREIGN KEY (recipient_id) REFERENCES users(id))"_s
            .arg(serial),
        u"CREATE TABLE employees (id %1, manager_id INT NULL, FOREIGN KEY (manager_id) REFERENCES employees(id))"_s
            .arg(serial),
        u"CREATE TABLE customers (code VARCHAR(10) PRIMARY KEY, name VARCHAR(80))"_s,
        u"CREATE TABLE invoices (id %1, customer_id VARCHAR(10) NOT NULL, customer VARCHAR(80),"
        " FOREIGN KEY (customer_id) REFERENCES customers(code))"_s.arg(serial),
        u"CREATE TABLE reviews (id %1, %2 VARCHAR(10), FOREIGN KEY (%2) REFERENCES customers(code))"_s.arg(
            serial, q(u"customerId"_s)),
        u"CREATE TABLE audit_log (id INT NOT NULL, note VARCHAR(40))"_s,
        u"CREATE TABLE tags (label VARCHAR(40))"_s,
    };
    // The MySQL types table covers TINYINT(1), BIT(1), unsigned integers, YEAR, the blob family,
    // GEOMETRY and SET; the row fills only the columns the assertions read and a few more.
    if (my) {
        ddl << u"CREATE TABLE all_types (id INT AUTO_INCREMENT PRIMARY KEY, c_tinyint1 TINYINT(1), c_boolean "
               u"BOOLEAN,"
               " c_bit1 BIT(1), c_tinyint TINYINT, c_smallint SMALLINT, c_mediumint MEDIUMINT, c_int INT "
               "UNSIGNED,"
               " c_year YEAR, c_bigint BIGINT UNSIGNED, c_decimal DECIMAL(10,2), c_numeric NUMERIC, c_float "
               "FLOAT,"
               " c_double DOUBLE, c_varchar VARCHAR(40), c_char CHAR(3), c_tinytext TINYTEXT, c_text TEXT,"
               " c_mediumtext MEDIUMTEXT, c_longtext LONGTEXT, c_date DATE, c_datetime DATETIME,"
               " c_timestamp TIMESTAMP NULL, c_time TIME, c_json JSON, c_blob BLOB, c_tinyblob TINYBLOB,"
               " c_mediumblob MEDIUMBLOB, c_longblob LONGBLOB, c_binary BINARY(4), c_varbinary VARBINARY(8),"
               " c_enum ENUM('a','it''s'), c_geometry GEOMETRY NULL, c_set SET('x','y'))"_s
            << u"INSERT INTO all_types (c_tinyint1, c_boolean, c_bit1, c_int, c_year, c_decimal, c_varchar, "
               u"c_char,"
               " c_date, c_datetime, c_time, c_json, c_blob, c_enum) VALUES (1, 0, b'1', 7, 2024, 12.5, 'v', "
               "'abc',"
               " '2024-05-01', '2024-05-01 10:00:00', '10:30:00', '{\"a\": 1}', 'xy', 'it''s')"_s;
    } else {
        // The mood enum type must exist before all_types can use it as a column type.
        ddl << u"CREATE TYPE mood AS ENUM ('ok', 'it''s')"_s
            << u"CREATE TABLE all_types (id BIGSERIAL PRIMARY KEY, c_smallserial SMALLSERIAL, c_boolean "
               u"BOOLEAN,"
               " c_bit1 BIT(1), c_smallint SMALLINT, c_integer INTEGER, c_bigint BIGINT, c_decimal "
               "NUMERIC(10,2),"
               " c_numeric NUMERIC, c_real REAL, c_double DOUBLE PRECISION, c_varchar VARCHAR(40),"
               " c_varchar_free VARCHAR, c_char CHAR(3), c_text TEXT, c_date DATE, c_timestamp TIMESTAMP,"
               " c_timestamptz TIMESTAMPTZ, c_time TIME, c_timetz TIMETZ, c_json JSON, c_jsonb JSONB, c_uuid "
               "UUID,"
               " c_bytea BYTEA, c_mood mood, c_ints INT[], c_point POINT)"_s
            << u"INSERT INTO all_types (c_boolean, c_bit1, c_integer, c_decimal, c_varchar, c_char, c_date,"
               " c_timestamp, c_time, c_json, c_jsonb, c_uuid, c_bytea, c_mood, c_ints) VALUES (true, B'1', "
               "7, 12.5,"
               " 'v', 'abc', '2024-05-01', '2024-05-01 10:00:00', '10:30:00', '{\"a\": 1}', '{\"b\": 2}',"
               " 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 'xy', 'it''s', '{1,2}')"_s;
    }
    // Rows are inserted only after every CREATE has run. The first employees row has no manager,
    // so the second row can refer to it as id 1. kOddTable, Index and the other naming tables get
    // no row at all.
    ddl << u"INSERT INTO orders (placed_at) VALUES ('2024-05-01 09:00:00')"_s
        << u"INSERT INTO order_items (order_id) VALUES (1)"_s
        << u"INSERT INTO users (name) VALUES ('Ann'), ('Bob')"_s
        << u"INSERT INTO messages (sender_id, recipient_id, body) VALUES (1, 2, 'hi')"_s
        << u"INSERT INTO employees (manager_id) VALUES (NULL)"_s
        << u"INSERT INTO employees (manager_id) VALUES (1)"_s
        << u"INSERT INTO customers (code, name) VALUES ('C1', 'Acme')"_s
        << u"INSERT INTO invoices (customer_id, customer) VALUES ('C1', 'Acme Ltd')"_s
        << u"INSERT INTO reviews (%1) VALUES ('C1')"_s.arg(q(u"customerId"_s))
        << u"INSERT INTO audit_log (id, note) VALUES (5, 'made')"_s
        << u"INSERT INTO tags (label) VALUES ('red')"_s;
    // A Postgres run also creates the mood type, but that is not a table and does not change the
    // count of 17.
    return ddl;
}

// Every model answers findAll with all of its associations; the answer of each table (its row
// count and its first row as JSON) is printed as one JSON object.
const QString kCheckScript = uR"(import { byTable, sequelize } from './src/models/index.js';

const answers = {};
for (const [table, model] of Object.entries(byTable)) {
  const rows = await model.findAll({ limit: 1, include: Object.values(model.associations) });
  answers[table] = { count: rows.length, first: rows.length ? rows[0].toJSON() : null };
}
await sequelize.close();
console.log(JSON.stringify(answers));
)"_s;

// The result of one node run.
struct Run {
    // -1 when the process did not exit normally; otherwise node's own exit code.
    int exitCode = -1;
    // Standard output followed by standard error, so the JSON written by check.mjs comes first.
    QString output;
};

// Runs node in the API folder so that relative arguments such as check.mjs resolve there, and
// blocks with no time limit until node ends.
Run runNode(const QStringList& arguments, const QString& folder)
{
    QProcess node;
    node.setWorkingDirectory(folder);
    // The channels are kept apart so that stdout and stderr are not interleaved; they are joined
    // only afterwards, in that order.
    node.setProcessChannelMode(QProcess::SeparateChannels);
    node.start(QStandardPaths::findExecutable(u"node"_s), arguments);
    node.waitForFinished(-1);
    return { node.exitStatus() == QProcess::NormalExit ? node.exitCode() : -1,
        QString::fromUtf8(node.readAllStandardOutput()) + QString::fromUtf8(node.readAllStandardError()) };
}

// Single-quotes a value for the .env file, so abc is written as 'abc'; the port is written without
// it.
QString envValue(const QString& value)
{
    // Quoted so that dotenv reads it back as it is; the test servers' values need nothing more.
    return u'\'' + value + u'\'';
}

} // namespace

// Registers DbType so that QTest data rows can carry it.
Q_DECLARE_METATYPE(DbType)

class ModelsOnServersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One data row per server kind; modelsLoadAndQuery runs in full for each.
    void modelsLoadAndQuery_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::newRow("mysql") << DbType::mysql;
        QTest::newRow("postgres") << DbType::postgres;
    }
    void modelsLoadAndQuery()
    {
        QFETCH(DbType, kind);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        // The folder whose node_modules is linked into the API folder further down.
        const QByteArray tools = qgetenv("VELMORA_NODE_TOOLS");
        QVERIFY2(
            !tools.isEmpty(), "VELMORA_NODE_TOOLS is not set: the node_tools fixture installs the packages.");
        QVERIFY2(!QStandardPaths::findExecutable(u"node"_s).isEmpty(), "node is not on the PATH.");

        Test::ScratchDatabase database(server);
        const auto client = DatabaseClient::of(database.settings);
        // Runs the whole schema as one script. On failure the message names the failing statement
        // and its error; failure() is read only when ok() is false.
        const ScriptResult created = Test::await(client->runStatements(schemaFor(kind)));
        QVERIFY2(created.ok(),
            qPrintable(created.ok() ? QString()
                                    : created.failure()->statement + u" -> "_s + *created.failure()->error));
        const QList<TableInfo> tables = Test::await(client->readSchema());
        // The schema reader must see every table created above, including the two with no key.
        QCOMPARE(tables.size(), 17);

        // The temporary folder is removed when the test ends. The generated paths are relative to
        // it, and check.mjs, written under api, imports ./src/models/index.js from there.
        QTemporaryDir project;
        const QString api = project.filePath(u"api"_s);
        const ModelFiles files = ModelsGenerator::build(tables);
        for (const auto& [path, text] : files)
            writeText(project.filePath(path), text);
        // The templates path is fixed at build time; the dialect's db module is copied in as
        // src/db.js.
        const QString templates = QStringLiteral(VELMORA_SCAFFOLD_TEMPLATES);
        const QString db = readText(
            templates + (kind == DbType::mysql ? u"/api/src/db.mysql.js"_s : u"/api/src/db.postgres.js"_s));
        // An empty read means the template file was not found.
        QVERIFY(!db.isEmpty());
        writeText(api + u"/src/db.js"_s, db);
        // Marks the folder's .js files as ES modules, which the import syntax in the models and
        // the check script needs.
        writeText(api + u"/package.json"_s, u"{ \"type\": \"module\" }\n"_s);
        writeText(api + u"/.env"_s,
            u"DB_HOST=%1\nDB_PORT=%2\nDB_USER=%3\nDB_PASSWORD=%4\nDB_NAME=%5\n"_s
                .arg(envValue(database.settings.host))
                .arg(database.settings.port)
                .arg(envValue(database.settings.user), envValue(database.settings.password),
                    envValue(database.settings.database)));
        writeText(api + u"/check.mjs"_s, kCheckScript);
        // Links the preinstalled packages instead of installing them; the link fails if the target
        // already exists.
        QVERIFY(QFile::link(QString::fromLocal8Bit(tools) + u"/node_modules"_s, api + u"/node_modules"_s));

        // node --check parses each generated file without running it, so a syntax error is
        // reported under its own file name before the full run.
        for (const auto& [path, text] : files) {
            const Run check = runNode({ u"--check"_s, project.filePath(path) }, api);
            QVERIFY2(check.exitCode == 0, qPrintable(path + u": "_s + check.output));
        }

        const Run run = runNode({ u"check.mjs"_s }, api);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        // The run's JSON maps each table name to its row count and its first row.
        const QJsonObject answers = QJsonDocument::fromJson(run.output.toUtf8()).object();
        // There must be exactly one answer per table read from the server, and each must be under
        // that table's name.
        QCOMPARE(answers.size(), tables.size());
        for (const TableInfo& table : tables)
            QVERIFY2(answers.contains(table.name), qPrintable(table.name));

        // Each association brought back the rows the server holds.
        const auto first
            = [&](const char* table) { return answers.value(QLatin1String(table))[u"first"_s].toObject(); };
        // The belongs-to side (order) and the has-many side (orderItems) of the same key.
        QCOMPARE(first("order_items")[u"order"_s][u"id"_s].toInt(), 1);
        QCOMPARE(first("orders")[u"orderItems"_s].toArray().size(), 1);
        // Two keys to users give two distinct aliases, and each one resolves to its own row.
        QCOMPARE(first("messages")[u"sender"_s][u"name"_s].toString(), u"Ann");
        QCOMPARE(first("messages")[u"recipient"_s][u"name"_s].toString(), u"Bob");
        // invoices already has a column named customer, so the alias of the customer_id key
        // becomes customer2, while customer keeps the plain column value.
        QCOMPARE(first("invoices")[u"customer2"_s][u"name"_s].toString(), u"Acme");
        QCOMPARE(first("invoices")[u"customer"_s].toString(), u"Acme Ltd");
        // The camel-case customerId key still yields the alias customer.
        QCOMPARE(first("reviews")[u"customer"_s][u"code"_s].toString(), u"C1");
        QCOMPARE(first("customers")[u"invoices"_s].toArray().size(), 1);
        QCOMPARE(first("customers")[u"reviews"_s].toArray().size(), 1);
        // The self-referencing key gives both directions. findAll has no order here, so only the
        // presence of each is checked, not its value.
        QVERIFY(first("employees").contains(u"employeesByManager"_s));
        QVERIFY(first("employees").contains(u"manager"_s));
        // A table whose only key is a plain id column still reads back its row.
        QCOMPARE(first("audit_log")[u"id"_s].toInt(), 5);
        // A table with no key reads back only its own column; no id attribute is added.
        QCOMPARE(first("tags"), (QJsonObject { { u"label"_s, u"red"_s } }));
        // The table with the quote, dollar sign and line break in its name is still queried, and
        // it answers with zero rows.
        QCOMPARE(answers.value(kOddTable)[u"count"_s].toInt(), 0);

        // The types read back through the models.
        const QJsonObject types = first("all_types");
        // The DECIMAL(10,2) value 12.5 comes back as the string 12.50.
        QCOMPARE(types[u"c_decimal"_s].toString(), u"12.50");
        QCOMPARE(types[u"c_varchar"_s].toString(), u"v");
        QCOMPARE(types[u"c_date"_s].toString(), u"2024-05-01");
        // The enum value inserted as 'it''s' reads back with its single apostrophe.
        QCOMPARE(types[kind == DbType::mysql ? u"c_enum"_s : u"c_mood"_s].toString(), u"it's");
        // toBool is true only for a JSON true, so the column must come back as a real boolean:
        // MySQL's TINYINT(1) as well as Postgres's BOOLEAN.
        if (kind == DbType::mysql)
            QCOMPARE(types[u"c_tinyint1"_s].toBool(), true);
        else
            QCOMPARE(types[u"c_boolean"_s].toBool(), true);
    }
};

// Test entry point that runs without a GUI application object.
QTEST_GUILESS_MAIN(ModelsOnServersTest)
#include "tst_models_on_servers.moc"
