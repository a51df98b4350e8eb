/*
 * Feeds raw byte streams into TerminalEmulator and checks its text, history ring, resizing,
 * alternate screen, scroll regions, damage tracking, replies and key, paste and mouse encoding.
 * Each test builds a small emulator with the helper below and writes text or escape sequences to
 * it. It then reads results back through bufferText, text, readLastLine, the buffer counters or
 * the encode functions. bufferText gives the history lines followed by the screen rows, joined by
 * newlines. Soft-wrapped rows become one line and trailing blanks are dropped, so the expected
 * strings read like the logical output. Each data-driven test pairs a _data function listing rows
 * with a test that fetches them.
 */
#include "terminal_emulator.h"
#include "terminal_key_map.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using namespace Velmora;

namespace {

// A small screen keeps the expected texts readable: every screen row is a line of the text.
std::unique_ptr<TerminalEmulator> emulator(
    int columns, int rows, int history = TerminalEmulator::kDefaultHistoryLines)
{
    // The history length goes to the constructor; the screen size is only set by the resize that
    // follows.
    auto terminal = std::make_unique<TerminalEmulator>(history);
    terminal->resize(columns, rows);
    return terminal;
}

} // namespace

class TestTerminalEmulator : public QObject {
    Q_OBJECT

private slots:
    void bufferText_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");

