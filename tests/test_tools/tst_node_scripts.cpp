// The Node scripts that tests use to check generated files with real tools: dart_parse.mjs
// (tree-sitter's Dart grammar) and dotenv_read.mjs (the dotenv package the generated API loads).

#include "core/process_runner.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;
using namespace Qt::StringLiterals;

namespace {

using Files = QList<std::pair<QString, QByteArray>>;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

ProcessResult runScript(const QString& script, const QStringList& arguments, const QString& folder)
{
    ProcessOptions options;
    options.workingDirectory = folder;
    return await(
        runProcess(u"node"_s, QStringList { QDir(supportDir()).filePath(script) } + arguments, options),
        std::chrono::minutes(2));
}

} // namespace

class NodeScriptsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dartParseReportsEachSyntaxError_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");

        const QByteArray dart3 = "sealed class Shape {}\n"
                                 "final class Circle extends Shape {\n"
                                 "  Circle(this.radius);\n"
                                 "  final double radius;\n"
                                 "}\n"
                                 "(int, String) pair() => (1, 'one');\n"
                                 "double area(Shape shape) => switch (shape) {\n"
                                 "      Circle(radius: final r) => 3.14 * r * r,\n"
                                 "    };\n"
                                 "void main() {\n"
                                 "  final (count, label) = pair();\n"
                                 "  if ([count] case [final first, ...]) print('$first $label é');\n"
                                 "}\n";
        QTest::newRow("valid Dart 3")
            << Files { { u"a.dart"_s, dart3 } } << QStringList { u"a.dart"_s } << 0 << QString();
        QTest::newRow("missing semicolon")
            << Files { { u"a.dart"_s, "void main() {\n  print('é')\n}\n" } } << QStringList { u"a.dart"_s }
            << 1 << u"a.dart:2:13: missing \";\"\n"_s;
        QTest::newRow("stray token and missing parenthesis")
            << Files { { u"a.dart"_s, "class A {\n  int x = ;\n}\nint f( => 1;\n" } }
            << QStringList { u"a.dart"_s } << 1
            << u"a.dart:2:9: unexpected \"=\"\na.dart:4:7: missing \")\"\n"_s;
        QTest::newRow("one broken file of two")
            << Files { { u"good.dart"_s, dart3 }, { u"bad.dart"_s, "void main() {\n" } }
            << QStringList { u"good.dart"_s, u"bad.dart"_s } << 1 << u"bad.dart:1:14: missing \"}\"\n"_s;
        QTest::newRow("a folder: its .dart files, not .dart_tool")
            << Files { { u"app/lib/main.dart"_s, dart3 }, { u"app/lib/core/x.dart"_s, "var x = 1\n" },
                   { u"app/.dart_tool/skip.dart"_s, "{{\n" }, { u"app/notes.txt"_s, "{{\n" } }
            << QStringList { u"app"_s } << 1 << u"app/lib/core/x.dart:1:10: missing \";\"\n"_s;
        QTest::newRow("a missing file") << Files {} << QStringList { u"none.dart"_s } << 2 << QString();
    }
    void dartParseReportsEachSyntaxError()
    {
        QFETCH(Files, files);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QTemporaryDir dir;
        for (const auto& [path, text] : files)
            writeFile(dir.filePath(path), text);

        const ProcessResult result = runScript(u"dart_parse.mjs"_s, arguments, dir.path());
        QVERIFY2(result.started, qPrintable(result.errorString));
        QCOMPARE(QString::fromUtf8(result.standardOutput), output);
        QCOMPARE(result.exitCode, exitCode);
        if (exitCode != 2)
            QCOMPARE(result.standardError, QByteArray());
    }

    void dotenvReadReadsAsTheApiDoes()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(u".env"_s),
            "# settings\n"
            "PORT=3000\n"
            "export CORS_ORIGIN=*\n"
            "DB_PASSWORD='p#ss \"w\"' # a comment\n"
            "TITLE=\"it's\"\n"
            "QUOTES=`both ' and \"`\n"
            "KEY: spaced value  \n"
            "MULTI=\"one\ntwo\"\n"
            "ESCAPED=\"a\\nb\"\n"
            "EMPTY=\n"
            "PORT=3001\n");
        const ProcessResult result = runScript(u"dotenv_read.mjs"_s, { u".env"_s }, dir.path());
        QVERIFY2(result.succeeded(), result.standardError.constData());
        const QJsonObject expected {
            { u"PORT"_s, u"3001"_s },
            { u"CORS_ORIGIN"_s, u"*"_s },
            { u"DB_PASSWORD"_s, u"p#ss \"w\""_s },
            { u"TITLE"_s, u"it's"_s },
            { u"QUOTES"_s, u"both ' and \""_s },
            { u"KEY"_s, u"spaced value"_s },
            { u"MULTI"_s, u"one\ntwo"_s },
            { u"ESCAPED"_s, u"a\nb"_s },
            { u"EMPTY"_s, QString() },
        };
        QCOMPARE(QJsonDocument::fromJson(result.standardOutput).object(), expected);
    }
};

QTEST_GUILESS_MAIN(NodeScriptsTest)
#include "tst_node_scripts.moc"
