// The editor with a language server: a stand-in server (stand_in_lsp_server.mjs) that keeps the
// document from the changes it is sent, started through the studio's own lookups, for the
// document sync, diagnostics, completion, restart, crashes and the Dart fallbacks; and the real
// TypeScript language server, installed by the studio into a data folder kept in the build tree.

#include "editors/code_editor.h"
#include "services/language_servers/language_servers.h"
#include "test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <Qsci/qscilexer.h>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// Returns an empty array when the file cannot be opened, so a log that does not exist yet reads as
// no messages instead of failing the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are created first, so nested project paths work in one call. A failed open is
// recorded as a test failure, and QVERIFY returns only from this helper.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

/// The messages the stand-in received, in order.
QList<QJsonObject> received(const QString& log)
{
    // The log holds one JSON object per line. For example, "a\nb\n" splits into "a", "b" and an
    // empty piece, and the empty piece is skipped, which leaves two messages.
    QList<QJsonObject> messages;
    for (const QByteArray& line : readAll(log).split('\n')) {
        if (!line.isEmpty())
            messages.append(QJsonDocument::fromJson(line).object());
    }
    return messages;
}

// Each call rereads the whole log. A count taken before an action and one taken after it therefore
// differ by exactly the messages logged in between.
QList<QJsonObject> receivedOf(const QString& log, const QString& method)
{
    QList<QJsonObject> messages;
    for (const QJsonObject& message : received(log)) {
        if (message.value("method"_L1).toString() == method)
            messages.append(message);
    }
    return messages;
}

/// Processes whose command line mentions the text.
QList<int> processesMentioning(const QString& text)
{
    // Reads /proc, so it works only where procfs exists.
    QList<int> found;
    QDirIterator it(u"/proc"_s, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        bool isPid = false;
        const int pid = it.next().section(u'/', -1).toInt(&isPid);
        // Entries whose last path part is not a number are not processes. The test process itself
        // is skipped because its own command line could contain the searched text.
        if (!isPid || pid == QCoreApplication::applicationPid())
            continue;
        QByteArray commandLine = readAll(it.filePath() + u"/cmdline"_s);
        // Arguments in /proc/<pid>/cmdline are separated by NUL bytes. Turning them into spaces
        // lets a path that was passed as one argument be found as plain text.
        commandLine.replace('\0', ' ');
        if (QString::fromUtf8(commandLine).contains(text))
            found.append(pid);
    }
    return found;
}

QString barText(CodeEditorPane& pane)
{
    // Takes the first QLabel under the status bar; the tests read the service message from it.
    return pane.statusBar()->findChild<QLabel*>()->text();
}

bool restartShown(CodeEditorPane& pane)
{
    // isVisibleTo judges visibility relative to the status bar, so the answer holds even when the
    // pane itself is not shown.
    return pane.statusBar()->findChild<QPushButton*>()->isVisibleTo(pane.statusBar());
}

int positionOf(CodeEditor* editor, int line, int index)
{
    // The index is added as a byte offset to the line's start. In "const ü = BAD;", BAD starts at
    // character 10 but at byte 11, because ü takes two UTF-8 bytes. That is why the diagnostics
    // test probes index 11, and why index 9 lands on '='.
    return int(editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line)) + index;
}

/// Types text as key presses, non-ASCII characters too.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        const QString one(c);
        // ASCII goes through keyClicks, which maps characters to keys. Other characters are sent
        // as Key_unknown events carrying the text. Each QChar is one UTF-16 unit, so a character
        // outside the BMP would arrive as two halves; the sync test therefore inserts its emoji
        // with replaceSelectedText.
        if (c.unicode() < 0x80) {
            QTest::keyClicks(widget, one);
            continue;
        }
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, one, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, one, Qt::NoModifier);
    }
}

} // namespace

