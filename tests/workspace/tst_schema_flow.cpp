/*
 * Runs the workspace's database flow against real MySQL and PostgreSQL servers whose URLs come
 * from environment variables, with each AI answer served from a JSON script written into the local
 * service's scripts folder. Each test gets a workspace from workspaceOn, which picks a randomly
 * named database and records the server. It then drives askSchema, applySql, seedData or
 * updatePagesForSchema and checks the draft, toasts, conversation text, project tables and the
 * rows on the server. init puts the original seed answer back before every test, and cleanup drops
 * the recorded database unless a test has cleared m_server.
 */
#include "config/built_in_settings.h"
#include "core/secure_random.h"
#include "services/db/sql_splitter.h"
#include "workspace_fixture.h"

#include <QTest>

#include <crypt.h>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// The dialect plus the server URL read from the test's environment variable; settingsFor takes
// host, port, user and password from this URL.
struct Server {
    DbType type;
    QUrl url;
};

// The database name is passed separately, so the same server gives both the test database and, in
// cleanup, the admin database it connects to for the drop.
DbSettings settingsFor(const Server& server, const QString& database)
{
    DbSettings settings;
    settings.type = server.type;
    settings.host = server.url.host();
    settings.port = server.url.port();
    settings.user = server.url.userName();
    settings.password = server.url.password();
    settings.database = database;
    return settings;
}

// The auto-increment primary key in each dialect; the tests expect the first rows to get ids 1, 2,
// 3 from it.
QString serialKey(DbType type)
{
    return type == DbType::mysql ? u"INT AUTO_INCREMENT PRIMARY KEY"_s : u"SERIAL PRIMARY KEY"_s;
}

/// The schema answer of the scripts folder for the kind, with this SQL.
Json schemaAnswer(const QString& sql, bool withAuth = true)
{
    // Without auth, as in the drops-only test, the answer has no auth block; with it, the users
    // table's columns are mapped and the columns the table lacks are empty strings.
    Json data = { { "summary", "Members and their tasks." }, { "sql", sql.toStdString() } };
    if (withAuth)
        data["auth"] = { { "table", "users" }, { "idColumn", "id" }, { "emailColumn", "email" },
            { "passwordColumn", "password_hash" }, { "nameColumn", "name" }, { "roleColumn", "role" },
            { "usernameColumn", "" }, { "phoneColumn", "" }, { "photoColumn", "" } };
    return Json { { "data", data } };
}

/// The answer file the service reads for a schema request of that kind.
QString schemaScript(DbType type)
{
    // Mirrors the dialect switch in serialKey: MySQL gets its own answer file, any other type
    // reads the PostgreSQL one.
    return type == DbType::mysql ? u"schema/mysql.json"_s : u"schema/postgres.json"_s;
}

// Two tables: tasks.assignee_id is a nullable reference to users(id), so the seed can link tasks
// to users. The trailing newline lets callers append more SQL, as the parent-ids test appends an
// INSERT.
QString usersAndTasks(DbType type)
{
    return u"CREATE TABLE users (id %1, name VARCHAR(120) NOT NULL, email VARCHAR(190) NOT NULL UNIQUE, "
           "password_hash VARCHAR(255) NOT NULL, role VARCHAR(20) NOT NULL DEFAULT 'member');\n"
           "CREATE TABLE tasks (id %1, title VARCHAR(200) NOT NULL, details TEXT NULL, status VARCHAR(20) "
           "NOT NULL DEFAULT 'open', due_date DATE NULL, assignee_id INT NULL REFERENCES users(id));\n"_s.arg(
               serialKey(type));
}

// Sorted so comparisons do not depend on the order in which the project or the server lists its
// tables.
QStringList tableNames(const QList<TableInfo>& tables)
{
    QStringList names;
    for (const TableInfo& table : tables)
        names << table.name;
    names.sort();
    return names;
}

// Each value is rendered as text, so ids and counts are compared as strings such as "6".
QStringList texts(const QueryRows& rows, const QString& column)
{
    QStringList values;
    for (const QueryRow& row : rows)
        values << Internal::textOf(row.value(column));
    return values;
}

} // namespace

/// Designing, applying and seeding the development database, end to end: the AI answers come
/// from the local service's scripts, the SQL goes to the real servers.
class SchemaFlowTest : public Test::ServiceTestCase {
    Q_OBJECT
private:
    // Set by workspaceOn; cleanup drops the database only while this is set, and tests that never
    // create a database reset it themselves.
    std::optional<Server> m_server;
    QString m_database;
    // Read once in initTestCase; init writes it back as seed-data.json before each test, so a
    // change made by one test does not leak into the next.
    Json m_seedAnswer; // the demo's, which tests change

