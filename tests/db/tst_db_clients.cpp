/*
 * Integration tests for the MySQL and PostgreSQL database clients. Most tests are data-driven by a
 * kind column, so one test body runs against both servers. A typical test skips unless the
 * environment names a server, creates a ScratchDatabase that is dropped when the scope ends, runs
 * its set-up statements through setUp, and then checks a client obtained from DatabaseClient::of.
 * The cases cover connection error messages, TLS negotiation, schema reading, typed query values,
 * and runs of statements and scripts with their stop-at-failure and transaction rules. They also
 * cover bound parameters, size limits, refused file transfers, row counts and identifier quoting.
 */
#include "db_test_support.h"
#include "services/db/database_client.h"
#include "test_support.h"

#include <QScopeGuard>
#include <QTest>

#include <algorithm>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// Builds a ColumnInfo in field order, so each expected column fits on one line; references
// defaults to no foreign key.
ColumnInfo column(const QString& name, const QString& type, bool nullable, bool primaryKey,
    bool autoIncrement, bool hasDefault, std::optional<ColumnRef> references = std::nullopt)
{
    return ColumnInfo { name, type, nullable, primaryKey, autoIncrement, hasDefault, std::move(references) };
}

ColumnRef ref(const QString& table, const QString& column)
{
    return ColumnRef { table, column };
}

// Collects one column of every row as text, in row order. The lists then compare with QCOMPARE
// whatever native type the driver returned.
QStringList texts(const QueryRows& rows, const QString& column)
{
    QStringList values;
    for (const QueryRow& row : rows)
        values.append(row.value(column).toString());
    return values;
}

/// Runs statements that set up a test and fails loudly when one of them does not work.
void setUp(const DbSettings& settings, const QStringList& statements)
{
    const ScriptResult result = Test::await(DatabaseClient::of(settings)->runStatements(statements));
    // The failure message names the statement that failed and the server's error, so a broken
    // set-up is told apart from a failing check.
    if (!result.ok())
        QFAIL(qPrintable(u"Set-up statement failed: "_s + result.failure()->statement + u" -> "_s
            + *result.failure()->error));
}

} // namespace

