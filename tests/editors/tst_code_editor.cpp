// The code editor: which language a file name gives, and that the editor colours it with a
// lexer of that language (none for plain text).

#include "editors/code_editor.h"
#include "themes/studio_palette.h"

#include <QTest>
#include <Qsci/qscilexer.h>

using namespace Velmora;
using namespace Qt::StringLiterals;

class CodeEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void languageFollowsTheFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("language");
        QTest::newRow("dart") << u"app/lib/main.dart"_s << u"dart"_s;
        QTest::newRow("upper-case extension") << u"app/lib/Main.DART"_s << u"dart"_s;
        QTest::newRow("js") << u"api/src/server.js"_s << u"javascript"_s;
        QTest::newRow("cjs") << u"api/.eslintrc.cjs"_s << u"javascript"_s;
        QTest::newRow("mjs") << u"tools/run.mjs"_s << u"javascript"_s;
        QTest::newRow("ts") << u"web/index.ts"_s << u"typescript"_s;
        QTest::newRow("json") << u"api/package.json"_s << u"json"_s;
        QTest::newRow("yaml") << u"app/analysis_options.yaml"_s << u"yaml"_s;
        QTest::newRow("yml") << u".github/workflows/ci.yml"_s << u"yaml"_s;
        QTest::newRow("sql") << u"schema.sql"_s << u"sql"_s;
        QTest::newRow("markdown") << u"README.md"_s << u"markdown"_s;
        QTest::newRow("html") << u"app/web/index.html"_s << u"html"_s;
        QTest::newRow("css") << u"app/web/style.css"_s << u"css"_s;
        QTest::newRow(".env") << u"api/.env"_s << u"ini"_s;
        QTest::newRow(".env.local") << u"api/.ENV.local"_s << u"ini"_s;
        QTest::newRow("a name that only starts like .env") << u"api/.environment"_s << u"plaintext"_s;
        QTest::newRow("unknown extension") << u"notes.txt"_s << u"plaintext"_s;
        QTest::newRow("no extension") << u"Dockerfile"_s << u"plaintext"_s;
        QTest::newRow("dot in a folder only") << u"app.dart/README"_s << u"plaintext"_s;
        QTest::newRow("empty") << QString() << u"plaintext"_s;
    }
    void languageFollowsTheFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, language);
        QCOMPARE(CodeEditor::languageName(CodeEditor::languageFor(path)), language);
    }

    void colorsWithALexerOfTheLanguage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("lexer"); // empty: none
        QTest::newRow("dart") << u"a.dart"_s << u"Dart"_s;
        QTest::newRow("typescript") << u"a.ts"_s << u"JavaScript"_s;
        QTest::newRow("ini") << u".env"_s << u"Properties"_s;
        QTest::newRow("plain") << u"a.txt"_s << QString();
    }
    void colorsWithALexerOfTheLanguage()
    {
        QFETCH(QString, path);
        QFETCH(QString, lexer);
        CodeEditor editor;
        editor.showFile(path, u"final x = 'a'; // x\n"_s);
        QCOMPARE(editor.lexer() ? QString::fromLatin1(editor.lexer()->language()) : QString(), lexer);
        QCOMPARE(editor.text(), u"final x = 'a'; // x\n"_s);
        if (editor.lexer()) {
            // Every style sits on the code background, so no lexer default shows through.
            QCOMPARE(editor.lexer()->paper(0), StudioPalette::current().code);
            QCOMPARE(editor.lexer()->defaultPaper(), StudioPalette::current().code);
        }
    }

    void recoloursWhenTheAppearanceChanges()
    {
        StudioPalette::select(true);
        CodeEditor editor;
        editor.showFile(u"main.dart"_s, u"void main() {}\n"_s);
        QCOMPARE(editor.lexer()->paper(0), StudioPalette::dark().code);
        StudioPalette::select(false);
        QCOMPARE(editor.lexer()->paper(0), StudioPalette::light().code);
        QCOMPARE(editor.lexer()->color(0), StudioPalette::light().text);
        StudioPalette::select(true);
    }
};

QTEST_MAIN(CodeEditorTest)
#include "tst_code_editor.moc"
