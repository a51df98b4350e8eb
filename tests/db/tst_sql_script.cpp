/*
 * Data-driven tests run SQL scripts through splitSqlStatements, Internal::_hasCode,
 * formatSqlScript and withoutDropTables under MySQL and PostgreSQL rules, and compare the results
 * with expected lists or text. Each `_data` slot builds named rows, and QtTest then runs the slot
 * of the same name without `_data` once per row. That slot fetches the columns by name and
 * compares. The formatting slots also check that the laid-out script splits into as many
 * statements as the input did. Nothing here touches a database or a widget.
 */
#include "services/db/sql_formatter.h"
#include "services/db/sql_splitter.h"

#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

/// Splitting scripts into statements and laying them out, on text alone.
class SqlScriptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // MySQL rows for splitSqlStatements. The column names must match the QFETCH names in
    // splitsStatements.
    void splitsStatements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");

        // The expected statements come back trimmed and without their terminating semicolon; the
        // `;` inside `'a;b'` is string content.
        QTest::newRow("semicolon inside a string")
            << u"INSERT INTO t VALUES ('a;b'); SELECT 1"_s
            << QStringList { u"INSERT INTO t VALUES ('a;b')"_s, u"SELECT 1"_s };
        QTest::newRow("doubled quote keeps the string open")
            << u"SELECT 'it''s;'; SELECT 2"_s << QStringList { u"SELECT 'it''s;'"_s, u"SELECT 2"_s };
        QTest::newRow("backslash-escaped quote keeps the string open")
            << u"SELECT 'it\\'s;'; SELECT 2"_s << QStringList { u"SELECT 'it\\'s;'"_s, u"SELECT 2"_s };
        QTest::newRow("double quotes and backticks")
            << u"SELECT \"a;b\", `c;d` FROM t; SELECT 2"_s
            << QStringList { u"SELECT \"a;b\", `c;d` FROM t"_s, u"SELECT 2"_s };
        // Inside backticks the backslash is literal, so the second backtick closes the name and
        // the following `;` splits.
        QTest::newRow("backslash inside backticks escapes nothing")
            << u"SELECT `a\\`; SELECT 2"_s << QStringList { u"SELECT `a\\`"_s, u"SELECT 2"_s };
        // A trailing piece that holds only a comment yields no statement.
        QTest::newRow("only a line comment after the last semicolon")
            << u"SELECT 1; -- done\n"_s << QStringList { u"SELECT 1"_s };
        // A line comment inside the last, unterminated statement is kept as part of it.
        QTest::newRow("last statement without semicolon keeps its comment")
            << u"SELECT 1;\nSELECT 2 -- two"_s << QStringList { u"SELECT 1"_s, u"SELECT 2 -- two"_s };
        QTest::newRow("block comment stays with its statement")
            << u"/* the users */\nCREATE TABLE u (id INT);"_s
            << QStringList { u"/* the users */\nCREATE TABLE u (id INT)"_s };
        // The line comment hides `a;b`, so the first statement ends at the `;` on the next line.
        // `# c;d` is then a comment that leads the second statement and stays attached to it.
        QTest::newRow("semicolons inside comments")
            << u"SELECT 1 -- a;b\n; # c;d\nSELECT /* ; */ 2"_s
            << QStringList { u"SELECT 1 -- a;b"_s, u"# c;d\nSELECT /* ; */ 2"_s };
        // Here `--` starts a line comment even with no space after it. The `;` after 3 is
        // therefore comment text, and the statement ends at the `;` on the next line, keeping
        // `SELECT 5--3;` whole.
        QTest::newRow("two hyphens start a comment without a space")
            << u"SELECT 5--3;\n;SELECT 2"_s << QStringList { u"SELECT 5--3;"_s, u"SELECT 2"_s };
        // Under MySQL rules `$$` quotes nothing, so the split falls inside the function body.
        QTest::newRow("dollar quotes are not recognised")
            << u"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql"_s
            << QStringList { u"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1"_s, u"$$ LANGUAGE sql"_s };
        // An unclosed quote swallows every later semicolon, leaving the remainder as one
        // statement.
        QTest::newRow("an unterminated string runs to the end")
            << u"SELECT 1; SELECT 'a; SELECT 2"_s << QStringList { u"SELECT 1"_s, u"SELECT 'a; SELECT 2"_s };
        // Empty pieces between semicolons are dropped, CR LF is trimmed away, and non-ASCII text
        // passes through unchanged.
        QTest::newRow("empty statements and CRLF")
            << u";;SELECT 1;\r\n;\r\nSELECT 'é✓';\r\n"_s << QStringList { u"SELECT 1"_s, u"SELECT 'é✓'"_s };
        // Pieces holding only comments vanish, as does the trailing `-- trailer`. The `# c`
        // comment stays because code follows it.
        QTest::newRow("comment-only statements are dropped")
            << u"-- header\n;\n/* a */ /* b */;\n# c\nSELECT 1;\n-- trailer"_s
            << QStringList { u"# c\nSELECT 1"_s };
        // A null QString gives an empty list.
        QTest::newRow("empty script") << QString() << QStringList();
        // The `;` inside each comment splits nothing, and the script yields no statements.
        QTest::newRow("comment-only script") << u"  -- nothing here;\n/* nor; here */\n"_s << QStringList();
    }
    void splitsStatements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        // Every row here is split with MySQL rules.
        QCOMPARE(splitSqlStatements(script, DbType::mysql), statements);
    }

    // PostgreSQL's own quoting: "#" is an operator, backslashes escape only in E'…', dollar
    // quotes hold whole function bodies, backticks are ordinary characters.
    void splitsPostgresStatements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");

        // `#` is not a comment here, so the `;` in `c;d` splits. `-- e;f` is still a line comment,
        // so its `;` does not.
        QTest::newRow("# is no comment")
            << u"SELECT 5 # 3; # c;d\nSELECT 2 -- e;f\n"_s
            << QStringList { u"SELECT 5 # 3"_s, u"# c"_s, u"d\nSELECT 2 -- e;f"_s };
        QTest::newRow("$$ body with a semicolon")
            << u"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql; SELECT 2"_s
            << QStringList { u"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql"_s,
                   u"SELECT 2"_s };
        // Only the matching `$body$` closes the body. The `$$` inside a quoted string and the
        // `$$;$$` after PERFORM are both content.
        QTest::newRow("plpgsql $body$ of several statements, an inner $$ and quote")
            << u"CREATE OR REPLACE FUNCTION touch() RETURNS trigger AS $body$\nBEGIN\n"
               "  NEW.updated_at := now();\n  RAISE NOTICE 'it''s $$; here';\n  PERFORM $$;$$;\n"
               "  RETURN NEW;\nEND;\n$body$ LANGUAGE plpgsql;\n"
               "CREATE TRIGGER t BEFORE UPDATE ON u FOR EACH ROW EXECUTE FUNCTION touch();"_s
            << QStringList {
                   u"CREATE OR REPLACE FUNCTION touch() RETURNS trigger AS $body$\nBEGIN\n"
                   "  NEW.updated_at := now();\n  RAISE NOTICE 'it''s $$; here';\n  PERFORM $$;$$;\n"
                   "  RETURN NEW;\nEND;\n$body$ LANGUAGE plpgsql"_s,
                   u"CREATE TRIGGER t BEFORE UPDATE ON u FOR EACH ROW EXECUTE FUNCTION touch()"_s
               };
        // Tags match exactly and by case: neither `$b$` nor `$A$` closes `$a$`.
        QTest::newRow("another tag does not close the body")
            << u"DO $a$ SELECT $b$;$b$; $A$; $a$; SELECT 2"_s
            << QStringList { u"DO $a$ SELECT $b$;$b$; $A$; $a$"_s, u"SELECT 2"_s };
        // Right after `$a$` closes, `$b$` opens a second quote with no gap between them.
        QTest::newRow("back-to-back dollar quotes")
            << u"SELECT $a$;$a$$b$;$b$; SELECT 2"_s
            << QStringList { u"SELECT $a$;$a$$b$;$b$"_s, u"SELECT 2"_s };
        // `$1` and `$2` are parameters. `$1$` opens no quote either, so the `;` after it splits.
        QTest::newRow("$1 is a parameter, not a tag")
            << u"UPDATE t SET a = $1 WHERE b = $2; SELECT $1$; SELECT 2"_s
            << QStringList { u"UPDATE t SET a = $1 WHERE b = $2"_s, u"SELECT $1$"_s, u"SELECT 2"_s };
        // A `$` preceded by a word character opens no dollar quote.
        QTest::newRow("a $ inside a word opens nothing")
            << u"CREATE TABLE sys$log$x (id int); SELECT 2"_s
            << QStringList { u"CREATE TABLE sys$log$x (id int)"_s, u"SELECT 2"_s };
        QTest::newRow("an unterminated dollar quote runs to the end")
            << u"SELECT 1; DO $$ BEGIN; END; SELECT 2"_s
            << QStringList { u"SELECT 1"_s, u"DO $$ BEGIN; END; SELECT 2"_s };
        // In a plain string the backslash is literal, so the second `'` closes it.
        QTest::newRow("a backslash ends nothing in a plain string")
            << u"SELECT 'C:\\'; SELECT 2"_s << QStringList { u"SELECT 'C:\\'"_s, u"SELECT 2"_s };
        // After an `E` or `e` prefix, `\'` is an escaped quote and `\\` an escaped backslash. The
        // inner `;` stays inside the string, and the string closes at the following quote.
        QTest::newRow("a backslash escapes in E and e strings")
            << u"SELECT E'it\\'s;', e'\\\\'; SELECT 2"_s
            << QStringList { u"SELECT E'it\\'s;', e'\\\\'"_s, u"SELECT 2"_s };
        // The `e` ends the word `note` rather than acting as a prefix, so `'\'` is a plain string
        // that closes at its second quote.
        QTest::newRow("a word ending in e is no E prefix")
            << u"SELECT note'\\'; SELECT 2"_s << QStringList { u"SELECT note'\\'"_s, u"SELECT 2"_s };
        // A quote before `E` does not stop it acting as a prefix. `E'\';'` is an escape string
        // holding `';`.
        QTest::newRow("E prefix right after a quoted section")
            << u"SELECT 'a'E'\\';'; SELECT 2"_s << QStringList { u"SELECT 'a'E'\\';'"_s, u"SELECT 2"_s };
        // A doubled `""` stays inside the identifier. The backslash in `"c\"` is literal, so the
        // second `"` closes it.
        QTest::newRow("double quotes: doubled, no backslash escape")
            << u"SELECT \"a\"\";b\", \"c\\\"; SELECT 2"_s
            << QStringList { u"SELECT \"a\"\";b\", \"c\\\""_s, u"SELECT 2"_s };
        // Backticks quote nothing here, so the `;` inside them splits.
        QTest::newRow("backticks are ordinary characters")
            << u"SELECT `a;b`"_s << QStringList { u"SELECT `a"_s, u"b`"_s };
        QTest::newRow("comments as on MySQL") << u"-- only a comment;\n;SELECT 1 -- a;b\n; SELECT /* ; */ 2"_s
                                              << QStringList { u"SELECT 1 -- a;b"_s, u"SELECT /* ; */ 2"_s };
    }
    void splitsPostgresStatements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        // Every row here is split with PostgreSQL rules.
        QCOMPARE(splitSqlStatements(script, DbType::postgres), statements);
    }

    // Rows for Internal::_hasCode under MySQL rules: the result is true when anything other than
    // white space and closed comments remains.
    void tellsCodeFromComments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasCode");

        QTest::newRow("line and block comments") << u"-- a\n  /* b\n c */\n# d"_s << false;
        QTest::newRow("code after a block comment") << u"/* a */ x"_s << true;
        // `x` comes before the `--`, so the text counts as code.
        QTest::newRow("comment glued to code is code") << u"x-- y"_s << true;
        QTest::newRow("line comment right after a block comment") << u"/* a */-- b"_s << false;
        QTest::newRow("block comment across the end of a line comment") << u"-- a /* b\nc */"_s << false;
        QTest::newRow("an unclosed block comment is code") << u"/* a"_s << true;
        QTest::newRow("white space only") << u" \t\r\n"_s << false;
    }
    void tellsCodeFromComments()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasCode);
        QCOMPARE(Internal::_hasCode(text, DbType::mysql), hasCode);
    }

    // Expected layout under MySQL: one statement per line, each ending in `;` and a newline. A
    // CREATE TABLE column list gets one column per line with a two-space indent. A CREATE TABLE
    // that is not first is set apart by a blank line.
    void formatsScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("formatted");

        // Only top-level commas break lines, so `DECIMAL(10,2)` stays whole. Text after the
        // closing parenthesis stays on its line.
        QTest::newRow("single-line CREATE TABLE")
            << u"CREATE TABLE users (id INT PRIMARY KEY, price DECIMAL(10,2), name VARCHAR(80)) ENGINE=InnoDB;"_s
            << u"CREATE TABLE users (\n  id INT PRIMARY KEY,\n  price DECIMAL(10,2),\n  name VARCHAR(80)\n) ENGINE=InnoDB;\n"_s;
        // Lower-case `create temporary table` is recognised too. The missing final semicolon is
        // added.
        QTest::newRow("statements one per line, CREATE TABLE set apart")
            << u"INSERT INTO a VALUES (1, 2); INSERT INTO a VALUES (3, 4); create temporary table b (x int)"_s
            << u"INSERT INTO a VALUES (1, 2);\nINSERT INTO a VALUES (3, 4);\n\ncreate temporary table b (\n  x int\n);\n"_s;
        // Commas and parentheses inside backticks and quotes are ignored. The empty column between
        // ` , ,` is dropped, and the space before the comma is trimmed.
        QTest::newRow("quoted commas and parentheses stay in their column")
            << u"CREATE TABLE `a,(b` (name VARCHAR(10) DEFAULT 'x,(y' , ,n INT)"_s
            << u"CREATE TABLE `a,(b` (\n  name VARCHAR(10) DEFAULT 'x,(y',\n  n INT\n);\n"_s;
        QTest::newRow("multi-line statement kept, set apart")
            << u"SELECT 1;\nCREATE TABLE a (\n  id INT\n);"_s
            << u"SELECT 1;\n\nCREATE TABLE a (\n  id INT\n);\n"_s;
        // The statement is set apart but left unchanged, since it has no column list to break.
        QTest::newRow("CREATE TABLE without a column list")
            << u"SELECT 1; CREATE TABLE a LIKE b"_s << u"SELECT 1;\n\nCREATE TABLE a LIKE b;\n"_s;
        // The parenthesis never closes, so the text is kept as written plus `;`. There is no blank
        // line because it is the first statement.
        QTest::newRow("column list that never closes")
            << u"CREATE TABLE a (id INT"_s << u"CREATE TABLE a (id INT;\n"_s;
        // `TABLESPACE` does not match the word TABLE, so no blank line is added.
        QTest::newRow("only the word TABLE counts")
            << u"SELECT 1; CREATE TABLESPACE ts ADD DATAFILE 'ts.ibd'"_s
            << u"SELECT 1;\nCREATE TABLESPACE ts ADD DATAFILE 'ts.ibd';\n"_s;
        // The `;` goes on its own line because on the comment's line it would become comment text.
        QTest::newRow("a trailing line comment does not swallow the semicolon")
            << u"SELECT 1 -- one\n;SELECT 2"_s << u"SELECT 1 -- one\n;\nSELECT 2;\n"_s;
        QTest::newRow("empty script unchanged") << QString() << QString();
        // A script without statements comes back unchanged; no `;` is added.
        QTest::newRow("comment-only script unchanged") << u"-- nothing yet\n"_s << u"-- nothing yet\n"_s;
    }
    void formatsScripts()
    {
        QFETCH(QString, script);
        QFETCH(QString, formatted);
        // The second comparison guards against the layout merging or splitting statements.
        QCOMPARE(formatSqlScript(script, DbType::mysql), formatted);
        // The laid-out script holds the same statements.
        QCOMPARE(splitSqlStatements(formatted, DbType::mysql).size(),
            splitSqlStatements(script, DbType::mysql).size());
    }

    void formatsPostgresScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("formatted");

        // Dollar quotes, plain strings with a literal backslash and E strings all hide their
        // commas and parentheses from the column split.
        QTest::newRow("dollar-quoted and plain-string defaults stay in their column")
            << u"CREATE TABLE a (note text DEFAULT $$x,(y$$, path text DEFAULT 'C:\\', tag text DEFAULT E'\\',(', n int)"_s
            << u"CREATE TABLE a (\n  note text DEFAULT $$x,(y$$,\n  path text DEFAULT 'C:\\',\n"
               "  tag text DEFAULT E'\\',(',\n  n int\n);\n"_s;
        // The semicolons inside `$$ … $$` neither split the statement nor start new lines.
        QTest::newRow("a function body is kept whole")
            << u"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; SELECT 2; $$ LANGUAGE sql; SELECT f()"_s
            << u"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; SELECT 2; $$ LANGUAGE sql;\nSELECT f();\n"_s;
        // Because `#` is not a comment here, the `;` is appended on the same line, unlike the
        // MySQL line-comment row.
        QTest::newRow("# is no comment, so the semicolon stays on its line")
            << u"SELECT 5 # 3"_s << u"SELECT 5 # 3;\n"_s;
    }
    void formatsPostgresScripts()
    {
        QFETCH(QString, script);
        QFETCH(QString, formatted);
        QCOMPARE(formatSqlScript(script, DbType::postgres), formatted);
        QCOMPARE(splitSqlStatements(formatted, DbType::postgres).size(),
            splitSqlStatements(script, DbType::postgres).size());
    }

    // Each row names its own dialect in the `kind` column. Kept statements are laid out one per
    // line, each ending in `;\n`.
    void removesDropTables_data()
    {
        QTest::addColumn<DbType>("kind");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("kept");

        QTest::newRow("among other statements")
            << DbType::mysql << u"CREATE TABLE a (id INT);\nDROP TABLE b;\nINSERT INTO a VALUES (1);"_s
            << u"CREATE TABLE a (id INT);\nINSERT INTO a VALUES (1);\n"_s;
        // Any case and white space, including tab and CR LF, plus a block comment between DROP and
        // TABLE, all count. Comments that lead a dropped statement go with it.
        QTest::newRow("any case and spacing, after comments")
            << DbType::mysql
            << u"/* x */ drop   table a; -- note\nDrop\tTable b; # old\nDROP\r\nTABLE IF EXISTS c;"
               "DROP/* all */TABLE d; SELECT 1"_s
            << u"SELECT 1;\n"_s;
        // The leading `-- fresh start` belongs to the dropped statement and disappears with it.
        QTest::newRow("on PostgreSQL too, CASCADE and all")
            << DbType::postgres
            << u"-- fresh start\nDROP TABLE IF EXISTS a CASCADE; CREATE TABLE a (id int)"_s
            << u"CREATE TABLE a (id int);\n"_s;
        // Only DROP followed by the whole word TABLE at the start of a statement is removed. Words
        // inside a string do not count.
        QTest::newRow("other drops and DROP COLUMN stay")
            << DbType::mysql
            << u"DROP TABLESPACE ts; DROP VIEW v; ALTER TABLE a DROP COLUMN b; DROP TABLE_x; "
               "INSERT INTO log VALUES ('DROP TABLE x')"_s
            << u"DROP TABLESPACE ts;\nDROP VIEW v;\nALTER TABLE a DROP COLUMN b;\nDROP TABLE_x;\n"
               "INSERT INTO log VALUES ('DROP TABLE x');\n"_s;
        // The last line comment would hide the terminator, so the `;` goes on a new line.
        QTest::newRow("kept statements keep their comments; a line comment gets its own line")
            << DbType::mysql << u"-- the users\nCREATE TABLE u (id INT); DROP TABLE v; SELECT 1 -- last"_s
            << u"-- the users\nCREATE TABLE u (id INT);\nSELECT 1 -- last\n;\n"_s;
        // `# x` is code here, so the second statement does not start with DROP and is kept.
        QTest::newRow("# starts no comment on PostgreSQL")
            << DbType::postgres << u"SELECT 5 # 3; # x\nDROP TABLE a"_s
            << u"SELECT 5 # 3;\n# x\nDROP TABLE a;\n"_s;
        // The body's DROP TABLE sits inside a statement that starts with CREATE, so only the
        // standalone DROP is removed.
        QTest::newRow("DROP TABLE inside a function body stays")
            << DbType::postgres
            << u"CREATE FUNCTION f() RETURNS void AS $$ DROP TABLE t; $$ LANGUAGE sql; DROP TABLE t;"_s
            << u"CREATE FUNCTION f() RETURNS void AS $$ DROP TABLE t; $$ LANGUAGE sql;\n"_s;
        // The result is empty, and the header comment goes with the first DROP.
        QTest::newRow("only DROP TABLE statements leave nothing")
            << DbType::postgres << u"-- clean up\nDROP TABLE a;\nDROP TABLE b;\n"_s << QString();
        // A script without statements comes back untouched, including the `;` inside its comment.
        QTest::newRow("only comments, unchanged")
            << DbType::mysql << u"-- nothing; yet\n/* here */\n"_s << u"-- nothing; yet\n/* here */\n"_s;
        QTest::newRow("empty") << DbType::postgres << QString() << QString();
    }
    void removesDropTables()
    {
        QFETCH(DbType, kind);
        QFETCH(QString, script);
        QFETCH(QString, kept);
        QCOMPARE(withoutDropTables(script, kind), kept);
    }
};

// Starts a core application without widgets.
QTEST_GUILESS_MAIN(SqlScriptTest)
#include "tst_sql_script.moc"