/// Both database clients against real servers: every test runs once per kind on a database
/// of its own.
class DbClientsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each kind gets a plain name and names holding a backtick and a double quote. These are the
    // identifier quote characters of MySQL and PostgreSQL, so creating, listing and dropping must
    // quote them.
    void createsAndListsDatabases_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<QString>("suffix");
        for (const DbType kind : { DbType::mysql, DbType::postgres }) {
            const QByteArray name = enumName(kind).toLatin1();
            QTest::addRow("%s plain name", name.constData()) << kind << QString();
            QTest::addRow("%s name with a backtick", name.constData()) << kind << u"_a`b"_s;
            QTest::addRow("%s name with a double quote", name.constData()) << kind << u"_a\"b"_s;
        }
    }
    void createsAndListsDatabases()
    {
        QFETCH(DbType, kind);
        QFETCH(QString, suffix);
        VELMORA_REQUIRE_DB_SERVER(server, kind);

        // The server settings carry no database, so this checks that the server is reachable
        // before anything is created on it.
        Test::await(DatabaseClient::of(server)->testServer());
        const Test::ScratchDatabase scratch(server, Test::uniqueDatabaseName() + suffix);
        const auto client = DatabaseClient::of(scratch.settings);
        QCOMPARE(client->kind(), kind);
        Test::await(client->createDatabaseIfMissing()); // a second time changes nothing
        // A fresh database has no tables, so readSchema must return an empty list.
        QCOMPARE(Test::await(client->readSchema()), QList<TableInfo>());

        const QStringList names = Test::await(client->listDatabases());
        QVERIFY(names.contains(scratch.settings.database));
        // The client must return the names sorted, and the list must include the scratch database
        // under its exact, unquoted name.
        QVERIFY(std::is_sorted(names.begin(), names.end()));
        if (kind == DbType::mysql) {
            // MySQL's system schemas must be hidden. The check ignores case so that an upper-case
            // system name would still be caught.
            for (const QString& hidden :
                { u"information_schema"_s, u"mysql"_s, u"performance_schema"_s, u"sys"_s })
                QVERIFY2(!names.contains(hidden, Qt::CaseInsensitive), qPrintable(hidden));
        } else {
            QVERIFY(names.contains(u"postgres"_s));
            // PostgreSQL's template databases are filtered out, while the default postgres
            // database stays visible.
            QVERIFY(!names.contains(u"template0"_s) && !names.contains(u"template1"_s));
        }
    }

    void connectionFailuresAreSentences_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        // Each row name joins the kind and the fault, for example "postgres bad password". The
        // reason column is a fragment that the error message must contain, compared without regard
        // to case.
        const auto add = [](DbType kind, const char* fault, const QString& reason) {
            QTest::addRow("%s %s", enumName(kind).toLatin1().constData(), fault)
                << kind << QString::fromLatin1(fault) << reason;
        };
        add(DbType::mysql, "wrong host", u"could not be found"_s);
        add(DbType::postgres, "wrong host", u"could not translate host name"_s);
        add(DbType::mysql, "refused port", u"connection was refused"_s);
        add(DbType::postgres, "refused port", u"connection refused"_s);
        add(DbType::mysql, "bad password", u"access denied"_s);
        add(DbType::postgres, "bad password", u"password authentication failed"_s);
        add(DbType::mysql, "missing database", u"unknown database"_s);
        add(DbType::postgres, "missing database", u"does not exist"_s);
        add(DbType::mysql, "no database name", u"enter a database name"_s);
        add(DbType::postgres, "no database name", u"enter a database name"_s);
    }
    void connectionFailuresAreSentences()
    {
        QFETCH(DbType, kind);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        VELMORA_REQUIRE_DB_SERVER(server, kind);

        DbSettings settings = server;
        // A random name makes the missing-database case point at a database that surely does not
        // exist.
        settings.database = Test::uniqueDatabaseName();
        // The .invalid top-level domain is reserved and never resolves. Port 1 is used as a port
        // where nothing listens.
        if (fault == u"wrong host"_s)
            settings.host = u"no-such-host.invalid"_s;
        else if (fault == u"refused port"_s)
            settings.port = 1;
        else if (fault == u"bad password"_s)
            settings.password = u"not-the-password-42"_s;
        // The client is made before the database name is blanked. As
        // clientSeesLaterEditsOfItsSettings shows, the client reads its settings when used, so the
        // blank name still reaches it.
        const auto client = DatabaseClient::of(settings);
        if (fault == u"no database name"_s)
            settings.database = u"  "_s;

        QString message;
        try {
            // A missing database only fails once a session selects it, so that case reads the
            // schema instead of creating the database.
            if (fault == u"missing database"_s)
                Test::await(client->readSchema());
            else
                Test::await(client->createDatabaseIfMissing());
            // This is reached only when the operation succeeded.
            QFAIL("The operation should have failed.");
        } catch (const DatabaseException& e) {
            message = e.message();
        }
        QVERIFY2(message.contains(reason, Qt::CaseInsensitive), qPrintable(message));
        // The blank-name message is not required to carry the connection prefix. Every other fault
        // must begin with it, for example "Could not connect to <label> at <host>:1. " in the
        // refused-port case.
        if (fault != u"no database name"_s) {
            const QString where = u"Could not connect to %1 at %2:%3. "_s.arg(enumLabel(kind), settings.host)
                                      .arg(settings.port);
            QVERIFY2(message.startsWith(where), qPrintable(message));
        }
        // The message must not echo the password, which in the bad-password case is the wrong one
        // just tried.
        QVERIFY2(!message.contains(settings.password), qPrintable(message));
    }

    void clientSeesLaterEditsOfItsSettings_data() { Test::addKindRows(); }
    // The client is built while the port is wrong, and the same settings object is then corrected.
    // The second testServer succeeding shows that the client reads the caller's settings, not a
    // copy made when it was created.
    void clientSeesLaterEditsOfItsSettings()
    {
        QFETCH(DbType, kind);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        DbSettings settings = server;
        settings.port = 1;
        const auto client = DatabaseClient::of(settings);
        QVERIFY_THROWS_EXCEPTION(DatabaseException, Test::await(client->testServer()));
        settings.port = server.port;
        Test::await(client->testServer());
    }

    // TLS whenever the server offers it, and "Require TLS" refuses a server without it. Whether
    // the session is encrypted is the server's word.
    void usesTlsWhenTheServerOffersIt_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<bool>("serverTls");
        QTest::addColumn<bool>("requireTls");
        QTest::newRow("mysql with TLS") << DbType::mysql << true << false;
        QTest::newRow("mysql with TLS, required") << DbType::mysql << true << true;
        QTest::newRow("mysql without TLS") << DbType::mysql << false << false;
        QTest::newRow("mysql without TLS, required") << DbType::mysql << false << true;
        QTest::newRow("postgres without TLS, required") << DbType::postgres << false << true;
    }
    // The rows cover TLS offered and not offered, each with and without "Require TLS". PostgreSQL
    // has only the refusal row.
    void usesTlsWhenTheServerOffersIt()
    {
        QFETCH(DbType, kind);
        QFETCH(bool, serverTls);
        QFETCH(bool, requireTls);
        const char* variable
            = kind == DbType::mysql && !serverTls ? Test::kPlainMySqlVariable : Test::serverVariable(kind);
        VELMORA_REQUIRE_SERVER(url, variable);
        DbSettings settings = Test::serverSettings(kind, url);
        settings.requireTls = requireTls;
        const auto client = DatabaseClient::of(settings);

        // A row that requires TLS from a server without it expects one exact sentence, and ends
        // here.
        if (requireTls && !serverTls) {
            const QString expected
                = u"Could not connect to %1 at %2:%3. The server does not offer TLS, and this "
                  u"connection requires it. Turn on TLS on the server, or turn off \"Require "
                  u"TLS\"."_s.arg(enumLabel(kind), settings.host)
                      .arg(settings.port);
            QString message;
            try {
                Test::await(client->testServer());
            } catch (const DatabaseException& e) {
                message = e.message();
            }
            QCOMPARE(message, expected);
            return;
        }
        // Ssl_cipher is MySQL session status, and it is empty on an unencrypted session. Each row
        // that reaches this line is MySQL, because the only PostgreSQL row returns above.
        const QueryRows rows = Test::await(client->query(u"SHOW SESSION STATUS LIKE 'Ssl_cipher'"_s));
        QCOMPARE(rows.size(), 1);
        const QString cipher = rows.first().value(u"Value"_s).toString();
        // This passes when the cipher is non-empty exactly when the server offers TLS.
        QVERIFY2(cipher.isEmpty() != serverTls, qPrintable(cipher));
    }

    // With "Require TLS", a server without TLS is left at its greeting: no login reaches it.
    void aServerWithoutTlsGetsNoLoginWhenTlsIsRequired()
    {
        VELMORA_REQUIRE_SERVER(url, Test::kPlainMySqlVariable);
        const DbSettings admin = Test::serverSettings(DbType::mysql, url);
        // This gives a user name unique to the run; right(8) keeps a short, random tail of the
        // generated name.
        const QString name = u"tls_"_s + Test::uniqueDatabaseName().right(8);
        // The user is created for both host patterns so that the login matches however the client
        // connects. The general log is switched into a table so that connections can be counted
        // with SQL.
        setUp(admin,
            { u"CREATE USER '%1'@'%' IDENTIFIED BY 'pw-tls'"_s.arg(name),
                u"CREATE USER '%1'@'localhost' IDENTIFIED BY 'pw-tls'"_s.arg(name),
                u"SET GLOBAL log_output = 'TABLE'"_s, u"SET GLOBAL general_log = ON"_s });
        // The guard turns the log off and drops the users even when a check fails midway and
        // returns early.
        const auto cleanUp = qScopeGuard([&] {
            Test::await(DatabaseClient::of(admin)->runStatements(
                { u"SET GLOBAL general_log = OFF"_s, u"DROP USER IF EXISTS '%1'@'%'"_s.arg(name),
                    u"DROP USER IF EXISTS '%1'@'localhost'"_s.arg(name) }));
        });
        // This counts Connect entries whose argument is the user name followed by @, that is,
        // logins the server itself saw.
        const auto logins = [&] {
            const QueryRows rows = Test::await(DatabaseClient::of(admin)->query(
                u"SELECT COUNT(*) AS n FROM mysql.general_log WHERE command_type = 'Connect' AND argument LIKE '%1@%'"_s
                    .arg(name)));
            return rows.first().value(u"n"_s).toLongLong();
        };

        DbSettings settings = admin;
        settings.user = name;
        settings.password = u"pw-tls"_s;
        settings.requireTls = true;
        QVERIFY_THROWS_EXCEPTION(DatabaseException, Test::await(DatabaseClient::of(settings)->testServer()));
        // Zero entries shows that the client gave up before sending any credentials.
        QCOMPARE(logins(), 0);

        // The same login without the requirement is seen by the server.
        settings.requireTls = false;
        Test::await(DatabaseClient::of(settings)->testServer());
        // Exactly one entry shows that the counter does see this user's logins, so the zero above
        // is meaningful.
        QCOMPARE(logins(), 1);
    }

    // Each row holds set-up statements and the schema expected back. Tables come sorted by name
    // and views are left out. Each column gives its name, type, nullable, primary key,
    // auto-increment, default and reference.
    void readsSchema_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QList<TableInfo>>("tables");

        // For MariaDB, the virtual generated column is expected as nullable with a default. Each
        // column of the composite foreign key in parcels maps to its own counterpart in items.
        QTest::newRow("mysql")
            << DbType::mysql
            << QStringList {
                   u"CREATE TABLE customers (id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY, email VARCHAR(120) NOT NULL,"
                   " note TEXT NULL, score DECIMAL(10,2) NOT NULL DEFAULT 0,"
                   " created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP)"_s,
                   u"CREATE TABLE orders (id BIGINT AUTO_INCREMENT PRIMARY KEY, customer_id INT UNSIGNED NOT NULL,"
                   " code VARCHAR(20) NOT NULL, code_upper VARCHAR(20) AS (UPPER(code)) VIRTUAL, parent_id BIGINT NULL,"
                   " CONSTRAINT fk_orders_customer FOREIGN KEY (customer_id) REFERENCES customers (id),"
                   " CONSTRAINT fk_orders_parent FOREIGN KEY (parent_id) REFERENCES orders (id))"_s,
                   u"CREATE TABLE items (order_id BIGINT NOT NULL, line_no INT NOT NULL, PRIMARY KEY (order_id, line_no),"
                   " FOREIGN KEY (order_id) REFERENCES orders (id))"_s,
                   u"CREATE TABLE parcels (id INT AUTO_INCREMENT PRIMARY KEY, line_order BIGINT NOT NULL,"
                   " line_number INT NOT NULL,"
                   " FOREIGN KEY (line_order, line_number) REFERENCES items (order_id, line_no))"_s,
                   u"CREATE VIEW big_orders AS SELECT id FROM orders"_s,
               }
            << QList<TableInfo> {
                   { u"customers"_s,
                       {
                           column(u"id"_s, u"int(10) unsigned"_s, false, true, true, false),
                           column(u"email"_s, u"varchar(120)"_s, false, false, false, false),
                           column(u"note"_s, u"text"_s, true, false, false, true), // MariaDB: default NULL
                           column(u"score"_s, u"decimal(10,2)"_s, false, false, false, true),
                           column(u"created_at"_s, u"timestamp"_s, false, false, false, true),
                       } },
                   { u"items"_s,
                       {
                           column(u"order_id"_s, u"bigint(20)"_s, false, true, false, false, ref(u"orders"_s, u"id"_s)),
                           column(u"line_no"_s, u"int(11)"_s, false, true, false, false),
                       } },
                   { u"orders"_s,
                       {
                           column(u"id"_s, u"bigint(20)"_s, false, true, true, false),
                           column(u"customer_id"_s, u"int(10) unsigned"_s, false, false, false, false,
                               ref(u"customers"_s, u"id"_s)),
                           column(u"code"_s, u"varchar(20)"_s, false, false, false, false),
                           column(u"code_upper"_s, u"varchar(20)"_s, true, false, false, true),
                           column(u"parent_id"_s, u"bigint(20)"_s, true, false, false, true, ref(u"orders"_s, u"id"_s)),
                       } },
                   { u"parcels"_s,
                       {
                           column(u"id"_s, u"int(11)"_s, false, true, true, false),
                           column(u"line_order"_s, u"bigint(20)"_s, false, false, false, false,
                               ref(u"items"_s, u"order_id"_s)),
                           column(u"line_number"_s, u"int(11)"_s, false, false, false, false,
                               ref(u"items"_s, u"line_no"_s)),
                       } },
               };

        // In PostgreSQL, both the SERIAL and the identity columns are expected with auto-increment
        // and a default. A nullable column without DEFAULT has none, unlike the MariaDB note
        // column. notes and tasks share a constraint name, and each must still resolve to its own
        // target table.
        QTest::newRow("postgres")
            << DbType::postgres
            << QStringList {
                   u"CREATE TABLE customers (id SERIAL PRIMARY KEY, email VARCHAR(120) NOT NULL, note TEXT,"
                   " score NUMERIC(10,2) NOT NULL DEFAULT 0, ratio NUMERIC, created_at TIMESTAMP NOT NULL DEFAULT now())"_s,
                   u"CREATE TABLE orders (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                   " customer_id INT NOT NULL REFERENCES customers (id), code CHAR(4) NOT NULL,"
                   " parent_id BIGINT REFERENCES orders (id))"_s,
                   u"CREATE TABLE items (order_id BIGINT NOT NULL REFERENCES orders (id), line_no INT NOT NULL,"
                   " PRIMARY KEY (order_id, line_no))"_s,
                   u"CREATE TABLE parcels (id SERIAL PRIMARY KEY, line_order BIGINT NOT NULL, line_number INT NOT NULL,"
                   " FOREIGN KEY (line_order, line_number) REFERENCES items (order_id, line_no))"_s,
                   // Constraint names are unique per table only: both of these are "fk_target".
                   u"CREATE TABLE notes (id INT PRIMARY KEY, target_id INT,"
                   " CONSTRAINT fk_target FOREIGN KEY (target_id) REFERENCES customers (id))"_s,
                   u"CREATE TABLE tasks (id INT PRIMARY KEY, target_id BIGINT,"
                   " CONSTRAINT fk_target FOREIGN KEY (target_id) REFERENCES orders (id))"_s,
                   u"CREATE VIEW big_orders AS SELECT id FROM orders"_s,
               }
            << QList<TableInfo> {
                   { u"customers"_s,
                       {
                           column(u"id"_s, u"integer"_s, false, true, true, true),
                           column(u"email"_s, u"character varying(120)"_s, false, false, false, false),
                           column(u"note"_s, u"text"_s, true, false, false, false),
                           column(u"score"_s, u"numeric(10,2)"_s, false, false, false, true),
                           column(u"ratio"_s, u"numeric"_s, true, false, false, false),
                           column(u"created_at"_s, u"timestamp without time zone"_s, false, false, false, true),
                       } },
                   { u"items"_s,
                       {
                           column(u"order_id"_s, u"bigint"_s, false, true, false, false, ref(u"orders"_s, u"id"_s)),
                           column(u"line_no"_s, u"integer"_s, false, true, false, false),
                       } },
                   { u"notes"_s,
                       {
                           column(u"id"_s, u"integer"_s, false, true, false, false),
                           column(u"target_id"_s, u"integer"_s, true, false, false, false, ref(u"customers"_s, u"id"_s)),
                       } },
                   { u"orders"_s,
                       {
                           column(u"id"_s, u"bigint"_s, false, true, true, true),
                           column(u"customer_id"_s, u"integer"_s, false, false, false, false, ref(u"customers"_s, u"id"_s)),
                           column(u"code"_s, u"character(4)"_s, false, false, false, false),
                           column(u"parent_id"_s, u"bigint"_s, true, false, false, false, ref(u"orders"_s, u"id"_s)),
                       } },
                   { u"parcels"_s,
                       {
                           column(u"id"_s, u"integer"_s, false, true, true, true),
                           column(u"line_order"_s, u"bigint"_s, false, false, false, false, ref(u"items"_s, u"order_id"_s)),
                           column(u"line_number"_s, u"integer"_s, false, false, false, false, ref(u"items"_s, u"line_no"_s)),
                       } },
                   { u"tasks"_s,
                       {
                           column(u"id"_s, u"integer"_s, false, true, false, false),
                           column(u"target_id"_s, u"bigint"_s, true, false, false, false, ref(u"orders"_s, u"id"_s)),
                       } },
               };
    }
    void readsSchema()
    {
        QFETCH(DbType, kind);
        QFETCH(QStringList, statements);
        QFETCH(QList<TableInfo>, tables);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        setUp(scratch.settings, statements);

        // On a mismatch, QCOMPARE prints both lists through the TableInfo toString overload in
        // db_test_support.
        QCOMPARE(Test::await(DatabaseClient::of(scratch.settings)->readSchema()), tables);
    }

    // The data column is the text expected back from the binary column, which differs by server.
    void queriesTypedValues_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("data");
        QTest::newRow("mysql") << DbType::mysql
                               << QStringList {
                                      u"CREATE TABLE t (id BIGINT PRIMARY KEY, amount DECIMAL(8,2), ratio DOUBLE,"
                                      " name VARCHAR(20), data BLOB, missing INT NULL)"_s,
                                      u"INSERT INTO t VALUES (1, 12.50, 0.5, 'héllo', 'bïn', NULL)"_s,
                                  }
                               << u"bïn"_s; // a blob comes back as text
        // PostgreSQL returns BYTEA as text in its hex output format, starting with \x.
        QTest::newRow("postgres") << DbType::postgres
                                  << QStringList {
                                         u"CREATE TABLE t (id BIGINT PRIMARY KEY, amount NUMERIC(8,2), ratio DOUBLE PRECISION,"
                                         " name VARCHAR(20), data BYTEA, missing INT NULL)"_s,
                                         u"INSERT INTO t VALUES (1, 12.50, 0.5, 'héllo', 'bïn', NULL)"_s,
                                     }
                                  << u"\\x62c3af6e"_s;
    }
    void queriesTypedValues()
    {
        QFETCH(DbType, kind);
        QFETCH(QStringList, statements);
        QFETCH(QString, data);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        setUp(scratch.settings, statements);
        const auto client = DatabaseClient::of(scratch.settings);

        const QueryRows rows = Test::await(client->query(u"SELECT * FROM t"_s));
        QCOMPARE(rows.size(), 1);
        const QueryRow& row = rows.first();
        QCOMPARE(row.columns(),
            (QStringList { u"id"_s, u"amount"_s, u"ratio"_s, u"name"_s, u"data"_s, u"missing"_s }));
        // Integers come back as qlonglong, floating point as double, and SQL NULL as a null
        // QVariant.
        QCOMPARE(row.value(u"id"_s), QVariant(qlonglong(1)));
        QCOMPARE(row.value(u"amount"_s), QVariant(u"12.50"_s)); // decimals stay exact, as text
        QCOMPARE(row.value(u"ratio"_s), QVariant(0.5));
        QCOMPARE(row.value(u"name"_s), QVariant(u"héllo"_s));
        QCOMPARE(row.value(u"data"_s), QVariant(data));
        QVERIFY(row.value(u"missing"_s).isNull());

        try {
            Test::await(client->query(u"SELECT * FROM no_such_table"_s));
            QFAIL("A query of a missing table should throw.");
        } catch (const DatabaseException& e) {
            // The error must name the missing table, so that the user can see which object the
            // failure concerns.
            QVERIFY2(e.message().contains(u"no_such_table"_s), e.what());
        }
    }

    // The rowsLeft column is the number of rows in t after a run that fails on its second
    // statement. Without a transaction the first insert stays (1); in a transaction it is rolled
    // back (0).
    void runStatementsStopsAtFirstFailure_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<bool>("transaction");
        QTest::addColumn<int>("rowsLeft");
        QTest::newRow("mysql") << DbType::mysql << false << 1;
        QTest::newRow("mysql in a transaction") << DbType::mysql << true << 0;
        QTest::newRow("postgres") << DbType::postgres << false << 1;
        QTest::newRow("postgres in a transaction") << DbType::postgres << true << 0;
    }
    void runStatementsStopsAtFirstFailure()
    {
        QFETCH(DbType, kind);
        QFETCH(bool, transaction);
        QFETCH(int, rowsLeft);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        setUp(scratch.settings, { u"CREATE TABLE t (id INT PRIMARY KEY)"_s });
        const auto client = DatabaseClient::of(scratch.settings);

        const QStringList statements {
            u"INSERT INTO t VALUES (1)"_s,
            u"INSERT INTO no_such_table VALUES (2)"_s,
            u"INSERT INTO t VALUES (3)"_s,
        };
        const ScriptResult result = Test::await(client->runStatements(statements, transaction));
        // The run stops at the failing statement, so the third insert gets no result at all.
        QCOMPARE(result.results.size(), 2);
        QCOMPARE(result.results.at(0), (StatementResult { statements.at(0), std::nullopt }));
        QCOMPARE(result.results.at(1).statement, statements.at(1));
        QVERIFY(result.results.at(1).error && result.results.at(1).error->contains(u"no_such_table"_s));
        QVERIFY(!result.ok());
        // failure() is compared by address: it points at the failing entry inside results.
        QCOMPARE(result.failure(), &result.results.at(1));
        // applied counts the statements that succeeded before the failure, here only the first
        // insert.
        QCOMPARE(result.applied(), 1);

        const QStringList ids = texts(Test::await(client->query(u"SELECT id FROM t"_s)), u"id"_s);
        QCOMPARE(ids.size(), rowsLeft);
    }

    void emptyRunsConnectNowhere_data() { Test::addKindRows(); }
    // Nothing listens on this port, so each of these calls passes only if it returns without
    // trying to connect.
    void emptyRunsConnectNowhere()
    {
        QFETCH(DbType, kind);
        DbSettings settings;
        settings.type = kind;
        settings.host = u"127.0.0.1"_s;
        settings.port = 1; // nothing listens here: connecting would throw
        const auto client = DatabaseClient::of(settings);
        QCOMPARE(Test::await(client->runStatements(QStringList {}, true)), ScriptResult {});
        // A bound statement whose list of parameter sets is empty runs zero times, so it too needs
        // no connection.
        QCOMPARE(Test::await(client->runStatements(QList<BoundStatement> { { u"SELECT 1"_s, {} } }, true)),
            ScriptResult {});
        // A script holding only a line comment and a block comment splits into no statements; the
        // semicolon inside the comment does not count.
        const ScriptResult result = Test::await(client->runScript(u"-- nothing to run;\n/* ; */"_s));
        QVERIFY(result.ok());
        QCOMPARE(result.applied(), 0);
    }

    void boundStatementsKeepValuesExact_data() { Test::addKindRows(); }
    void boundStatementsKeepValuesExact()
    {
        QFETCH(DbType, kind);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        const bool pg = kind == DbType::postgres;
        setUp(scratch.settings,
            { u"CREATE TABLE t (id BIGINT PRIMARY KEY, body TEXT NULL)"_s,
                u"CREATE TABLE seen (prepared BIGINT)"_s });
        const auto client = DatabaseClient::of(scratch.settings);

        // The string holds quotes, backslashes, a backtick, a comment marker, a semicolon, a
        // newline, an emoji and a trailing backslash. Each of these would break a value pasted
        // into the SQL text.
        const QString odd = u"it's \\' \" ` -- ; \n \U0001F600 end\\"_s;
        // "x'\" repeated 2500 times gives 7500 characters, followed by an emoji of two UTF-16
        // units.
        const QString long10k = u"x'\\"_s.repeated(2500) + u"\U0001F600"_s;
        // placeholder(n) gives the kind's marker for the nth parameter, so one statement text
        // serves both servers.
        const QString insert = u"INSERT INTO t (id, body) VALUES (%1, %2)"_s.arg(
            client->placeholder(1), client->placeholder(2));
        // What the session itself holds prepared when it gets there, as the server counts it.
        const QString count = pg
            ? u"INSERT INTO seen (prepared) SELECT count(*) FROM pg_prepared_statements"_s
            : u"INSERT INTO seen (prepared) SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS"
              " WHERE VARIABLE_NAME = 'COM_STMT_PREPARE'"_s;
        // The insert has four parameter sets, so it runs four times. The count statement runs once
        // with one empty set. That makes five executions, and five results.
        const QList<BoundStatement> statements {
            { insert,
                { { qlonglong(1), odd }, { qlonglong(2), QVariant() }, { qlonglong(3), long10k },
                    { qlonglong(4), QString() } } },
            { count, { {} } },
        };
        const ScriptResult result = Test::await(client->runStatements(statements, true));
        QVERIFY2(result.ok(), qPrintable(result.failure() ? *result.failure()->error : QString()));
        QCOMPARE(result.results.size(), 5); // one per execution
        QCOMPARE(result.results.first().statement, insert);

        const QueryRows rows
            = Test::await(client->query(u"SELECT id, body, body IS NULL AS absent FROM t ORDER BY id"_s));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).value(u"body"_s).toString(), odd);
        // Row 2 was bound to a null QVariant and must be stored as SQL NULL.
        QVERIFY(rows.at(1).value(u"absent"_s).toBool());
        QCOMPARE(rows.at(2).value(u"body"_s).toString(), long10k);
        QVERIFY(!rows.at(3).value(u"absent"_s).toBool()); // the empty text is not NULL
        // The count of 2 means one preparation for all four runs of the insert, plus one for the
        // count statement itself.
        QCOMPARE(texts(Test::await(client->query(u"SELECT prepared FROM seen"_s)), u"prepared"_s),
            QStringList { u"2"_s });
    }

    // The lose column chooses between a statement that fails and one that ends its own session.
    void boundRunStopsAtFailureAndLostConnection_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<bool>("lose");
        for (const DbType kind : { DbType::mysql, DbType::postgres }) {
            const QByteArray name = enumName(kind).toLatin1();
            QTest::addRow("%s failing statement", name.constData()) << kind << false;
            QTest::addRow("%s session killed", name.constData()) << kind << true;
        }
    }
    void boundRunStopsAtFailureAndLostConnection()
    {
        QFETCH(DbType, kind);
        QFETCH(bool, lose);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        setUp(scratch.settings, { u"CREATE TABLE t (id INT PRIMARY KEY)"_s });
        const auto client = DatabaseClient::of(scratch.settings);

        const QString insert = u"INSERT INTO t (id) VALUES (%1)"_s.arg(client->placeholder(1));
        // Without a lost session, the second statement repeats the insert with 5 twice, and the
        // second run hits the duplicate key. With one, the statement ends the client's own
        // session.
        const QString breaking = !lose ? insert // the second run repeats a key
            : kind == DbType::postgres ? u"SELECT pg_terminate_backend(pg_backend_pid())"_s
                                       : u"KILL CONNECTION_ID()"_s;
        const QList<BoundStatement> statements {
            { insert, { { 1 }, { 2 } } },
            { breaking,
                { lose ? QVariantList {} : QVariantList { 5 },
                    lose ? QVariantList {} : QVariantList { 5 } } },
            { insert, { { 3 } } },
        };
        const ScriptResult result = Test::await(client->runStatements(statements, true));
        QVERIFY(!result.ok());
        // With a failing statement there are four results: inserts 1 and 2, then 5 succeeds and 5
        // again fails, so applied is 3. With a lost session there are three results: inserts 1 and
        // 2, then the first kill fails, so applied is 2.
        QCOMPARE(result.results.size(), lose ? 3 : 4);
        QCOMPARE(result.applied(), lose ? 2 : 3);
        QCOMPARE(result.failure()->statement, breaking);
        // In a transaction nothing stays, whether a statement failed or the session died.
        QCOMPARE(texts(Test::await(client->query(u"SELECT id FROM t"_s)), u"id"_s), QStringList());

        // Without a transaction the runs before the failure stay.
        if (!lose) {
            // The same statements without a transaction keep 1, 2 and the first 5. The duplicate 5
            // fails, so the insert of 3 never runs.
            const ScriptResult kept = Test::await(client->runStatements(statements, false));
            QCOMPARE(kept.applied(), 3);
            QCOMPARE(texts(Test::await(client->query(u"SELECT id FROM t ORDER BY id"_s)), u"id"_s),
                (QStringList { u"1"_s, u"2"_s, u"5"_s }));
        }
    }

    void runScriptSplitsAndReportsSyntaxErrors_data() { Test::addKindRows(); }
    void runScriptSplitsAndReportsSyntaxErrors()
    {
        QFETCH(DbType, kind);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        const auto client = DatabaseClient::of(scratch.settings);

        // The script has a line comment, a semicolon and a doubled quote inside string literals, a
        // block comment after a semicolon, a misspelled SELECT, and a final insert that must never
        // run.
        const ScriptResult result = Test::await(
            client->runScript(u"-- the notes\n"
                              "CREATE TABLE notes (id INT PRIMARY KEY, body VARCHAR(100));\n"
                              "INSERT INTO notes VALUES (1, 'a; b'), (2, 'it''s'); /* two rows */\n"
                              "SELEC 1;\n"
                              "INSERT INTO notes VALUES (3, 'never');\n"_s));
        // Three results: the create, the insert of two rows, and the failing statement.
        QCOMPARE(result.results.size(), 3);
        QCOMPARE(result.applied(), 2);
        QVERIFY(result.failure());
        // A comment after a semicolon belongs to the next statement. Leading whitespace and the
        // closing semicolon are not part of the statement text.
        QCOMPARE(result.failure()->statement, u"/* two rows */\nSELEC 1"_s);
        QVERIFY2(result.failure()->error->contains(u"syntax"_s), qPrintable(*result.failure()->error));
        // The semicolon inside quotes did not split the statement, and the doubled quote is stored
        // as one.
        QCOMPARE(texts(Test::await(client->query(u"SELECT body FROM notes ORDER BY id"_s)), u"body"_s),
            (QStringList { u"a; b"_s, u"it's"_s }));
    }

    void runsLargeScript_data() { Test::addKindRows(); }
    void runsLargeScript()
    {
        QFETCH(DbType, kind);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        const auto client = DatabaseClient::of(scratch.settings);

        // About 20 MB: 2000 inserts of 10 000 characters with semicolons and quotes in them.
        const QString body = u"a;b''c"_s.repeated(1666) + u"abcd"_s;
        QString script = u"CREATE TABLE big (id INT PRIMARY KEY, body TEXT);\n"_s;
        for (int id = 1; id <= 2000; ++id)
            script += u"INSERT INTO big VALUES (%1, '%2');\n"_s.arg(id).arg(body);
        // 2000 lines of 10 000 characters each, plus the SQL around them, exceed 20 million
        // characters.
        QVERIFY(script.size() > 20'000'000);

        const ScriptResult result = Test::await(client->runScript(script));
        QVERIFY2(result.ok(), qPrintable(result.failure() ? *result.failure()->error : QString()));
        // 2001 is the create statement plus the 2000 inserts.
        QCOMPARE(result.applied(), 2001);
        const QueryRows rows = Test::await(client->query(u"SELECT body FROM big WHERE id = 2000"_s));
        // In SQL, '' is an escaped quote, so the stored body has single quotes: 1666 × 5 + 4 =
        // 8334 characters.
        QCOMPARE(rows.first().value(u"body"_s).toString(), QString(body).replace(u"''"_s, u"'"_s));
    }

    void hugeStatementFailsClearly_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("mysql") << DbType::mysql << u"Split it into smaller statements"_s;
        QTest::newRow("postgres") << DbType::postgres << QString(); // no such limit
    }
    // The second statement holds 20 million x characters inside its literal.
    void hugeStatementFailsClearly()
    {
        QFETCH(DbType, kind);
        QFETCH(QString, error);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        const auto client = DatabaseClient::of(scratch.settings);
        setUp(scratch.settings, { u"CREATE TABLE big (id INT PRIMARY KEY, body TEXT)"_s });

        // One 20 MB statement, in a transaction with a small one.
        const QStringList statements {
            u"INSERT INTO big VALUES (1, 'small')"_s,
            u"INSERT INTO big VALUES (2, '%1')"_s.arg(QString(20'000'000, u'x')),
        };
        const ScriptResult result = Test::await(client->runStatements(statements, true));
        const QueryRows rows = Test::await(client->query(u"SELECT id FROM big"_s));
        // An empty error means the statement is expected to pass. Otherwise the small insert
        // succeeds, the huge one fails with the given text, and the transaction leaves no rows
        // behind.
        if (error.isEmpty()) {
            QVERIFY(result.ok());
            QCOMPARE(rows.size(), 2);
        } else {
            QCOMPARE(result.applied(), 1);
            QVERIFY2(result.failure()->error->contains(error), qPrintable(*result.failure()->error));
            QCOMPARE(rows.size(), 0);
        }
    }

    void clientFileTransfersAreRefused_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<QString>("statement");
        // The server may not read the studio's files; COPY from the client has no data to send.
        QTest::newRow("mysql") << DbType::mysql << u"LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE t"_s;
        QTest::newRow("postgres") << DbType::postgres << u"COPY t FROM STDIN"_s;
    }
    void clientFileTransfersAreRefused()
    {
        QFETCH(DbType, kind);
        QFETCH(QString, statement);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        const auto client = DatabaseClient::of(scratch.settings);
        setUp(scratch.settings, { u"CREATE TABLE t (name TEXT)"_s });

        // The statement after the transfer must not run, so the only result is the failure itself.
        const ScriptResult result
            = Test::await(client->runStatements({ statement, u"INSERT INTO t VALUES ('after')"_s }));
        QCOMPARE(result.results.size(), 1);
        QVERIFY(result.failure());
        // The table stays empty: the refused transfer added nothing, and the later insert was
        // never reached.
        QCOMPARE(texts(Test::await(client->query(u"SELECT name FROM t"_s)), u"name"_s), QStringList());
    }

    void countsRowsOfOddlyNamedTables_data() { Test::addKindRows(); }
    void countsRowsOfOddlyNamedTables()
    {
        QFETCH(DbType, kind);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        const auto client = DatabaseClient::of(scratch.settings);
        // Each name holds one server's identifier quote character, so quote() must escape it when
        // the tables are created.
        const QString tick = u"odd`tick"_s, quote = u"odd\"quote"_s;
        setUp(scratch.settings,
            {
                u"CREATE TABLE plain (id INT)"_s,
                u"CREATE TABLE %1 (id INT)"_s.arg(client->quote(tick)),
                u"CREATE TABLE %1 (id INT)"_s.arg(client->quote(quote)),
                u"INSERT INTO %1 VALUES (1), (2)"_s.arg(client->quote(tick)),
                u"INSERT INTO %1 VALUES (1), (2), (3)"_s.arg(client->quote(quote)),
            });

        // Each requested name maps to its row count. A table that does not exist maps to -1
        // instead of failing the whole call.
        const QMap<QString, qint64> counts
            = Test::await(client->rowCounts({ u"plain"_s, tick, quote, u"no_such_table"_s }));
        const QMap<QString, qint64> expected { { u"plain"_s, 0 }, { tick, 2 }, { quote, 3 },
            { u"no_such_table"_s, -1 } };
        QCOMPARE(counts, expected);
    }

    void quotesNames_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        // MySQL doubles the backtick inside backticks and leaves the double quote alone.
        // PostgreSQL doubles the double quote inside double quotes and leaves the backtick alone.
        QTest::newRow("mysql") << DbType::mysql << u"a`b\"c"_s << u"`a``b\"c`"_s;
        QTest::newRow("postgres") << DbType::postgres << u"a`b\"c"_s << u"\"a`b\"\"c\""_s;
    }
    void quotesNames()
    {
        QFETCH(DbType, kind);
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        // Settings with only the kind suffice here, since quoting needs no server.
        DbSettings settings;
        settings.type = kind;
        QCOMPARE(DatabaseClient::of(settings)->quote(name), quoted);
    }
};

// This gives a main function with a QCoreApplication and no GUI, so the tests run without a
// display.
QTEST_GUILESS_MAIN(DbClientsTest)
#include "tst_db_clients.moc"
