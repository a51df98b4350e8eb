/*
 * Runs the sample-data writer against real MySQL and PostgreSQL servers and checks what the
 * database holds afterwards. Each test obtains a server through VELMORA_REQUIRE_DB_SERVER, creates
 * a Test::ScratchDatabase and builds its tables with setUp. It then calls seed, which reads the
 * live schema through the client before building a SeedWriter and awaiting its write. Results are
 * judged by the outcome's statement results, per-table counts and account list, and by follow-up
 * queries that texts flattens to strings. The cases cover id shifting past existing rows,
 * foreign-key ordering, batch sizes, boolean coercion, input cleaning, all-or-nothing failure and
 * password hashing.
 */
#include "config/built_in_settings.h"
#include "db_test_support.h"
#include "services/db/database_client.h"
#include "services/db/seed_writer.h"
#include "test_support.h"

#include <QSet>
#include <QTest>

#include <crypt.h>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

using Row = QList<std::optional<QString>>;

// Flattens one column of a query result to strings, writing a null cell as the text NULL so
// comparisons can tell a null from an empty string.
QStringList texts(const QueryRows& rows, const QString& column)
{
    QStringList values;
    for (const QueryRow& row : rows)
        values.append(row.value(column).isNull() ? u"NULL"_s : row.value(column).toString());
    return values;
}

// Runs the statements through a client for the scratch settings and turns the first failing
// statement, with its server error, into a test failure.
void setUp(const DbSettings& settings, const QStringList& statements)
{
    const ScriptResult result = Test::await(DatabaseClient::of(settings)->runStatements(statements));
    if (!result.ok())
        QFAIL(qPrintable(u"Set-up statement failed: "_s + result.failure()->statement + u" -> "_s
            + *result.failure()->error));
}

// Gives the error of the failing statement, or an empty string when there is none, for use as a
// QVERIFY2 message.
QString failureText(const SeedOutcome& outcome)
{
    return outcome.result.failure() ? *outcome.result.failure()->error : QString();
}

/// Writes the seed with the schema as the server reports it.
SeedOutcome seed(
    DatabaseClient& client, const QList<SeedTable>& tables, std::optional<AuthInfo> auth = std::nullopt)
{
    // The schema is read from the server before the writer is built, so the writer works from the
    // tables and columns that actually exist.
    SeedWriter writer(client, Test::await(client.readSchema()), std::move(auth));
    return Test::await(writer.write(tables));
}

// Per kind, the column type of an integer primary key that the server fills in itself.
QString autoKey(DbType kind)
{
    return kind == DbType::postgres ? u"SERIAL PRIMARY KEY"_s : u"INT AUTO_INCREMENT PRIMARY KEY"_s;
}

/// A child row for each of the AI's parent ids 1..n, linking to it.
QList<Row> linkedRows(int n, int first = 1)
{
    // With the defaults, n = 3 gives rows 1, 2 and 3, each linking to the parent with the same id.
    QList<Row> rows;
    for (int i = first; i < first + n; ++i)
        rows.append(Row { QString::number(i), u"child %1"_s.arg(i), QString::number(i) });
    return rows;
}

} // namespace