    // scaffolded marks the app as already built, which the page-update tests need; the others
    // start from an app that is not built yet.
    std::unique_ptr<Test::ServiceWorkspace> workspaceOn(const Server& server, bool scaffolded = false)
    {
        // A new name for every call, so the two data rows of one test and reruns never share a
        // database.
        m_database = u"flow_"_s + SecureRandom::hex(4);
        VelmoraProject project = VelmoraProject::create(m_dir->filePath(u"app"_s));
        project.name = u"Task Board"_s;
        project.conceptText = u"A task board for a small team."_s;
        project.db = settingsFor(server, m_database);
        project.scaffolded = scaffolded;
        auto workspace = std::make_unique<Test::ServiceWorkspace>(*m_service, m_token, project);
        m_server = server;
        return workspace;
    }

    QueryRows query(Test::ServiceWorkspace& ws, const QString& sql)
    {
        // Blocks on the workspace's own client, so it reads the same database the workspace wrote
        // to.
        return Test::await(ws.workspace.db()->query(sql));
    }

    // Rebuilds one conversation as text, "> " for the user and "< " for the assistant, one message
    // per line, so tests can check it with contains, startsWith or endsWith.
    QString said(const Test::ServiceWorkspace& ws, const ConversationId& conversation) const
    {
        QStringList lines;
        for (const AssistantMessage& message : ws.workspace.messages()) {
            if (message.conversation == conversation)
                lines << (message.fromUser ? u"> "_s : u"< "_s) + message.text;
        }
        return lines.join(u'\n');
    }