        // The four screen rows are joined by newlines, so the two blank rows show as a trailing
        // "\n\n".
        QTest::newRow("lines") << 10 << QByteArray("hello\r\nworld") << QStringLiteral("hello\nworld\n\n");
        QTest::newRow("trailing blanks dropped")
            << 10 << QByteArray("ab   \r\ncd  ") << QStringLiteral("ab\ncd\n\n");
        QTest::newRow("soft wrap joined")
            << 10 << QByteArray("0123456789abc") << QStringLiteral("0123456789abc\n\n");
        // With 4 columns, "abcdefghij" fills rows "abcd", "efgh" and "ij", and "x" takes the
        // fourth row. The three wrapped rows join into one line and nothing reaches the history.
        QTest::newRow("two wraps joined")
            << 4 << QByteArray("abcdefghij\r\nx") << QStringLiteral("abcdefghij\nx");
        // The space sits in the last column, so it ends the row but not the line, and it is kept.
        QTest::newRow("space at the wrap kept")
            << 10 << QByteArray("012345678 abc") << QStringLiteral("012345678 abc\n\n");
        // Ten characters leave the cursor at the edge; the explicit "\r\n" moves down without
        // marking the row as wrapped.
        QTest::newRow("newline at the edge is not a wrap")
            << 10 << QByteArray("0123456789\r\nabc") << QStringLiteral("0123456789\nabc\n\n");
        // A carriage return followed by cursor-down (ESC[B) leaves the same mark as "\r\n": the
        // rows stay separate lines.
        QTest::newRow("carriage return at the edge is not a wrap")
            << 10 << QByteArray("0123456789\r\x1b[Babc") << QStringLiteral("0123456789\nabc\n\n");
        QTest::newRow("colours leave no trace")
            << 10 << QByteArray("\x1b[31mred\x1b[0m \x1b[1;44mok") << QStringLiteral("red ok\n\n\n");
        // The "\r" returns to column 0, "X" overwrites the "a", and ESC[K clears the rest of the
        // row.
        QTest::newRow("erase to the end of the line")
            << 10 << QByteArray("abcdef\rX\x1b[K") << QStringLiteral("X\n\n\n");
        // ESC[2@ inserts two blanks at the cursor and pushes the text right. In the next row,
        // ESC[2P deletes two characters and pulls the text left.
        QTest::newRow("inserted characters")
            << 10 << QByteArray("abcdef\r\x1b[2@") << QStringLiteral("  abcdef\n\n\n");
        QTest::newRow("deleted characters")
            << 10 << QByteArray("abcdef\r\x1b[2P") << QStringLiteral("cdef\n\n\n");
        // Each of the three ideographs takes two cells, yet each appears once in the text.
        QTest::newRow("wide characters") << 10 << QByteArray("日本語!") << QStringLiteral("日本語!\n\n\n");
        // The combining acute stays after its "e", apart from the precomposed é that follows.
        QTest::newRow("combining marks")
            << 10 << QByteArray("e\xcc\x81t\xc3\xa9") << QStringLiteral("e\u0301t\u00e9\n\n\n");
        QTest::newRow("split UTF-8 is joined")
            << 10 << QByteArray("\xc3") + QByteArray("\xa9") << QStringLiteral("\u00e9\n\n\n");
        // ESC[2J clears the screen and ESC[H homes the cursor, leaving four empty rows.
        QTest::newRow("clear screen") << 10 << QByteArray("abc\x1b[2J\x1b[H") << QStringLiteral("\n\n\n");
        QTest::newRow("progress bar redrawn in place")
            << 10 << QByteArray("[##  ] 40%\r[####] 80%\r\ndone") << QStringLiteral("[####] 80%\ndone\n\n");
        // Six lines on a 4-row screen push "1" and "2" into the history. The text ends with "6"
        // because the last row holds that line.
        QTest::newRow("history included")
            << 10 << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6") << QStringLiteral("1\n2\n3\n4\n5\n6");
    }

    void bufferText()
    {
        QFETCH(int, columns);
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        auto terminal = emulator(columns, 4);
        // Written one byte at a time as well as at once: chunking must not change the result.
        terminal->write(input);
        QCOMPARE(terminal->bufferText(), expected);
        auto bytewise = emulator(columns, 4);
        // Feeding one byte per write also splits the UTF-8 and escape sequences across calls.
        for (const char byte : input)
            bytewise->write(QByteArrayView(&byte, 1));
        QCOMPARE(bytewise->bufferText(), expected);
    }

    void selectedText()
    {
        auto terminal = emulator(10, 4);
        terminal->write(QByteArrayView("0123456789abc\r\nsecond line"));
        // The wrapped "0123456789abc" covers absolute lines first and first + 1, and "second line"
        // is on first + 2. Positions are given as line and column.
        const qint64 first = terminal->absoluteLine(0);
        // From the middle of the wrapped line to the middle of the next logical line.
        QCOMPARE(terminal->text({ { first, 5 }, { first + 2, 6 } }), QStringLiteral("56789abc\nsecond"));
        // Backwards selections read the same.
        QCOMPARE(terminal->text({ { first + 2, 6 }, { first, 5 } }), QStringLiteral("56789abc\nsecond"));
        // Past the end of a line's text gives no trailing blanks.
        QCOMPARE(terminal->text({ { first + 1, 0 }, { first + 1, 9 } }), QStringLiteral("abc"));
    }

    void readLastLine_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty buffer") << QByteArray() << QString();
        QTest::newRow("line under the cursor") << QByteArray("one\r\n  two  ") << QStringLiteral("two");
        QTest::newRow("blank lines skipped")
            << QByteArray("listening on 3000\r\n\r\n\r\n") << QStringLiteral("listening on 3000");
        // The 26 letters cover three 10-column rows, which are joined back into one line.
        QTest::newRow("wrapped line joined") << QByteArray("first\r\nabcdefghijklmnopqrstuvwxyz\r\n")
                                             << QStringLiteral("abcdefghijklmnopqrstuvwxyz");
        // Only a bounded run of trailing blank lines is searched: after 49 the "x" is still found,
        // after 55 it is not.
        QTest::newRow("more than 50 blank lines") << QByteArray("x") + QByteArray(55, '\n') << QString();
        QTest::newRow("49 blank lines") << QByteArray("x") + QByteArray(49, '\n') << QStringLiteral("x");
    }

    void readLastLine()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        auto terminal = emulator(10, 4);
        terminal->write(input);
        QCOMPARE(terminal->readLastLine(), expected);
    }

    void historyIsARingOfFixedLength()
    {
        // With 5 history lines and 4 rows the buffer keeps 9 of the 20 written lines. The other 20
        // − 9 = 11 are dropped, and the oldest kept line is "12".
        auto terminal = emulator(10, 4, 5);
        QByteArray input;
        for (int i = 1; i <= 20; ++i)
            input += QByteArray::number(i) + (i < 20 ? "\r\n" : "");
        terminal->write(input);
        const TerminalBuffer& buffer = terminal->buffer();
        QCOMPARE(buffer.lineCount(), 9);
        QCOMPARE(buffer.historyCount(), 5);
        QCOMPARE(buffer.droppedCount(), qint64(11));
        QCOMPARE(terminal->bufferText(), QStringLiteral("12\n13\n14\n15\n16\n17\n18\n19\n20"));
        // Absolute lines keep naming the same text.
        QCOMPARE(terminal->lineText(terminal->lineIndex(buffer.droppedCount())), QStringLiteral("12"));
    }

    void eraseSavedLines()
    {
        auto terminal = emulator(10, 2);
        // Four lines on two rows leave "a" and "b" in the history.
        terminal->write(QByteArrayView("a\r\nb\r\nc\r\nd"));
        QCOMPARE(terminal->buffer().historyCount(), 2);
        // ESC[3J erases only the saved lines; the screen rows "c" and "d" stay.
        terminal->write(QByteArrayView("\x1b[3J"));
        QCOMPARE(terminal->buffer().historyCount(), 0);
        QCOMPARE(terminal->bufferText(), QStringLiteral("c\nd"));
    }

    void resizeMovesLinesBetweenScreenAndHistory()
    {
        auto terminal = emulator(10, 4);
        QSignalSpy resized(terminal.get(), &TerminalEmulator::changed);
        QList<QPair<int, int>> reported;
        // onResize is set after the helper's first resize, so only the resizes below are recorded.
        terminal->onResize = [&](int columns, int rows) { reported.append({ columns, rows }); };
        terminal->write(QByteArrayView("a\r\nb\r\nc\r\nd"));
        // Shrinking to 2 rows with the cursor on the fourth row moves "a" and "b" into the
        // history, and the cursor moves from row 3 to row 1.
        terminal->resize(10, 2);
        QCOMPARE(terminal->buffer().historyCount(), 2);
        QCOMPARE(terminal->cursor().row, 1);
        terminal->write(QByteArrayView("!"));
        QCOMPARE(terminal->bufferText(), QStringLiteral("a\nb\nc\nd!"));
        // Growing back pulls both lines out of the history, and the cursor returns to row 3.
        terminal->resize(10, 4);
        QCOMPARE(terminal->buffer().historyCount(), 0);
        QCOMPARE(terminal->cursor().row, 3);
        // Blank rows below the cursor go first when the screen shrinks.
        auto blankBelow = emulator(10, 4);
        blankBelow->write(QByteArrayView("only"));
        // The cursor is on row 0, so dropping the two blank rows below it sends nothing to the
        // history.
        blankBelow->resize(10, 2);
        QCOMPARE(blankBelow->buffer().historyCount(), 0);
        QCOMPARE(blankBelow->bufferText(), QStringLiteral("only\n"));
        // Columns first, then rows; an unchanged size is not reported again.
        terminal->resize(10, 4);
        QCOMPARE(reported, (QList<QPair<int, int>> { { 10, 2 }, { 10, 4 } }));
        QCOMPARE(terminal->viewWidth(), 10);
        QCOMPARE(terminal->viewHeight(), 4);
    }

    void narrowingKeepsHistoryText()
    {
        auto terminal = emulator(20, 2);
        terminal->write(QByteArrayView("a long history line\r\nx\r\ny"));
        terminal->resize(5, 2);
        // After narrowing to 5 columns, the oldest history line still reads back as its whole 19
        // characters.
        QCOMPARE(terminal->lineText(0), QStringLiteral("a long history line"));
    }

    void alternateScreen()
    {
        auto terminal = emulator(10, 3);
        terminal->write(QByteArrayView("main\r\n"));
        // ESC[?1049h switches to the alternate screen, and ESC[H homes the cursor there.
        terminal->write(QByteArrayView("\x1b[?1049h\x1b[Hfull\r\nscreen"));
        QVERIFY(terminal->isAlternateScreen());
        QCOMPARE(terminal->bufferText(), QStringLiteral("full\nscreen\n"));
        // Leaving the alternate screen brings back the main screen and its cursor row after
        // "main\r\n".
        terminal->write(QByteArrayView("\x1b[?1049l"));
        QVERIFY(!terminal->isAlternateScreen());
        QCOMPARE(terminal->bufferText(), QStringLiteral("main\n\n"));
        QCOMPARE(terminal->cursor().row, 1);
    }

    void scrollRegions_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("history");
        // Region in the middle (a pager's body): nothing goes into the history.
        QTest::newRow("middle region up") << QByteArray("top\r\nA\r\nB\r\nbottom\x1b[2;3r\x1b[3;1H\n")
                                          << QStringLiteral("top\nB\n\nbottom") << 0;
        // ESC[2;3r sets the region to rows 2–3. At the region's top row, reverse index (ESC M)
        // inserts a blank there and pushes "A" down.
        QTest::newRow("middle region down") << QByteArray("top\r\nA\r\nB\r\nbottom\x1b[2;3r\x1b[2;1H\x1bM")
                                            << QStringLiteral("top\n\nA\nbottom") << 0;
        // Region at the top above a status line: the top line goes into the history.
        QTest::newRow("region above a status line") << QByteArray("1\r\n2\r\n3\r\nstatus\x1b[1;3r\x1b[3;1H\n")
                                                    << QStringLiteral("1\n2\n3\n\nstatus") << 1;
        // ESC[3S scrolls the whole screen up three lines: "1" to "3" go into the history and three
        // blank rows appear below "4".
        QTest::newRow("scroll up three")
            << QByteArray("1\r\n2\r\n3\r\n4\x1b[3S") << QStringLiteral("1\n2\n3\n4\n\n\n") << 3;
    }

    void scrollRegions()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QFETCH(int, history);
        auto terminal = emulator(10, 4);
        terminal->write(input);
        QCOMPARE(terminal->bufferText(), expected);
        QCOMPARE(terminal->buffer().historyCount(), history);
    }

    void damageNamesTheChangedRows()
    {
        auto terminal = emulator(10, 4);
        TerminalDamage damage;
        // The first take clears the damage left by construction and the first resize.
        terminal->takeDamage(damage);
        terminal->write(QByteArrayView("\x1b[3;1Hx"));
        terminal->takeDamage(damage);
        QVERIFY(!damage.all);
        QCOMPARE(damage.historyAdded, 0);
        // Row 2 got the character; row 0 lost the cursor.
        QCOMPARE(damage.rows, (std::vector<uint8_t> { 1, 0, 1, 0 }));
        // Taking damage resets it, so an immediate second take reports nothing.
        terminal->takeDamage(damage);
        QVERIFY(!damage.any());
        // From the third row, the first "\r\n" reaches the last row and the next two scroll. That
        // adds two history lines and marks the whole screen.
        terminal->write(QByteArrayView("\r\n\r\n\r\n"));
        terminal->takeDamage(damage);
        QVERIFY(damage.all);
        QCOMPARE(damage.historyAdded, 2);
    }

    void repliesGoToTheProgram()
    {
        auto terminal = emulator(10, 4);
        QByteArray replies;
        QByteArray typed;
        terminal->onReply = [&](const QByteArray& bytes) { replies += bytes; };
        terminal->onOutput = [&](const QByteArray& bytes) { typed += bytes; };
        // ESC[6n asks for the cursor position. After "ab" it is at row 1, column 3 (1-based), and
        // the answer goes to onReply, not to onOutput.
        terminal->write(QByteArrayView("ab\x1b[6n"));
        QCOMPARE(replies, QByteArray("\x1b[1;3R"));
        QVERIFY(typed.isEmpty());
        terminal->sendOutput(terminal->encodeText(QStringLiteral("ls")));
        QCOMPARE(typed, QByteArray("ls"));
    }

    void titleAndBell()
    {
        auto terminal = emulator(10, 4);
        QSignalSpy titles(terminal.get(), &TerminalEmulator::titleChanged);
        QSignalSpy bells(terminal.get(), &TerminalEmulator::bell);
        // The BEL that ends the OSC 2 title sequence is a terminator only; only the second BEL
        // rings.
        terminal->write(QByteArrayView("\x1b]2;build\x07\x07"));
        QCOMPARE(titles.count(), 1);
        QCOMPARE(titles.first().first().toString(), QStringLiteral("build"));
        QCOMPARE(bells.count(), 1);
    }

    void keys_data()
    {
        QTest::addColumn<QByteArray>("modes");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");

        const int none = Qt::NoModifier;
        QTest::newRow("letter") << QByteArray() << int(Qt::Key_A) << none << "a" << QByteArray("a");
        QTest::newRow("accented letter")
            << QByteArray() << int(Qt::Key_Eacute) << none << "é" << QByteArray("\xc3\xa9");
        QTest::newRow("enter") << QByteArray() << int(Qt::Key_Return) << none << "\r" << QByteArray("\r");
        // Backspace sends DEL (0x7f), not the "\b" text of the event.
        QTest::newRow("backspace") << QByteArray() << int(Qt::Key_Backspace) << none << "\b"
                                   << QByteArray("\x7f");
        QTest::newRow("tab") << QByteArray() << int(Qt::Key_Tab) << none << "\t" << QByteArray("\t");
        QTest::newRow("shift tab") << QByteArray() << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << ""
                                   << QByteArray("\x1b[Z");
        QTest::newRow("up") << QByteArray() << int(Qt::Key_Up) << none << "" << QByteArray("\x1b[A");
        // ESC[?1h turns on application cursor keys, and the arrows then use the ESC O form.
        QTest::newRow("up, application cursor keys")
            << QByteArray("\x1b[?1h") << int(Qt::Key_Up) << none << "" << QByteArray("\x1bOA");
        // In "1;5", the 5 is the xterm modifier value for Ctrl (1 + 4).
        QTest::newRow("ctrl right") << QByteArray() << int(Qt::Key_Right) << int(Qt::ControlModifier) << ""
                                    << QByteArray("\x1b[1;5C");
        QTest::newRow("ctrl c") << QByteArray() << int(Qt::Key_C) << int(Qt::ControlModifier) << "\x03"
                                << QByteArray("\x03");
        QTest::newRow("ctrl d") << QByteArray() << int(Qt::Key_D) << int(Qt::ControlModifier) << "\x04"
                                << QByteArray("\x04");
        QTest::newRow("ctrl space") << QByteArray() << int(Qt::Key_Space) << int(Qt::ControlModifier) << " "
                                    << QByteArray("\x00", 1);
        // Alt sends an ESC before the key's text.
        QTest::newRow("alt b") << QByteArray() << int(Qt::Key_B) << int(Qt::AltModifier) << "b"
                               << QByteArray("\x1b"
                                             "b");
        QTest::newRow("f1") << QByteArray() << int(Qt::Key_F1) << none << "" << QByteArray("\x1bOP");
        QTest::newRow("page down") << QByteArray() << int(Qt::Key_PageDown) << none << ""
                                   << QByteArray("\x1b[6~");
        QTest::newRow("escape") << QByteArray() << int(Qt::Key_Escape) << none << "\x1b"
                                << QByteArray("\x1b");
        // A modifier pressed on its own sends nothing.
        QTest::newRow("lone modifier")
            << QByteArray() << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << QByteArray();
    }

    void keys()
    {
        QFETCH(QByteArray, modes);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        auto terminal = emulator(10, 4);
        // Mode sequences are written first so that they apply when the key is encoded.
        terminal->write(modes);
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(encodeKeyPress(*terminal, event), expected);
    }

    void bracketedPaste()
    {
        auto terminal = emulator(10, 4);
        // Newlines become carriage returns, and "\r\n" collapses to one "\r". ESC[?2004h adds the
        // ESC[200~ and ESC[201~ markers around the paste.
        QCOMPARE(terminal->encodePaste(QStringLiteral("a\nb")), QByteArray("a\rb"));
        terminal->write(QByteArrayView("\x1b[?2004h"));
        QCOMPARE(terminal->encodePaste(QStringLiteral("a\r\nb")), QByteArray("\x1b[200~a\rb\x1b[201~"));
    }

    void mouseReportsOnlyWhenAsked()
    {
        auto terminal = emulator(10, 4);
        // No mouse report is made until a mouse mode is on.
        QVERIFY(terminal->encodeMouseButton(1, 2, 1, true).isEmpty());
        terminal->write(QByteArrayView("\x1b[?1000h"));
        QCOMPARE(terminal->mouseMode(), 1);
        // ESC[?1000h turns on mode 1. Each of the three bytes after ESC[M is a value offset by 32,
        // as in the classic xterm encoding.
        QCOMPARE(terminal->encodeMouseButton(1, 2, 1, true), QByteArray("\x1b[M #\"", 6));
    }
};

QTEST_MAIN(TestTerminalEmulator)
#include "tst_terminal_emulator.moc"