/// The sample-data writer against real servers: what ends up in the database after a write.
class SeedWriterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shiftsIdsPastExistingRowsAndLinksFollow_data() { Test::addKindRows(); }
    void shiftsIdsPastExistingRowsAndLinksFollow()
    {
        QFETCH(DbType, kind);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        const bool pg = kind == DbType::postgres;
        QStringList setup {
            // On PostgreSQL an identity that refuses ids unless told to override it.
            u"CREATE TABLE parents (id %1, name VARCHAR(40) NOT NULL)"_s.arg(
                pg ? u"INT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"_s : autoKey(kind)),
            u"CREATE TABLE children (id %1, name VARCHAR(40), parent_id INT NOT NULL REFERENCES parents (id))"_s
                .arg(autoKey(kind)),
        };
        // Twelve existing parents take ids 1 to 12, so the seeded parent ids 1 to 8 are expected
        // to land at 13 to 20.
        for (int i = 1; i <= 12; ++i)
            setup.append(u"INSERT INTO parents (name) VALUES ('old %1')"_s.arg(i));
        setUp(scratch.settings, setup);
        const auto client = DatabaseClient::of(scratch.settings);

        QList<Row> parents;
        for (int i = 1; i <= 8; ++i)
            parents.append(Row { QString::number(i), u"new %1"_s.arg(i) });
        // Children come first in the answer: parents still go in first.
        const SeedOutcome outcome = seed(*client,
            { SeedTable { u"children"_s, { u"id"_s, u"name"_s, u"parent_id"_s }, linkedRows(8) },
                SeedTable { u"parents"_s, { u"id"_s, u"name"_s }, parents } });
        QVERIFY2(outcome.result.ok(), qPrintable(failureText(outcome)));
        QCOMPARE(outcome.counts, (QMap<QString, int> { { u"children"_s, 8 }, { u"parents"_s, 8 } }));
        // Parents go in first, and on PostgreSQL their GENERATED ALWAYS identity only accepts
        // explicit ids with OVERRIDING SYSTEM VALUE in that first statement.
        if (pg)
            QVERIFY(outcome.result.results.first().statement.contains(u"OVERRIDING SYSTEM VALUE"_s));

        const QueryRows rows
            = Test::await(client->query(u"SELECT id, name FROM parents WHERE id > 12 ORDER BY id"_s));
        QCOMPARE(texts(rows, u"id"_s),
            (QStringList { u"13"_s, u"14"_s, u"15"_s, u"16"_s, u"17"_s, u"18"_s, u"19"_s, u"20"_s }));
        // The lowest shifted id carries the first seeded row, so the shift keeps the rows in
        // order.
        QCOMPARE(rows.first().value(u"name"_s).toString(), u"new 1"_s);
        // Child 5 named parent 5 before the shift; the join must now find it under the parent at
        // 18 that is named new 5.
        QCOMPARE(
            texts(
                Test::await(client->query(
                    u"SELECT c.name FROM children c JOIN parents p ON p.id = c.parent_id WHERE p.name = 'new 5'"_s)),
                u"name"_s),
            QStringList { u"child 5"_s });

        // The key's generator continues after the inserted ids.
        setUp(scratch.settings,
            { u"INSERT INTO parents (name) VALUES ('plain')"_s,
                u"INSERT INTO children (name, parent_id) VALUES ('plain', 21)"_s });
        // Parents end at 20, so the next generated id is 21; children had no earlier rows and took
        // 1 to 8, so theirs is 9.
        QCOMPARE(texts(Test::await(client->query(u"SELECT id FROM parents WHERE name = 'plain'"_s)), u"id"_s),
            QStringList { u"21"_s });
        QCOMPARE(
            texts(Test::await(client->query(u"SELECT id FROM children WHERE name = 'plain'"_s)), u"id"_s),
            QStringList { u"9"_s });
    }

    void insertsTablesLinkingEachOther_data() { Test::addKindRows(); }
    void insertsTablesLinkingEachOther()
    {
        QFETCH(DbType, kind);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        // Teams and players reference each other, and players also reference themselves, so no
        // order of whole tables alone satisfies every key.
        setUp(scratch.settings,
            { u"CREATE TABLE teams (id INT PRIMARY KEY, captain_id INT NULL)"_s,
                u"CREATE TABLE players (id INT PRIMARY KEY, team_id INT NULL REFERENCES teams (id),"
                " mentor_id INT NULL REFERENCES players (id))"_s,
                u"ALTER TABLE teams ADD CONSTRAINT teams_captain FOREIGN KEY (captain_id) REFERENCES players (id)"_s });
        const auto client = DatabaseClient::of(scratch.settings);

        // Teams name no captain yet, so they can go first; players link to teams and to each other.
        const SeedOutcome outcome = seed(*client,
            { SeedTable { u"teams"_s, { u"id"_s, u"captain_id"_s }, { Row { u"1"_s, std::nullopt } } },
                SeedTable { u"players"_s, { u"id"_s, u"team_id"_s, u"mentor_id"_s },
                    { Row { u"1"_s, u"1"_s, std::nullopt }, Row { u"2"_s, u"1"_s, u"1"_s } } } });
        QVERIFY2(outcome.result.ok(), qPrintable(failureText(outcome)));
        QCOMPARE(outcome.counts, (QMap<QString, int> { { u"players"_s, 2 }, { u"teams"_s, 1 } }));
        // The second player's mentor is the first player, inserted into the same table, and the
        // first player's null mentor stays null.
        QCOMPARE(
            texts(Test::await(client->query(u"SELECT mentor_id FROM players ORDER BY id"_s)), u"mentor_id"_s),
            (QStringList { u"NULL"_s, u"1"_s }));
    }

    void insertsFiftyRowsPerStatement_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("rowsPerExecution");
        for (const DbType kind : { DbType::mysql, DbType::postgres }) {
            const QByteArray name = enumName(kind).toLatin1();
            // 120 rows at 50 per statement give batches of 50, 50 and 20.
            QTest::addRow("%s 120 rows", name.constData()) << kind << 2 << 120 << QList<int> { 50, 50, 20 };
            // 50 rows of 1,400 columns would need 70,000 markers; 46 rows stay within 65,535.
            QTest::addRow("%s very wide table", name.constData())
                << kind << 1400 << 50 << QList<int> { 46, 4 };
        }
    }
    void insertsFiftyRowsPerStatement()
    {
        QFETCH(DbType, kind);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QList<int>, rowsPerExecution);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        // Column c0 holds the row number as primary key; every other column gets the constant 7.
        QStringList definitions { u"c0 INT PRIMARY KEY"_s };
        QStringList names { u"c0"_s };
        for (int c = 1; c < columns; ++c) {
            definitions.append(u"c%1 SMALLINT"_s.arg(c));
            names.append(u"c%1"_s.arg(c));
        }
        // InnoDB stops at 1,017 columns; Aria takes more.
        setUp(scratch.settings,
            { u"CREATE TABLE wide (%1)%2"_s.arg(definitions.join(u", "_s),
                kind == DbType::mysql && columns > 1000 ? u" ENGINE=Aria"_s : QString()) });
        const auto client = DatabaseClient::of(scratch.settings);

        SeedTable table { u"wide"_s, names, {} };
        for (int r = 1; r <= rows; ++r) {
            Row row(columns, u"7"_s);
            row[0] = QString::number(r);
            table.rows.append(row);
        }
        const SeedOutcome outcome = seed(*client, { table });
        QVERIFY2(outcome.result.ok(), qPrintable(failureText(outcome)));
        QList<int> executed;
        QSet<QString> prepared;
        for (const StatementResult& result : outcome.result.results) {
            // A statement with k row groups has k - 1 separators "), (", so adding one gives the
            // number of rows it carried.
            executed.append(int(result.statement.count(u"), ("_s)) + 1);
            prepared.insert(result.statement);
        }
        QCOMPARE(executed, rowsPerExecution);
        // Full batches reuse one statement text and the shorter last batch needs a second, so
        // exactly two distinct texts are expected.
        QCOMPARE(prepared.size(), 2);
        QCOMPARE(texts(Test::await(client->query(u"SELECT COUNT(*) AS n FROM wide"_s)), u"n"_s),
            QStringList { QString::number(rows) });
    }

    void booleansGoInAsTheServerReadsThem_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("readBack");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("stored");
        // The cells mix a lowercase word, an uppercase word padded with spaces and a digit, all
        // expected to become booleans.
        const QStringList cells { u"true"_s, u" FALSE "_s, u"1"_s };
        QTest::newRow("mysql tinyint(1)") << DbType::mysql << u"TINYINT(1)"_s << u"flag"_s << cells
                                          << QStringList { u"1"_s, u"0"_s, u"1"_s };
        // BIT(1) is read back through flag + 0 so the column arrives as a number rather than as
        // bits.
        QTest::newRow("mysql bit(1)") << DbType::mysql << u"BIT(1)"_s << u"flag + 0"_s << cells
                                      << QStringList { u"1"_s, u"0"_s, u"1"_s };
        QTest::newRow("mysql boolean")
            << DbType::mysql << u"BOOLEAN"_s << u"flag"_s << cells << QStringList { u"1"_s, u"0"_s, u"1"_s };
        // PostgreSQL prints booleans as true and false, so the column is cast to text for
        // comparison.
        QTest::newRow("postgres boolean") << DbType::postgres << u"BOOLEAN"_s << u"flag::text"_s << cells
                                          << QStringList { u"true"_s, u"false"_s, u"true"_s };
    }
    void booleansGoInAsTheServerReadsThem()
    {
        QFETCH(DbType, kind);
        QFETCH(QString, type);
        QFETCH(QString, readBack);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, stored);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        setUp(scratch.settings, { u"CREATE TABLE flags (id INT PRIMARY KEY, flag %1 NOT NULL)"_s.arg(type) });
        const auto client = DatabaseClient::of(scratch.settings);

        SeedTable table { u"flags"_s, { u"id"_s, u"flag"_s }, {} };
        for (qsizetype i = 0; i < cells.size(); ++i)
            table.rows.append(Row { QString::number(i + 1), cells.at(i) });
        const SeedOutcome outcome = seed(*client, { table });
        QVERIFY2(outcome.result.ok(), qPrintable(failureText(outcome)));
        QCOMPARE(texts(Test::await(client->query(u"SELECT %1 AS v FROM flags ORDER BY id"_s.arg(readBack))),
                     u"v"_s),
            stored);
    }

    void cleansInputAndKeepsTextsIntact_data() { Test::addKindRows(); }
    void cleansInputAndKeepsTextsIntact()
    {
        QFETCH(DbType, kind);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        const auto client = DatabaseClient::of(scratch.settings);
        // A table name holding a single quote, a backtick, a double quote and a backslash, which
        // is created and queried only through client->quote.
        const QString odd = u"it's `odd\" ta\\ble"_s;
        setUp(scratch.settings,
            { u"CREATE TABLE %1 (id %2, body TEXT NULL, note VARCHAR(20) NULL)"_s.arg(
                  client->quote(odd), autoKey(kind)),
                u"INSERT INTO %1 (body) VALUES ('there before')"_s.arg(client->quote(odd)) });

        const QString quotes = u"O'Brien said \"hi\"; -- ok \\' \\\\n \\ end\\"_s;
        const QString emoji = u"\U0001F600 caf\u00e9 \U0001F44D"_s;
        // 2,499 repeats of a four-character chunk holding a quote and a backslash, followed by an
        // emoji and ok, come to about 10,000 UTF-16 units.
        const QString long10k = u"ab'\\"_s.repeated(2499) + u"\U0001F600ok"_s;
        // The tables that do not exist are expected to be skipped and the unknown column dropped,
        // so only three rows of the odd table are counted.
        const SeedOutcome outcome = seed(*client,
            {
                SeedTable { u"no_such_table"_s, { u"id"_s }, { Row { u"1"_s } } },
                SeedTable { odd, { u"id"_s, u"unknown"_s, u"body"_s, u"note"_s },
                    {
                        Row { u"1"_s, u"x"_s, quotes, emoji },
                        Row { u"2"_s, u"x"_s, u"short"_s }, // too short: dropped
                        Row { u"3"_s, u"x"_s, long10k, u"'; DROP TABLE x; --"_s },
                        Row { u" 4 "_s, u"x"_s, std::nullopt, u""_s },
                    } },
                SeedTable { u"ghost"_s, { u"nothing"_s }, { Row { u"1"_s } } },
            });
        QVERIFY2(outcome.result.ok(), qPrintable(failureText(outcome)));
        QCOMPARE(outcome.counts, (QMap<QString, int> { { odd, 3 } }));

        const QueryRows rows = Test::await(client->query(
            u"SELECT id, body, note, note IS NULL AS absent FROM %1 ORDER BY id"_s.arg(client->quote(odd))));
        // The existing row holds id 1, so seeded ids 1, 3 and 4 (the last written with spaces)
        // shift by one to 2, 4 and 5.
        QCOMPARE(texts(rows, u"id"_s), (QStringList { u"1"_s, u"2"_s, u"4"_s, u"5"_s }));
        QCOMPARE(texts(rows, u"body"_s), (QStringList { u"there before"_s, quotes, long10k, u"NULL"_s }));
        QCOMPARE(texts(rows, u"note"_s), (QStringList { u"NULL"_s, emoji, u"'; DROP TABLE x; --"_s, u""_s }));
        QVERIFY(!rows.at(3).value(u"absent"_s).toBool()); // the empty text stays text

        // The highest id after the seed is 5, so a plain insert must get 6, which shows the
        // generator was moved past the shifted ids.
        setUp(scratch.settings, { u"INSERT INTO %1 (body) VALUES ('after')"_s.arg(client->quote(odd)) });
        QCOMPARE(texts(Test::await(client->query(u"SELECT MAX(id) AS m FROM %1"_s.arg(client->quote(odd)))),
                     u"m"_s),
            QStringList { u"6"_s });
    }

    void failureLeavesEveryTableAsItWas_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<QString>("badId");
        QTest::addColumn<bool>("killSession");
        // For each kind, the last insert fails in one of three ways: a key that repeats child 1,
        // an id that is not a number, or a trigger that ends the session.
        for (const DbType kind : { DbType::mysql, DbType::postgres }) {
            const QByteArray name = enumName(kind).toLatin1();
            QTest::addRow("%s repeated key in the last insert", name.constData()) << kind << u"1"_s << false;
            QTest::addRow("%s id that is no integer", name.constData()) << kind << u"seven"_s << false;
            QTest::addRow("%s session lost in the last insert", name.constData()) << kind << u"99"_s << true;
        }
    }
    void failureLeavesEveryTableAsItWas()
    {
        QFETCH(DbType, kind);
        QFETCH(QString, badId);
        QFETCH(bool, killSession);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        const bool pg = kind == DbType::postgres;
        QStringList setup {
            u"CREATE TABLE parents (id %1, name VARCHAR(40) NOT NULL)"_s.arg(autoKey(kind)),
            u"CREATE TABLE children (id INT PRIMARY KEY, name VARCHAR(40), parent_id INT NOT NULL REFERENCES parents (id))"_s,
            u"INSERT INTO parents (name) VALUES ('old 1'), ('old 2')"_s,
        };
        // On PostgreSQL the trigger calls a function that terminates its own backend when the row
        // with id 99 arrives; on MySQL the trigger kills its own connection.
        if (killSession && pg) {
            setup.append(
                u"CREATE FUNCTION kill_session() RETURNS trigger LANGUAGE plpgsql AS "
                "'BEGIN IF NEW.id = 99 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END'"_s);
            setup.append(
                u"CREATE TRIGGER kill_session BEFORE INSERT ON children FOR EACH ROW EXECUTE FUNCTION kill_session()"_s);
        } else if (killSession) {
            setup.append(u"CREATE TRIGGER kill_session BEFORE INSERT ON children FOR EACH ROW "
                         "BEGIN IF NEW.id = 99 THEN KILL CONNECTION_ID(); END IF; END"_s);
        }
        setUp(scratch.settings, setup);
        const auto client = DatabaseClient::of(scratch.settings);

        // 60 children: the second statement, the last one, carries the bad row.
        QList<Row> children = linkedRows(59);
        // All 59 valid children link to seeded parent 1, so only the last row can fail.
        for (Row& row : children)
            row[2] = u"1"_s;
        // Row 60 falls into the second batch, whose 10 rows make up the last statement.
        children.append(Row { badId, u"bad"_s, u"1"_s });
        const SeedOutcome outcome = seed(*client,
            { SeedTable { u"parents"_s, { u"id"_s, u"name"_s }, { Row { u"1"_s, u"new"_s } } },
                SeedTable { u"children"_s, { u"id"_s, u"name"_s, u"parent_id"_s }, children } },
            AuthInfo {});
        QVERIFY(!outcome.result.ok());
        // The failure is expected on the last statement executed, the second children batch.
        QCOMPARE(outcome.result.failure(), &outcome.result.results.last());
        QCOMPARE(outcome.result.applied(), pg ? 3 : 2); // parents (and their sequence), the first 50 children
        // Counts and accounts stay empty when the write fails, even though some statements had
        // been applied.
        QCOMPARE(outcome.counts, (QMap<QString, int> {}));
        QCOMPARE(outcome.accounts, QStringList());

        // A fresh client does the check because the writing session may have been killed; the two
        // original parents and no children must remain, so the applied statements were undone.
        const auto after = DatabaseClient::of(scratch.settings);
        QCOMPARE(Test::await(after->rowCounts({ u"parents"_s, u"children"_s })),
            (QMap<QString, qint64> { { u"parents"_s, 2 }, { u"children"_s, 0 } }));
    }

    void accountsGetOneVerifiableHash_data() { Test::addKindRows(); }
    void accountsGetOneVerifiableHash()
    {
        QFETCH(DbType, kind);
        VELMORA_REQUIRE_DB_SERVER(server, kind);
        const Test::ScratchDatabase scratch(server);
        setUp(scratch.settings,
            { u"CREATE TABLE members (member_id %1, login VARCHAR(80) NULL, secret VARCHAR(100) NOT NULL)"_s
                    .arg(autoKey(kind)) });
        const auto client = DatabaseClient::of(scratch.settings);
        // Names the table and its id, login and password columns so the writer knows which rows
        // are accounts.
        AuthInfo auth;
        auth.table = u"members"_s;
        auth.idColumn = u"member_id"_s;
        auth.emailColumn = u"login"_s;
        auth.passwordColumn = u"secret"_s;

        // Each password cell, whether plain text, null or empty, is expected to be replaced by the
        // same hash, and only rows with a login appear in accounts.
        const SeedOutcome outcome = seed(*client,
            { SeedTable { u"members"_s, { u"member_id"_s, u"login"_s, u"secret"_s },
                { Row { u"1"_s, u"ada@example.com"_s, u"plain text"_s },
                    Row { u"2"_s, std::nullopt, std::nullopt },
                    Row { u"3"_s, u"bob@example.com"_s, u""_s } } } },
            auth);
        QVERIFY2(outcome.result.ok(), qPrintable(failureText(outcome)));
        QCOMPARE(outcome.accounts, (QStringList { u"ada@example.com"_s, u"bob@example.com"_s }));

        const QStringList hashes = texts(
            Test::await(client->query(u"SELECT secret FROM members ORDER BY member_id"_s)), u"secret"_s);
        QCOMPARE(hashes.size(), 3);
        // A single distinct value across the three rows means one hash was computed and reused.
        QCOMPARE(QSet<QString>(hashes.cbegin(), hashes.cend()).size(), 1);
        const QByteArray hash = hashes.first().toUtf8();
        // The $2a$10$ prefix is the bcrypt format with cost 10.
        QVERIFY2(hash.startsWith("$2a$10$"), hash.constData());
        crypt_data data {};
        // crypt_rn hashes the sample password using the stored hash as its setting, which reuses
        // its salt and cost, so a match proves the hash is of that password.
        const char* again = crypt_rn(
            BuiltInSettings::samplePassword().toUtf8().constData(), hash.constData(), &data, sizeof data);
        QVERIFY(again);
        QCOMPARE(QByteArray(again), hash);
        const char* wrong = crypt_rn("not the password", hash.constData(), &data, sizeof data);
        // A wrong password must either fail to hash or give a different result.
        QVERIFY(!wrong || QByteArray(wrong) != hash);
    }
};

QTEST_GUILESS_MAIN(SeedWriterTest)
#include "tst_seed_writer.moc"