    // Each row names the environment variable holding that server's URL, together with the dialect
    // it speaks.
    void addServerRows()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<DbType>("type");
        QTest::newRow("mysql") << u"VELMORA_TEST_MYSQL"_s << DbType::mysql;
        QTest::newRow("postgres") << u"VELMORA_TEST_PG"_s << DbType::postgres;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startService());
        // The seed answer is kept as parsed JSON so tests can edit rows before writing the script
        // back.
        m_seedAnswer
            = Json::parse(Test::readText(m_service->scriptsDir() + u"/seed-data.json"_s).toStdString());
    }
    void init()
    {
        startTest();
        // Restores the seed answer any earlier test may have overwritten.
        m_service->writeScript(u"seed-data.json"_s, m_seedAnswer);
    }
    void cleanup()
    {
        // Each test leaves its database behind it dropped.
        if (m_server && !m_database.isEmpty()) {
            // Connects to the server's own mysql or postgres database rather than to the test
            // database it is about to drop.
            DbSettings admin
                = settingsFor(*m_server, m_server->type == DbType::mysql ? u"mysql"_s : u"postgres"_s);
            const auto client = DatabaseClient::of(admin);
            // The name is quoted by the client for its dialect; IF EXISTS covers tests whose apply
            // never created the database.
            const QStringList drop { u"DROP DATABASE IF EXISTS %1"_s.arg(client->quote(m_database)) };
            Test::await(client->runStatements(drop));
        }
        m_server.reset();
        endTest();
    }

    void designApplyAndSeed_data() { addServerRows(); }
    // One full pass: the AI design is filtered, applied, seeded and built, and then seeded a
    // second time to check that ids and links shift.
    void designApplyAndSeed()
    {
        QFETCH(QString, variable);
        QFETCH(DbType, type);
        // The Latin-1 bytes are kept in a local so the pointer passed to the macro stays valid.
        const QByteArray name = variable.toLatin1();
        VELMORA_REQUIRE_SERVER(url, name.constData());
        const auto ws = workspaceOn({ type, url });
        // With this flag, a successful apply seeds once and then clears it, as checked below.
        ws->workspace.setSeedOnApply(true);

        // The AI's drops go before anyone sees the SQL.
        const QString sql = u"-- start clean\nDROP TABLE IF EXISTS tasks;\n/* old */ drop   table users;\n"_s
            + usersAndTasks(type);
        // The answer mixes a commented DROP with a lower-case "drop   table" that has extra
        // spaces, so the filter must match regardless of case and spacing.
        m_service->writeScript(schemaScript(type), schemaAnswer(sql));
        Test::await(ws->workspace.askSchema(QString()));
        const QString draft = ws->workspace.sqlDraft();
        QVERIFY2(!draft.contains(u"drop"_s, Qt::CaseInsensitive), qPrintable(draft));
        // Both drops are gone and only the two CREATE TABLE statements remain.
        QCOMPARE(splitSqlStatements(draft, type).size(), 2);
        QCOMPARE(ws->workspace.sqlSummary(), u"Members and their tasks.");
        QCOMPARE(said(*ws, ConversationId::schema()),
            u"> Design the database for this app.\n< Members and their tasks."_s);
        QVERIFY(ws->workspace.project().tables.isEmpty()); // nothing reached the database

        // Apply: the tables are read back, sample rows follow once, then the app is built.
        Test::await(ws->workspace.applySql(draft));
        // The toasts are printed on failure because they carry the server's error.
        QVERIFY2(
            ws->workspace.lastApply() && ws->workspace.lastApply()->ok(), qPrintable(ws->toasts.join(u'\n')));
        // Tables are read back from the server after the apply; the auth table comes from the
        // answer's auth block.
        QCOMPARE(tableNames(ws->workspace.project().tables), (QStringList { u"tasks"_s, u"users"_s }));
        QCOMPARE(ws->workspace.project().auth->table, u"users");
        QCOMPARE(ws->workspace.sqlDraft(), QString());
        QVERIFY(!ws->workspace.seedOnApply());
        // The two statements are the two CREATE TABLEs; the 11 rows are the demo seed's three
        // users and eight tasks.
        QVERIFY2(ws->toasts.contains(u"success: Applied 2 statements"_s), qPrintable(ws->toasts.join(u'\n')));
        QVERIFY2(ws->toasts.contains(u"success: Added 11 sample rows to 2 tables"_s),
            qPrintable(ws->toasts.join(u'\n')));

        const QueryRows users = query(*ws, u"SELECT id, email, password_hash FROM users ORDER BY id"_s);
        QCOMPARE(texts(users, u"email"_s),
            (QStringList { u"ada@example.com"_s, u"ben@example.com"_s, u"chloe@example.com"_s }));
        // Each stored hash must be bcrypt with cost 10; crypt_r, given the stored hash as its
        // salt, reproduces that hash only when the password matches.
        const QByteArray password = BuiltInSettings::samplePassword().toUtf8();
        for (const QString& hash : texts(users, u"password_hash"_s)) {
            QVERIFY2(hash.startsWith(u"$2a$10$"_s), qPrintable(hash));
            // crypt_r needs a zero-initialised crypt_data.
            crypt_data data {};
            const char* again = crypt_r(password.constData(), hash.toLatin1().constData(), &data);
            QCOMPARE(QString::fromLatin1(again), hash);
        }
        const QueryRows assigned
            = query(*ws, u"SELECT COUNT(*) AS n FROM tasks JOIN users ON users.id = tasks.assignee_id"_s);
        // Six of the eight seeded tasks have an assignee that joins to an existing user.
        QCOMPARE(Internal::textOf(assigned.first().value(u"n"_s)), u"6");
        const QString schemaChat = said(*ws, ConversationId::schema());
        QVERIFY2(schemaChat.contains(
                     u"< Three team members and eight tasks, some of them assigned.\n\nSign in as "
                     "ada@example.com (or ben@example.com, chloe@example.com) with the password \""_s
                     + BuiltInSettings::samplePassword() + u"\"."_s),
            qPrintable(schemaChat));
        // Seeding is followed by the build: the scaffold call and the app-plan request.
        QVERIFY(ws->files->calls.contains(u"scaffold"_s));
        QVERIFY(m_service->log().contains(u"POST /v1/ai/app-plan 200"_s));

        // Seeding again (new emails: they are unique) shifts the new ids past the rows there, and
        // the links follow.
        Json answer = m_seedAnswer;
        // Table 0 of the seed answer is users; column 2 of each row is the email, prefixed with
        // "new." so the UNIQUE constraint holds on the second seed.
        for (Json& row : answer["data"]["tables"][0]["rows"])
            row[2] = "new." + row[2].get<std::string>();
        m_service->writeScript(u"seed-data.json"_s, answer);
        Test::await(ws->workspace.seedData());
        const QueryRows ids = query(*ws, u"SELECT id FROM users ORDER BY id"_s);
        // The three new users get ids 4 to 6 after the existing 1 to 3.
        QCOMPARE(texts(ids, u"id"_s), (QStringList { u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s }));
        const QueryRows linked = query(*ws,
            u"SELECT COUNT(*) AS n FROM tasks JOIN users ON users.id = tasks.assignee_id "
            "WHERE tasks.id > 8 AND users.email LIKE 'new.%'"_s);
        // The second batch of tasks has ids 9 to 16, and six of them point at the "new." users
        // rather than at the first three.
        QCOMPARE(Internal::textOf(linked.first().value(u"n"_s)), u"6");
    }

    void aFailingStatementStopsTheScript_data() { addServerRows(); }
    // Ten CREATE TABLE statements, of which the fifth references a table that does not exist, so
    // the server rejects it.
    void aFailingStatementStopsTheScript()
    {
        QFETCH(QString, variable);
        QFETCH(DbType, type);
        const QByteArray name = variable.toLatin1();
        VELMORA_REQUIRE_SERVER(url, name.constData());
        const auto ws = workspaceOn({ type, url });
        ws->workspace.setSeedOnApply(true);
        // statements[4] is the broken t5, which the failure is compared against below.
        QStringList statements;
        for (int i = 1; i <= 10; ++i) {
            statements << (i == 5 ? u"CREATE TABLE t5 (id INT REFERENCES missing(id))"_s
                                  : u"CREATE TABLE t%1 (id INT PRIMARY KEY)"_s.arg(i));
        }
        const QString sql = statements.join(u";\n"_s) + u";\n"_s;
        ws->workspace.schemaDraft().setSqlDraft(sql);
        // Counts seed requests in the service log so the test can show that a failed apply sends
        // none.
        const auto seedRequests = [this] { return m_service->log().count(u"/v1/ai/seed-data"_s); };
        const qsizetype seedsBefore = seedRequests();

        Test::await(ws->workspace.applySql(sql));
        const std::optional<ScriptResult> result = ws->workspace.lastApply();
        QVERIFY(result);
        // t1 to t4 were applied before t5 failed, and t6 to t10 never ran.
        QCOMPARE(result->applied(), 4);
        QVERIFY(result->failure());
        QCOMPARE(result->failure()->statement, statements[4]);
        // What reached the server stays, and the project shows the server's tables.
        QCOMPARE(
            tableNames(ws->workspace.project().tables), (QStringList { u"t1"_s, u"t2"_s, u"t3"_s, u"t4"_s }));
        // A separate client reads the server's schema, so the project's table list is checked
        // against the server and not only against the workspace.
        const auto server = DatabaseClient::of(ws->workspace.project().db);
        QCOMPARE(tableNames(Test::await(server->readSchema())), tableNames(ws->workspace.project().tables));
        // The draft stays for editing; no seed, no build.
        QCOMPARE(ws->workspace.sqlDraft(), sql);
        // The flag is still set because no seed happened.
        QVERIFY(ws->workspace.seedOnApply());
        QVERIFY(!ws->files->calls.contains(u"scaffold"_s));
        QCOMPARE(seedRequests(), seedsBefore);
    }

    // The function body holds several semicolons inside $$ quotes; three results mean the splitter
    // kept that body as one statement.
    void aDollarQuotedFunctionAppliesWhole()
    {
        VELMORA_REQUIRE_SERVER(url, "VELMORA_TEST_PG");
        const auto ws = workspaceOn({ DbType::postgres, url });
        const QString sql = u"CREATE TABLE counters (id SERIAL PRIMARY KEY, n INT NOT NULL DEFAULT 0);\n"
                            "CREATE FUNCTION bump(k INT) RETURNS INT AS $$\n"
                            "DECLARE result INT;\n"
                            "BEGIN\n"
                            "  UPDATE counters SET n = n + 1 WHERE id = k;\n"
                            "  SELECT n INTO result FROM counters WHERE id = k;\n"
                            "  RETURN result;\n"
                            "END;\n"
                            "$$ LANGUAGE plpgsql;\n"
                            "INSERT INTO counters (n) VALUES (41);"_s;
        Test::await(ws->workspace.applySql(sql));
        QVERIFY2(ws->workspace.lastApply()->ok(), qPrintable(ws->toasts.join(u'\n')));
        QCOMPARE(ws->workspace.lastApply()->results.size(), 3);
        // The INSERT stored 41 in row 1, and bump increments and returns it: 41 + 1 gives 42.
        QCOMPARE(Internal::textOf(query(*ws, u"SELECT bump(1) AS n"_s).first().value(u"n"_s)), u"42");
    }

    void aChangeOfUsedTablesOffersToUpdateThePages_data() { addServerRows(); }
    // Adding a column to a table a generated page uses must offer an update for that page, and
    // accepting it must turn into an app change.
    void aChangeOfUsedTablesOffersToUpdateThePages()
    {
        QFETCH(QString, variable);
        QFETCH(DbType, type);
        const QByteArray name = variable.toLatin1();
        VELMORA_REQUIRE_SERVER(url, name.constData());
        // Scaffolded, so the workspace treats the pages as existing ones that a schema change may
        // affect.
        const auto ws = workspaceOn({ type, url }, true);
        Test::await(ws->workspace.applySql(usersAndTasks(type)));
        QVERIFY(ws->workspace.lastApply()->ok());
        PageSpec board;
        board.id = u"board"_s;
        board.title = u"Board"_s;
        board.status = PageStatus::generated;
        board.tables = { u"tasks"_s };
        ws->workspace.project().pages = { board };
        // Clears any change recorded by the first apply, so the change checked below comes only
        // from the ALTER.
        ws->workspace.dismissSchemaChange();

        // The same new column, spelled in each dialect's integer type.
        const QString alter = type == DbType::mysql ? u"ALTER TABLE tasks ADD COLUMN priority INT NULL"_s
                                                    : u"ALTER TABLE tasks ADD COLUMN priority INTEGER NULL"_s;
        Test::await(ws->workspace.applySql(alter));
        const std::optional<SchemaChange> change = ws->workspace.schemaChange();
        QVERIFY(change);
        // Only pages whose tables include tasks are listed, here the board.
        QCOMPARE(change->pages, QStringList { u"board"_s });
        QCOMPARE(change->lines.size(), 1);
        QVERIFY2(
            change->lines.first().startsWith(u"tasks: added priority "_s), qPrintable(change->lines.first()));

        // The app-change answer edits the board page and adds no pages.
        m_service->writeScript(u"app-change.json"_s,
            Json { { "data",
                { { "summary", "The board shows the priority." }, { "schema", "" },
                    { "addPages", Json::array() },
                    { "editPages",
                        Json::array({ { { "id", "board" }, { "instruction", "Show the priority." },
                            { "purpose", "" } } }) } } } });
        Test::await(ws->workspace.updatePagesForSchema());
        // Accepting clears the offer, switches to the plan view and starts an app change whose
        // instruction opens with the schema change lines.
        QVERIFY(!ws->workspace.schemaChange());
        QCOMPARE(ws->workspace.view(), WorkspaceView::plan);
        QVERIFY2(ws->workspace.appChange(), qPrintable(ws->toasts.join(u'\n')));
        QVERIFY(ws->workspace.appChange()->instruction.startsWith(
            u"The database was just changed:\n- tasks: added"_s));
        QVERIFY(m_service->log().contains(u"POST /v1/ai/app-change 200"_s));
    }

    // When an app change has asked for its SQL, applying SQL marks that app change as applied
    // instead of offering a separate schema change.
    void anAppChangeWaitingForItsSqlIsMarkedApplied()
    {
        VELMORA_REQUIRE_SERVER(url, "VELMORA_TEST_PG");
        const auto ws = workspaceOn({ DbType::postgres, url }, true);
        AppChange change;
        change.instruction = u"Add priorities"_s;
        change.steps
            = { AppChangeStep { AppChangeKind::schema, std::nullopt, {}, u"Add a priority"_s, {}, true } };
        // schemaAsked tells the workspace that this app change is waiting for SQL.
        change.schemaAsked = true;
        ws->workspace.review().setAppChange(change);

        Test::await(ws->workspace.applySql(u"CREATE TABLE priorities (id SERIAL PRIMARY KEY)"_s));
        QVERIFY(ws->workspace.appChange()->schemaApplied);
        QVERIFY(!ws->workspace.schemaChange()); // the app change carries on instead
        QCOMPARE(ws->workspace.view(), WorkspaceView::plan);
        QVERIFY(said(*ws, ConversationId::app())
                    .endsWith(u"< The database is changed. Press Continue to carry out the rest."_s));
    }

    // If the server cannot be reached, the draft and the empty lastApply stay as they were and
    // exactly one error toast appears.
    void aLostServerKeepsTheDraftAndLastApply()
    {
        VELMORA_REQUIRE_SERVER(url, "VELMORA_TEST_PG");
        const auto ws = workspaceOn({ DbType::postgres, url });
        ws->workspace.project().db.port = 1; // nothing listens there
        ws->workspace.schemaDraft().setSqlDraft(u"CREATE TABLE a (id INT);"_s);
        Test::await(ws->workspace.applySql(ws->workspace.sqlDraft()));
        // The toast text starts with the database name and is followed by " | " and the error.
        QCOMPARE(ws->toasts.size(), 1);
        QVERIFY2(ws->toasts.first().startsWith(u"error: Applying SQL to "_s + m_database + u" | "_s),
            qPrintable(ws->toasts.first()));
        QCOMPARE(ws->workspace.sqlDraft(), u"CREATE TABLE a (id INT);");
        // No ScriptResult is stored, because nothing ran.
        QVERIFY(!ws->workspace.lastApply());
        m_server.reset(); // no database was made
    }

    // A design made only of drops leaves the draft empty and says so in the schema conversation
    // instead.
    void aDesignOfOnlyDropsProposesNothing()
    {
        VELMORA_REQUIRE_SERVER(url, "VELMORA_TEST_PG");
        const auto ws = workspaceOn({ DbType::postgres, url });
        m_service->writeScript(
            schemaScript(DbType::postgres), schemaAnswer(u"DROP TABLE tasks; DROP TABLE users;"_s, false));
        Test::await(ws->workspace.askSchema(u"Remove everything"_s));
        QCOMPARE(ws->workspace.sqlDraft(), QString());
        QVERIFY(said(*ws, ConversationId::schema()).contains(u"only dropped tables"_s));
        m_server.reset();
    }

    // Seeding only some tables sends the ids of their parent rows, so the seeded rows link to rows
    // that are already there.
    void seedingSomeTablesSendsTheirParentsIds()
    {
        VELMORA_REQUIRE_SERVER(url, "VELMORA_TEST_MYSQL");
        const auto ws = workspaceOn({ DbType::mysql, url });
        Test::await(ws->workspace.applySql(usersAndTasks(DbType::mysql)
            + u"INSERT INTO users (name, email, password_hash) VALUES ('A', 'a@x.org', 'h'), ('B', 'b@x.org', 'h');"_s));
        QVERIFY(ws->workspace.lastApply()->ok());
        // The two inserted users got ids 1 and 2, and those are the parents of tasks that are
        // sent.
        const QMap<QString, QStringList> parents = Test::await(ws->workspace._parentIds({ u"tasks"_s }));
        QCOMPARE(parents, (QMap<QString, QStringList> { { u"users"_s, { u"1"_s, u"2"_s } } }));

        // Only tasks: the answer's users are left out, and its links point at rows that are there.
        Test::await(ws->workspace.seedData(QStringList { u"tasks"_s }));
        // The eight task rows of the demo answer went in; the answer's users were not inserted.
        QVERIFY2(ws->toasts.contains(u"success: Added 8 sample rows to 1 tables"_s),
            qPrintable(ws->toasts.join(u'\n')));
        // Still the two users inserted by the apply.
        QCOMPARE(
            Internal::textOf(query(*ws, u"SELECT COUNT(*) AS n FROM users"_s).first().value(u"n"_s)), u"2");
        QVERIFY(said(*ws, ConversationId::schema()).startsWith(u"> Add sample data to tasks."_s));
    }

    // A seed the server rejects leaves no rows behind and reports the failure in the toast and in
    // the conversation.
    void aRejectedSeedChangesNothing()
    {
        VELMORA_REQUIRE_SERVER(url, "VELMORA_TEST_PG");
        const auto ws = workspaceOn({ DbType::postgres, url });
        Test::await(ws->workspace.applySql(usersAndTasks(DbType::postgres)));
        // The last row of the last table breaks a NOT NULL: the users before it go too.
        Json answer = m_seedAnswer;
        // Table 1 of the answer is tasks, and column 1 is the NOT NULL title; nulling it in the
        // last row fails that row.
        answer["data"]["tables"][1]["rows"].back()[1] = nullptr;
        m_service->writeScript(u"seed-data.json"_s, answer);
        Test::await(ws->workspace.seedData());
        // Only the toast's text before " | " is compared, since the server's message follows it.
        QCOMPARE(ws->toasts.last().section(u" | "_s, 0, 0), u"error: Sample data was not added");
        // Zero users: the three users inserted before the failing task row are not kept.
        QCOMPARE(
            Internal::textOf(query(*ws, u"SELECT COUNT(*) AS n FROM users"_s).first().value(u"n"_s)), u"0");
        QVERIFY(said(*ws, ConversationId::schema())
                    .contains(
                        u"< The sample data was not added, and nothing was changed. The database said:\n"_s));
    }
};

QTEST_GUILESS_MAIN(SchemaFlowTest)
#include "tst_schema_flow.moc"
