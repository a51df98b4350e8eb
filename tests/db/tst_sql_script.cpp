#include "services/db/sql_formatter.h"
#include "services/db/sql_splitter.h"

#include <QTest>

using namespace Velmora;
using namespace Qt::StringLiterals;

/// Splitting scripts into statements and laying them out, on text alone.
class SqlScriptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitsStatements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");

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
        QTest::newRow("backslash inside backticks escapes nothing")
            << u"SELECT `a\\`; SELECT 2"_s << QStringList { u"SELECT `a\\`"_s, u"SELECT 2"_s };
        QTest::newRow("only a line comment after the last semicolon")
            << u"SELECT 1; -- done\n"_s << QStringList { u"SELECT 1"_s };
        QTest::newRow("last statement without semicolon keeps its comment")
            << u"SELECT 1;\nSELECT 2 -- two"_s << QStringList { u"SELECT 1"_s, u"SELECT 2 -- two"_s };
        QTest::newRow("block comment stays with its statement")
            << u"/* the users */\nCREATE TABLE u (id INT);"_s
            << QStringList { u"/* the users */\nCREATE TABLE u (id INT)"_s };
        QTest::newRow("semicolons inside comments")
            << u"SELECT 1 -- a;b\n; # c;d\nSELECT /* ; */ 2"_s
            << QStringList { u"SELECT 1 -- a;b"_s, u"# c;d\nSELECT /* ; */ 2"_s };
        QTest::newRow("two hyphens start a comment without a space")
            << u"SELECT 5--3;\n;SELECT 2"_s << QStringList { u"SELECT 5--3;"_s, u"SELECT 2"_s };
        QTest::newRow("dollar quotes are not recognised")
            << u"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql"_s
            << QStringList { u"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1"_s, u"$$ LANGUAGE sql"_s };
        QTest::newRow("an unterminated string runs to the end")
            << u"SELECT 1; SELECT 'a; SELECT 2"_s << QStringList { u"SELECT 1"_s, u"SELECT 'a; SELECT 2"_s };
        QTest::newRow("empty statements and CRLF")
            << u";;SELECT 1;\r\n;\r\nSELECT 'é✓';\r\n"_s << QStringList { u"SELECT 1"_s, u"SELECT 'é✓'"_s };
        QTest::newRow("comment-only statements are dropped")
            << u"-- header\n;\n/* a */ /* b */;\n# c\nSELECT 1;\n-- trailer"_s
            << QStringList { u"# c\nSELECT 1"_s };
        QTest::newRow("empty script") << QString() << QStringList();
        QTest::newRow("comment-only script") << u"  -- nothing here;\n/* nor; here */\n"_s << QStringList();
    }
    void splitsStatements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(splitSqlStatements(script, DbType::mysql), statements);
    }

    void tellsCodeFromComments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasCode");

        QTest::newRow("line and block comments") << u"-- a\n  /* b\n c */\n# d"_s << false;
        QTest::newRow("code after a block comment") << u"/* a */ x"_s << true;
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
        QCOMPARE(Internal::_hasCode(text), hasCode);
    }

    void formatsScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("formatted");

        QTest::newRow("single-line CREATE TABLE")
            << u"CREATE TABLE users (id INT PRIMARY KEY, price DECIMAL(10,2), name VARCHAR(80)) ENGINE=InnoDB;"_s
            << u"CREATE TABLE users (\n  id INT PRIMARY KEY,\n  price DECIMAL(10,2),\n  name VARCHAR(80)\n) ENGINE=InnoDB;\n"_s;
        QTest::newRow("statements one per line, CREATE TABLE set apart")
            << u"INSERT INTO a VALUES (1, 2); INSERT INTO a VALUES (3, 4); create temporary table b (x int)"_s
            << u"INSERT INTO a VALUES (1, 2);\nINSERT INTO a VALUES (3, 4);\n\ncreate temporary table b (\n  x int\n);\n"_s;
        QTest::newRow("quoted commas and parentheses stay in their column")
            << u"CREATE TABLE `a,(b` (name VARCHAR(10) DEFAULT 'x,(y' , ,n INT)"_s
            << u"CREATE TABLE `a,(b` (\n  name VARCHAR(10) DEFAULT 'x,(y',\n  n INT\n);\n"_s;
        QTest::newRow("multi-line statement kept, set apart")
            << u"SELECT 1;\nCREATE TABLE a (\n  id INT\n);"_s
            << u"SELECT 1;\n\nCREATE TABLE a (\n  id INT\n);\n"_s;
        QTest::newRow("CREATE TABLE without a column list")
            << u"SELECT 1; CREATE TABLE a LIKE b"_s << u"SELECT 1;\n\nCREATE TABLE a LIKE b;\n"_s;
        QTest::newRow("column list that never closes")
            << u"CREATE TABLE a (id INT"_s << u"CREATE TABLE a (id INT;\n"_s;
        QTest::newRow("only the word TABLE counts")
            << u"SELECT 1; CREATE TABLESPACE ts ADD DATAFILE 'ts.ibd'"_s
            << u"SELECT 1;\nCREATE TABLESPACE ts ADD DATAFILE 'ts.ibd';\n"_s;
        QTest::newRow("a trailing line comment does not swallow the semicolon")
            << u"SELECT 1 -- one\n;SELECT 2"_s << u"SELECT 1 -- one\n;\nSELECT 2;\n"_s;
        QTest::newRow("empty script unchanged") << QString() << QString();
        QTest::newRow("comment-only script unchanged") << u"-- nothing yet\n"_s << u"-- nothing yet\n"_s;
    }
    void formatsScripts()
    {
        QFETCH(QString, script);
        QFETCH(QString, formatted);
        QCOMPARE(formatSqlScript(script, DbType::mysql), formatted);
        // The laid-out script holds the same statements.
        QCOMPARE(splitSqlStatements(formatted, DbType::mysql).size(), splitSqlStatements(script, DbType::mysql).size());
    }
};

QTEST_GUILESS_MAIN(SqlScriptTest)
#include "tst_sql_script.moc"