// Each test function gets its own log file and a newly installed m_standIn under a temporary
// XDG_DATA_HOME. initTestCase runs once, init runs before every test, and cleanupTestCase checks
// that no process started from m_standIn outlives the suite.
class CodeEditorServerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The per-test log path, set in init and passed to the script through STAND_IN_LOG.
    QString m_log;
    QString m_standIn;
    // PATH as it was at start; init restores it and fakeFlutterOnPath prepends to it.
    QByteArray m_path;

    /// Makes the stand-in the installed TypeScript server of the current data folder.
    void installStandIn()
    {
        const QString folder = LanguageServers::typescriptFolder();
        // Removing the folder first drops whatever an earlier test or run installed there.
        QDir(folder).removeRecursively();
        // The manifest's bin entry is m_standIn, so launching the installed server runs that
        // script.
        QJsonObject manifest { { u"name"_s, u"typescript-language-server"_s }, { u"bin"_s, m_standIn } };
        writeFile(folder + u"/node_modules/typescript-language-server/package.json"_s,
            QJsonDocument(manifest).toJson());
        writeFile(
            folder + u"/package-lock.json"_s, readAll(u":/language_servers/typescript/package-lock.json"_s));
        // Called after every change to the install, PATH or XDG_DATA_HOME in this file, so later
        // lookups are made against the new state.
        LanguageServers::forgetLookups();
    }

    QString projectFile(const QString& relative, const QByteArray& text)
    {
        // Every project file lives under m_dir/project. initTestCase puts package.json in api and
        // pubspec.yaml in app, and the tests expect these folders to become the servers' root
        // URIs.
        const QString path = m_dir.filePath(u"project/"_s + relative);
        writeFile(path, text);
        return path;
    }

    /// A `flutter` on PATH whose Dart SDK is the stand-in.
    void fakeFlutterOnPath()
    {
        const QString bin = m_dir.filePath(u"flutter/bin"_s);
        // Only the dart script is given execute permission here. It runs m_standIn through node,
        // so the Dart server lookup ends at the same script.
        writeFile(bin + u"/flutter"_s, "#!/bin/sh\nexit 0\n");
        const QString dart = bin + u"/cache/dart-sdk/bin/dart"_s;
        writeFile(dart, "#!/bin/sh\nexec node '" + m_standIn.toUtf8() + "'\n");
        QFile::setPermissions(dart, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The new bin folder goes before the saved PATH, so it wins over any real flutter.
        qputenv("PATH", bin.toUtf8() + ':' + m_path);
        LanguageServers::forgetLookups();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_standIn = QFINDTESTDATA("stand_in_lsp_server.mjs");
        // QFINDTESTDATA yields an empty string when the file is not found.
        QVERIFY(!m_standIn.isEmpty());
        m_path = qgetenv("PATH");
        // Keeps installStandIn writing into the temporary folder. theRealTypeScriptServer moves
        // this elsewhere and sets it back afterwards.
        qputenv("XDG_DATA_HOME", m_dir.filePath(u"data"_s).toUtf8());
        projectFile(u"api/package.json"_s, "{}\n");
        projectFile(u"app/pubspec.yaml"_s, "name: app\n");
    }

    void init()
    {
        // For example, the log becomes server-completesAtTheCaret.log. A file left from an earlier
        // run is removed so received() sees only this test's messages.
        m_log = m_dir.filePath(u"server-%1.log"_s.arg(QTest::currentTestFunction()));
        QFile::remove(m_log);
        qputenv("STAND_IN_LOG", m_log.toUtf8());
        // Undoes what aCrashingServerFailsWithRestart and the Dart tests change.
        qunsetenv("STAND_IN_MODE");
        qputenv("PATH", m_path);
        installStandIn();
    }

    // QTRY_VERIFY polls, giving processes time to exit after the last test before it demands that
    // none remain.
    void cleanupTestCase() { QTRY_VERIFY(processesMentioning(m_standIn).isEmpty()); }

    void keepsTheServerInStepWithIncrementalChanges()
    {
        const QString path = projectFile(u"api/src/routes/orders.js"_s, "const a = 1;\nconst b = 2;\n");
        CodeEditorPane pane;
        CodeEditor* editor = pane.editor();
        pane.resize(700, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        editor->openFile(path, u"const a = 1;\nconst b = 2;\n"_s);
        QVERIFY(pane.statusBar()->isVisible());
        // Checked right after openFile, before the event loop runs, so the starting message must
        // be set synchronously.
        QCOMPARE(barText(pane), u"Starting JavaScript language service (the first start installs it)…"_s);
        QTRY_COMPARE(editor->serverStatus(), CodeEditor::ServerStatus::on);
        QCOMPARE(barText(pane), u"JavaScript language service: completions on"_s);
        QVERIFY(!restartShown(pane));

        // It runs in the api folder, the one with package.json.
        const QList<QJsonObject> initialize = receivedOf(m_log, u"initialize"_s);
        QCOMPARE(initialize.size(), 1);
        QCOMPARE(initialize[0]["params"_L1]["rootUri"_L1].toString(),
            QUrl::fromLocalFile(m_dir.filePath(u"project/api"_s)).toString());

        // Typing, non-ASCII text, a new line, deleting, typing over a selection, undo.
        editor->setFocus();
        editor->setCursorPosition(1, 12);
        typeText(editor, u" // é"_s);
        editor->replaceSelectedText(u"😀"_s); // as pasted: a key event carries one unit
        typeText(editor, u"ü"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, u"let c"_s);
        // Removes the 'c', so the line ends up as "let d = 3;".
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, u"d = 3;"_s);
        editor->setCursorPosition(0, 6);
        QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClicks(editor, u"zz"_s);
        // The expected text turns "zz" into "z", so this undo takes back only the second
        // keystroke, leaving "const z = 1;".
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        // Ctrl+End goes past the last newline, so 'x' starts a new final line.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, u"x"_s);
        QCOMPARE(
            editor->text(), u"const zz = 1;\nconst b = 2; // é😀ü\nlet d = 3;\nx"_s.replace(u"zz"_s, u"z"_s));

        // The server holds what the editor shows, built from small ranged changes only.
        QTRY_COMPARE(QString::fromUtf8(readAll(m_log + u".text"_s)), editor->text());
        QCOMPARE(receivedOf(m_log, u"textDocument/didOpen"_s).size(), 1);
        const QList<QJsonObject> changes = receivedOf(m_log, u"textDocument/didChange"_s);
        QVERIFY(!changes.isEmpty());
        for (const QJsonObject& change : changes) {
            for (const QJsonValue& content : change["params"_L1]["contentChanges"_L1].toArray()) {
                QVERIFY(content["range"_L1].isObject());
                // QString::size counts UTF-16 units, so "😀" counts as 2. A limit of 4 rules out
                // whole-document resends.
                QVERIFY(content["text"_L1].toString().size() <= 4);
            }
        }
    }

    void showsTheServersDiagnosticsBesideTheChecks()
    {
        // The file on disk is empty; the editor's content comes from the openFile argument.
        const QString path = projectFile(u"api/src/x.js"_s, {});
        CodeEditor editor;
        editor.openFile(path, u"const ü = BAD;\nconst b = 2;\nMEH();\n"_s);
        editor.setProblems({ { u"Unexpected b"_s, u"api/src/x.js"_s, 2, 7, true } });
        QTRY_COMPARE(editor.markerTextAt(positionOf(&editor, 0, 11)), u"BAD found (stand-in)"_s);
        QCOMPARE(editor.markerTextAt(positionOf(&editor, 0, 9)), QString());
        QCOMPARE(editor.markerTextAt(positionOf(&editor, 2, 1)), u"MEH found (stand-in)"_s);
        QCOMPARE(editor.markerTextAt(positionOf(&editor, 1, 6)), u"Unexpected b (node)"_s);
    }

    void completesAtTheCaret()
    {
        const QString path = projectFile(u"api/src/x.js"_s, {});
        CodeEditor editor;
        editor.resize(600, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.openFile(path, u"const a = 1;\n"_s);
        QTRY_COMPARE(editor.serverStatus(), CodeEditor::ServerStatus::on);
        editor.setFocus();
        editor.setCursorPosition(1, 0);
        QTest::keyClicks(&editor, u"[1, 2]."_s);
        QTRY_VERIFY(editor.SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE));
        QCOMPARE(editor.completionLabels(), (QStringList { u"map"_s, u"filter"_s, u"forEach"_s }));
        const QJsonObject asked = receivedOf(m_log, u"textDocument/completion"_s).last();
        QCOMPARE(asked["params"_L1]["position"_L1].toObject(),
            (QJsonObject { { u"line"_s, 1 }, { u"character"_s, 7 } }));
        // Typing 'm' narrows the open list, and Return accepts "map".
        QTest::keyClicks(&editor, u"m"_s);
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(editor.text(), u"const a = 1;\n[1, 2].map"_s);

        // Ctrl+Space asks again.
        const qsizetype asks = receivedOf(m_log, u"textDocument/completion"_s).size();
        // Ctrl+Space sends a new request without changing the text.
        QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
        QTRY_COMPARE(receivedOf(m_log, u"textDocument/completion"_s).size(), asks + 1);
        QCOMPARE(editor.text(), u"const a = 1;\n[1, 2].map"_s);
        // Only what follows the word typed so far is offered.
        QTRY_COMPARE(editor.completionLabels(), QStringList { u"map"_s });

        // Typing a word asks once it pauses, not on every key.
        QTest::keyClick(&editor, Qt::Key_Escape);
        QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClicks(&editor, u"fi"_s);
        QTRY_COMPARE(editor.completionLabels(), QStringList { u"filter"_s });
        // Ctrl+Space accounted for one request and typing "fi" for exactly one more, not one per
        // key.
        QCOMPARE(receivedOf(m_log, u"textDocument/completion"_s).size(), asks + 2);
        QCOMPARE(
            receivedOf(m_log, u"textDocument/completion"_s).last()["params"_L1]["position"_L1].toObject(),
            (QJsonObject { { u"line"_s, 2 }, { u"character"_s, 2 } }));
    }

    void noListWhereTheCaretIsOffTheScreen()
    {
        // Scintilla needs a screen under the caret to place its list.
        const QString path = projectFile(u"api/src/x.js"_s, {});
        CodeEditor editor;
        // Places the window far outside any screen while it is still shown and exposed.
        editor.setGeometry(-20000, -20000, 600, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.openFile(path, u"const a = 1;\n"_s);
        QTRY_COMPARE(editor.serverStatus(), CodeEditor::ServerStatus::on);
        editor.setFocus();
        editor.setCursorPosition(1, 0);
        QTest::keyClicks(&editor, u"[1, 2]."_s);
        // The labels still arrive even though no list can be shown.
        QTRY_COMPARE(editor.completionLabels().size(), 3);
        QVERIFY(!editor.SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE));
    }

    void restartsAndDisposesWithoutALeftOverProcess()
    {
        const QString path = projectFile(u"api/src/x.js"_s, {});
        CodeEditorPane pane;
        CodeEditor* editor = pane.editor();
        editor->openFile(path, u"const a = 1;\n"_s);
        QTRY_COMPARE(editor->serverStatus(), CodeEditor::ServerStatus::on);
        QTRY_COMPARE(processesMentioning(m_standIn).size(), 1);
        // Recorded to prove that the restart below launches a different process.
        const int first = processesMentioning(m_standIn).first();
        editor->restartServer();
        // restartServer switches to starting synchronously.
        QCOMPARE(editor->serverStatus(), CodeEditor::ServerStatus::starting);
        QTRY_COMPARE(editor->serverStatus(), CodeEditor::ServerStatus::on);
        QCOMPARE(receivedOf(m_log, u"initialize"_s).size(), 2);
        QTRY_COMPARE(processesMentioning(m_standIn).size(), 1);
        QVERIFY(processesMentioning(m_standIn).first() != first);
        editor->dispose();
        QTRY_VERIFY(processesMentioning(m_standIn).isEmpty());
        // After dispose, a restart starts nothing; the count of initialize messages stays at 2.
        editor->restartServer();
        QCOMPARE(receivedOf(m_log, u"initialize"_s).size(), 2);
    }

    void aCrashingServerFailsWithRestart()
    {
        // Read by the script from its environment; the test expects the resulting failure message
        // to mention exit code 3.
        qputenv("STAND_IN_MODE", "crash");
        const QString path = projectFile(u"api/src/x.js"_s, {});
        CodeEditorPane pane;
        CodeEditor* editor = pane.editor();
        editor->openFile(path, u"const a = 1;\n"_s);
        QTRY_COMPARE(editor->serverStatus(), CodeEditor::ServerStatus::failed);
        QVERIFY2(editor->serverMessage().contains(u"exit code 3"_s), qPrintable(editor->serverMessage()));
        QCOMPARE(barText(pane), u"JavaScript language service unavailable: "_s + editor->serverMessage());
        QVERIFY(restartShown(pane));

        // Restarting a server that behaves now brings it back.
        qunsetenv("STAND_IN_MODE");
        // Clicking the status bar's button is expected to act as restartServer does.
        pane.statusBar()->findChild<QPushButton*>()->click();
        QTRY_COMPARE(editor->serverStatus(), CodeEditor::ServerStatus::on);
        QVERIFY(!restartShown(pane));
    }

    void dartWithoutFlutterFailsClearlyAndKeepsTheChecksMarkers()
    {
        // A folder the test never creates, so no flutter can be found.
        qputenv("PATH", m_dir.filePath(u"empty"_s).toUtf8());
        LanguageServers::forgetLookups();
        const QString path = projectFile(u"app/lib/main.dart"_s, {});
        CodeEditorPane pane;
        CodeEditor* editor = pane.editor();
        editor->openFile(path, u"void main() {\n  prin('x');\n}\n"_s);
        // While the server is unavailable, the flutter analyze marker stays.
        editor->setProblems({ { u"Undefined name 'prin'."_s, u"app/lib/main.dart"_s, 2, 3, true } });
        QTRY_COMPARE(editor->serverStatus(), CodeEditor::ServerStatus::failed);
        QCOMPARE(editor->serverMessage(), u"Flutter was not found on PATH."_s);
        QCOMPARE(barText(pane), u"Dart analysis unavailable: Flutter was not found on PATH."_s);
        QVERIFY(restartShown(pane));
        QCOMPARE(QString::fromLatin1(editor->lexer()->language()), u"Dart"_s);
        QCOMPARE(
            editor->markerTextAt(positionOf(editor, 1, 3)), u"Undefined name 'prin'. (flutter analyze)"_s);
    }

    void theDartServerReplacesTheChecksMarkersWhileConnected()
    {
        fakeFlutterOnPath();
        const QString path = projectFile(u"app/lib/features/x/page.dart"_s, {});
        CodeEditorPane pane;
        CodeEditor* editor = pane.editor();
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        editor->openFile(path, u"void main() {\n  prin(BAD);\n}\n"_s);
        // Set before the server connects, so the check's marker shows until it does.
        editor->setProblems({ { u"Undefined name 'prin'."_s, u"app/lib/main.dart"_s, 2, 3, true } });
        QCOMPARE(barText(pane), u"Starting Dart analysis…"_s);
        QCOMPARE(
            editor->markerTextAt(positionOf(editor, 1, 3)), u"Undefined name 'prin'. (flutter analyze)"_s);
        QTRY_COMPARE(editor->serverStatus(), CodeEditor::ServerStatus::on);
        QCOMPARE(barText(pane), u"Dart analysis: completions on"_s);
        // The server runs in the app folder, which holds pubspec.yaml.
        QCOMPARE(receivedOf(m_log, u"initialize"_s).first()["params"_L1]["rootUri"_L1].toString(),
            QUrl::fromLocalFile(m_dir.filePath(u"project/app"_s)).toString());
        // Once the server is on, the check's marker at the same spot is gone.
        QCOMPARE(editor->markerTextAt(positionOf(editor, 1, 3)), QString());
        QTRY_COMPARE(editor->markerTextAt(positionOf(editor, 1, 8)), u"BAD found (stand-in)"_s);

        // The server ends: its diagnostics go, the check's come back.
        editor->setFocus();
        editor->setCursorPosition(2, 1);
        QTest::keyClicks(editor, u" QUIT"_s);
        QTRY_COMPARE(editor->serverStatus(), CodeEditor::ServerStatus::stopped);
        QCOMPARE(barText(pane), u"Dart analysis stopped"_s);
        QVERIFY(restartShown(pane));
        // The server's diagnostic is cleared and the check's marker returns.
        QCOMPARE(editor->markerTextAt(positionOf(editor, 1, 8)), QString());
        QCOMPARE(
            editor->markerTextAt(positionOf(editor, 1, 3)), u"Undefined name 'prin'. (flutter analyze)"_s);
    }

    void aFileWithoutAServerHasNoBar()
    {
        CodeEditorPane pane;
        pane.show();
        pane.editor()->openFile(projectFile(u"app/pubspec.yaml"_s, "name: app\n"), u"name: app\n"_s);
        // A pubspec.yaml has no server kind, so the status bar stays hidden.
        QVERIFY(!pane.editor()->serverKind());
        QVERIFY(!pane.statusBar()->isVisible());
        // A read-only JavaScript file has no server either.
        pane.editor()->openFile(projectFile(u"api/src/y.js"_s, {}), u"x"_s, true);
        QVERIFY(!pane.editor()->serverKind());
        QVERIFY(!pane.statusBar()->isVisible());
        // No server was started in this test, so nothing was logged.
        QVERIFY(received(m_log).isEmpty());
    }

    void theRealTypeScriptServer()
    {
        // Installed once by the studio's own path into a folder kept between runs.
        qputenv("XDG_DATA_HOME", QByteArray(QT_TESTCASE_BUILDDIR) + "/typescript-data");
        LanguageServers::forgetLookups();
        const QString folder = LanguageServers::typescriptFolder();
        const QString path = projectFile(u"api/src/real.js"_s, {});
        CodeEditorPane pane;
        CodeEditor* editor = pane.editor();
        pane.resize(700, 400);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        editor->openFile(path, u"const n = ;\n"_s);
        QTRY_COMPARE_WITH_TIMEOUT(editor->serverStatus(), CodeEditor::ServerStatus::on, 600'000);
        QVERIFY2(editor->serverStatus() == CodeEditor::ServerStatus::on, qPrintable(editor->serverMessage()));

        // A diagnostic for the syntax error.
        QTRY_COMPARE_WITH_TIMEOUT(editor->markerTextAt(positionOf(editor, 0, 10)).isEmpty(), false, 30'000);

        // Completion on an array.
        editor->setFocus();
        editor->setCursorPosition(1, 0);
        QTest::keyClicks(editor, u"[1, 2]."_s);
        QTRY_VERIFY_WITH_TIMEOUT(editor->completionLabels().contains(u"map"_s), 30'000);
        QVERIFY(editor->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE));

        // Restart, then dispose: nothing of the server is left running.
        editor->restartServer();
        QTRY_COMPARE_WITH_TIMEOUT(editor->serverStatus(), CodeEditor::ServerStatus::on, 60'000);
        // The real server's command lines mention the data folder, which lets the test find them.
        QTRY_VERIFY(!processesMentioning(folder).isEmpty());
        editor->dispose();
        QTRY_VERIFY(processesMentioning(folder).isEmpty());
        // Puts back the temporary data folder set in initTestCase.
        qputenv("XDG_DATA_HOME", m_dir.filePath(u"data"_s).toUtf8());
    }
};

QTEST_MAIN(CodeEditorServerTest)
#include "tst_code_editor_server.moc"
