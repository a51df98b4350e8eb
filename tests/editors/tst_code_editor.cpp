// The code editor: which language a file name gives and the lexer it colours with, where a
// problem's marker goes, the markers' hover text, the Save and Run shortcuts, reveal, and that
// only the user's typing counts as an edit.

#include "editors/code_editor.h"
#include "themes/studio_palette.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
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
        // Rows pair a path with the expected language name; together they cover upper-case
        // extensions, .env files, names with no extension, a dot only in a folder name, and an
        // empty path.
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
        // The .env match ignores case and also accepts names that continue after ".env." with a
        // suffix.
        QTest::newRow(".env.local") << u"api/.ENV.local"_s << u"ini"_s;
        QTest::newRow("a name that only starts like .env") << u"api/.environment"_s << u"plaintext"_s;
        QTest::newRow("unknown extension") << u"notes.txt"_s << u"plaintext"_s;
        QTest::newRow("no extension") << u"Dockerfile"_s << u"plaintext"_s;
        // The extension is taken from the file name alone, so the ".dart" in the folder name has
        // no effect.
        QTest::newRow("dot in a folder only") << u"app.dart/README"_s << u"plaintext"_s;
        QTest::newRow("empty") << QString() << u"plaintext"_s;
    }
    void languageFollowsTheFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, language);
        // A path is mapped to a language by languageFor, and that language to its name by
        // languageName.
        QCOMPARE(CodeEditor::languageName(CodeEditor::languageFor(path)), language);
    }

    void colorsWithALexerOfTheLanguage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("lexer"); // empty: none
        QTest::newRow("dart") << u"a.dart"_s << u"Dart"_s;
        // TypeScript is coloured with the JavaScript lexer, and .env files with the Properties
        // lexer.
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
        // lexer() is null for plain text, and then the expected lexer name is empty.
        QCOMPARE(editor.lexer() ? QString::fromLatin1(editor.lexer()->language()) : QString(), lexer);
        QCOMPARE(editor.text(), u"final x = 'a'; // x\n"_s);
        if (editor.lexer()) {
            // Every style sits on the code background, so no lexer default shows through.
            QCOMPARE(editor.lexer()->paper(0), StudioPalette::current().code);
            QCOMPARE(editor.lexer()->defaultPaper(), StudioPalette::current().code);
        }
    }

    // The palette is switched while the editor is open, and the lexer that already exists must
    // change colour with no need to reopen the file.
    void recoloursWhenTheAppearanceChanges()
    {
        StudioPalette::select(true);
        CodeEditor editor;
        editor.showFile(u"main.dart"_s, u"void main() {}\n"_s);
        QCOMPARE(editor.lexer()->paper(0), StudioPalette::dark().code);
        StudioPalette::select(false);
        QCOMPARE(editor.lexer()->paper(0), StudioPalette::light().code);
        QCOMPARE(editor.lexer()->color(0), StudioPalette::light().text);
        // Dark is selected again, as it was at the start of this test.
        StudioPalette::select(true);
    }

    void placesAProblem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("line"); // 0 or below: none when `hasLine` is false
        QTest::addColumn<bool>("hasLine");
        QTest::addColumn<int>("column"); // 0: none
        QTest::addColumn<QString>("covered"); // the text the range covers; "-" for no range
        QTest::addColumn<int>("rangeLine");

        const QString imports = u"import express from 'express';\n"
                                u"// Order.js holds the order model\n"
                                u"import { Order } from '../models/Order.js';\n"
                                u"const x = require('../models/Order.js');\n"_s;
        QTest::newRow("missing module: its import line")
            << imports
            << u"Cannot find module '/p/api/src/models/Order.js' imported from /p/api/src/routes/orders.js"_s
            << 0 << false << 0 << u"import { Order } from '../models/Order.js';"_s << 3;
        QTest::newRow("missing module with backslashes")
            << imports << u"Cannot find module 'C:\\p\\api\\src\\models\\Order.js'"_s << 0 << false << 0
            << u"import { Order } from '../models/Order.js';"_s << 3;
        QTest::newRow("missing package")
            << imports << u"Cannot find package 'express' imported from /p/api/src/x.js"_s << 0 << false << 0
            << u"import express from 'express';"_s << 1;
        QTest::newRow("missing module mentioned by no import")
            << imports << u"Cannot find module 'Missing.js'"_s << 0 << false << 0 << u"-"_s << 0;
        QTest::newRow("no line and no module")
            << imports << u"Something failed"_s << 0 << false << 0 << u"-"_s << 0;
        QTest::newRow("line 0") << imports << u"x"_s << 0 << true << 0 << u"-"_s << 0;
        QTest::newRow("past the end") << u"a\nb"_s << u"x"_s << 3 << true << 0 << u"-"_s << 0;
        // Columns count from 1: in "  final value", v is column 9, so the range covers the
        // identifier "value".
        QTest::newRow("identifier at the column")
            << u"  final value = compute(a, b);\n"_s << u"x"_s << 1 << true << 9 << u"value"_s << 1;
        QTest::newRow("identifier with $ and digits")
            << u"let $total2 = 1;"_s << u"x"_s << 1 << true << 5 << u"$total2"_s << 1;
        // '(' is column 10 and is not a stop character, so the range runs on until the comma at
        // column 12 and covers "(a".
        QTest::newRow("at a bracket: the run to the next stop")
            << u"  compute(a, b);"_s << u"x"_s << 1 << true << 10 << u"(a"_s << 1;
        // A stop character, here ';' at column 4, covers exactly one column.
        QTest::newRow("at a stop character: one column")
            << u"f(a; b)"_s << u"x"_s << 1 << true << 4 << u";"_s << 1;
        // A column past the end of the line falls back to the whole line without blanks and
        // without the trailing \r.
        QTest::newRow("column past the line: the trimmed line")
            << u"  return 1;  \r\n"_s << u"x"_s << 1 << true << 40 << u"return 1;"_s << 1;
        QTest::newRow("no column: the trimmed line")
            << u"a\n\t  value();  \r\nb"_s << u"x"_s << 2 << true << 0 << u"value();"_s << 2;
        // Columns count QString characters, not bytes: ü is column 11 even though é comes before
        // it.
        QTest::newRow("non-ASCII before the column")
            << u"const é = ünïcode(1);"_s << u"x"_s << 1 << true << 11 << u"ünïcode"_s << 1;
    }
    void placesAProblem()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(int, line);
        QFETCH(bool, hasLine);
        QFETCH(int, column);
        QFETCH(QString, covered);
        QFETCH(int, rangeLine);
        Problem problem { message, u"api/src/x.js"_s, std::nullopt, std::nullopt, true };
        if (hasLine)
            problem.line = line;
        if (column > 0)
            problem.column = column;
        const std::optional<CodeEditor::Range> range = CodeEditor::rangeOf(problem, text);
        if (covered == u"-") {
            QVERIFY(!range);
            return;
        }
        QVERIFY(range);
        QCOMPARE(range->line, rangeLine);
        // The range's line counts from 1, and endColumn is exclusive, so the text covered is
        // mid(startColumn - 1, endColumn - startColumn).
        QString lineText = text.split(u'\n')[rangeLine - 1];
        lineText.remove(u'\r');
        QCOMPARE(lineText.mid(range->startColumn - 1, range->endColumn - range->startColumn), covered);
    }

    void aBlankLineGivesItsFirstTwoColumns()
    {
        const Problem problem { u"x"_s, u"api/a.js"_s, 2, std::nullopt, true };
        // A line holding only blanks and \r still gets a range, columns 1 up to 3 exclusive, so
        // the marker is not empty.
        QCOMPARE(CodeEditor::rangeOf(problem, u"a\n   \r\nb"_s), (CodeEditor::Range { 2, 1, 3 - 1 }));
    }

    void marksProblemsWithTheirMessageOnHover()
    {
        CodeEditor editor;
        editor.openFile(u"/p/api/src/routes/orders.js"_s,
            u"import { Order } from '../models/Order.js';\nconst n = 1;\nconsole.log(ä, n);\n"_s, true);
        editor.setProblems({
            { u"Cannot find module '/p/api/src/models/Order.js'"_s, u"api/src/routes/orders.js"_s,
                std::nullopt, std::nullopt, true },
            { u"'n' is unused"_s, u"api/src/routes/orders.js"_s, 3, 16, false },
        });
        // SCI_POSITIONFROMLINE counts lines from 0 and returns a byte position, which is what
        // markerTextAt expects.
        const int line3 = int(editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 2));
        // "console.log(ä, " is 16 bytes: ä takes two.
        QCOMPARE(editor.markerTextAt(line3 + 16), u"'n' is unused (node)"_s);
        // Byte 15 is the space just before n, so the marker starts exactly at the problem's
        // column.
        QCOMPARE(editor.markerTextAt(line3 + 15), QString());
        // The hover text is the message plus a suffix, "(node)" in this JavaScript file and
        // "(flutter analyze)" in the Dart one below.
        QCOMPARE(editor.markerTextAt(0), u"Cannot find module '/p/api/src/models/Order.js' (node)"_s);
        QCOMPARE(editor.markerTextAt(line3 - 2), QString());

        // The hover shows it.
        editor.resize(600, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // Emitting the dwell signal directly stands in for the mouse resting at position 0, which
        // should open the tooltip.
        Q_EMIT editor.SCN_DWELLSTART(0, 10, 10);
        QTRY_COMPARE(QToolTip::text(), u"Cannot find module '/p/api/src/models/Order.js' (node)"_s);

        // A list equal element by element leaves the markers; an empty one clears them.
        editor.setProblems({});
        QCOMPARE(editor.markerTextAt(0), QString());
        QCOMPARE(editor.markerTextAt(line3 + 16), QString());
    }

    void dartProblemsComeFromTheAnalyzer()
    {
        CodeEditor editor;
        editor.openFile(u"/p/app/lib/main.dart"_s, u"void main() {\n  prin('x');\n}\n"_s, true);
        editor.setProblems({ { u"Undefined name 'prin'."_s, u"app/lib/main.dart"_s, 2, 3, true } });
        const int line2 = int(editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 1));
        // Column 3 starts "prin" at line2 + 2; line2 + 4 lies inside the word, so the marker
        // covers the whole identifier.
        QCOMPARE(editor.markerTextAt(line2 + 4), u"Undefined name 'prin'. (flutter analyze)"_s);
        // Typing moves the marker with its text.
        editor.setReadOnly(false);
        // Inserting 7 bytes at the very start pushes every later position, and the marker with it,
        // 7 bytes further on.
        editor.insertAt(u"// top\n"_s, 0, 0);
        QCOMPARE(editor.markerTextAt(line2 + 4), QString());
        QCOMPARE(editor.markerTextAt(line2 + 7 + 4), u"Undefined name 'prin'. (flutter analyze)"_s);
    }

    void onlyTheUsersTypingIsAnEdit()
    {
        CodeEditor editor;
        QSignalSpy edited(&editor, &CodeEditor::edited);
        editor.openFile(u"/tmp/notes.txt"_s, u"hello\n"_s);
        QCOMPARE(editor.text(), u"hello\n"_s);
        QCOMPARE(edited.count(), 0);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setFocus();
        // Ctrl+End moves the cursor to the end of the document, so the typed text is appended.
        QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&editor, u"ok"_s);
        // One edited signal per typed character, and opening the file added none.
        QCOMPARE(edited.count(), 2);
        // Each signal carries the editor's full text after the edit.
        QCOMPARE(edited.last().first().toString(), u"hello\nok"_s);
        // Reopening is not an edit either.
        editor.openFile(u"/tmp/notes.txt"_s, u"again"_s);
        QCOMPARE(edited.count(), 2);
    }

    void saveAndRunShortcutsWhenEnabled_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("expected");
        QTest::newRow("enabled") << false << true << 1;
        QTest::newRow("not enabled") << false << false << 0;
        QTest::newRow("read-only") << true << true << 0;
    }
    void saveAndRunShortcutsWhenEnabled()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, enabled);
        QFETCH(int, expected);
        CodeEditor editor;
        editor.openFile(u"/tmp/notes.txt"_s, u"hello\n"_s, readOnly);
        editor.setSaveEnabled(enabled);
        editor.setRunEnabled(enabled);
        QSignalSpy save(&editor, &CodeEditor::saveRequested);
        QSignalSpy run(&editor, &CodeEditor::runRequested);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The shortcuts act only on the focused widget, so the window is activated and focus is
        // awaited before the keys are sent.
        editor.activateWindow();
        editor.setFocus();
        QTRY_VERIFY(editor.hasFocus());
        QTest::keyClick(&editor, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(&editor, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(save.count(), expected);
        QCOMPARE(run.count(), expected);
        // The shortcuts type nothing.
        QCOMPARE(editor.text(), u"hello\n"_s);
    }

    void revealSelectsTheRangeAndReportsAfterTheFrame()
    {
        CodeEditor editor;
        QString text;
        for (int i = 1; i <= 400; ++i)
            text += u"const line%1 = compute(%1);\n"_s.arg(i);
        editor.openFile(u"/p/api/src/big.js"_s, text, true);
        editor.resize(600, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.activateWindow();
        QSignalSpy revealed(&editor, &CodeEditor::revealed);
        // Column 7 of "const line350" is the l, so the identifier selected is "line350".
        editor.reveal({ u"x"_s, u"api/src/big.js"_s, 350, 7, true });
        // The revealed signal does not fire inside the call; it comes only once the event loop
        // runs, after the frame.
        QCOMPARE(revealed.count(), 0);
        QTRY_COMPARE(revealed.count(), 1);
        QCOMPARE(editor.selectedText(), u"line350"_s);
        QVERIFY(editor.firstVisibleLine() > 300);
        QTRY_VERIFY(editor.hasFocus());

        // A problem with no range is still reported.
        editor.reveal({ u"x"_s, u"api/src/big.js"_s, 900, std::nullopt, true });
        QTRY_COMPARE(revealed.count(), 2);
    }
};

QTEST_MAIN(CodeEditorTest)
#include "tst_code_editor.moc"
