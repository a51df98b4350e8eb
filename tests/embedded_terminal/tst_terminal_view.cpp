/*
 * Drives a terminal view over a real emulator and selection, then checks what comes out: reported
 * grid sizes, repainted regions, scroll position, selected text and painted colours. Qt Test runs
 * init before and cleanup after every test, so each test starts with fresh objects in a shown,
 * exposed window. Tests write bytes to the emulator or send keys and mouse events to the view,
 * then call settle or poll with QTRY so queued work runs before anything is checked. PaintRecorder
 * keeps the region of every viewport paint, and echoTypedKeys loops the view's key output back
 * into the emulator so typed text reaches the screen.
 */
#include "terminal_selection.h"
#include "terminal_view.h"

#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Velmora;

namespace {

// Records the regions the view's viewport paints.
class PaintRecorder : public QObject {
public:
    // Paints that happen before construction are never recorded, so a recorder made after setup
    // sees only the repaints the test provokes.
    explicit PaintRecorder(QWidget* viewport) { viewport->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent*>(event)->region());
        // Returning false lets the paint still reach the viewport; the recorder only observes.
        return false;
    }
};

// Posted events go out first, processEvents then runs what is pending, and the last call delivers
// events posted meanwhile; timers not yet due stay pending, which framesAreCoalesced relies on.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace

class TestTerminalView : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_emulator = std::make_unique<TerminalEmulator>();
        m_selection = std::make_unique<TerminalSelection>();
        // The view gets raw pointers, and the test keeps ownership of the emulator and the
        // selection.
        m_view = std::make_unique<TerminalView>(m_emulator.get(), m_selection.get());
        m_view->resize(640, 400);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        settle();
    }

    void cleanup()
    {
        // The view goes first, in reverse of construction, so it never outlives the emulator and
        // selection it points at.
        m_view.reset();
        m_selection.reset();
        m_emulator.reset();
    }

    void sizeFollowsTheView()
    {
        QList<QPair<int, int>> reported;
        m_emulator->onResize = [&](int columns, int rows) { reported.append({ columns, rows }); };
        const QSizeF cell = m_view->cellSize();
        // Two spare pixels let exactly 30 rows fit; with an 8 by 17 cell this asks for 802 by 512.
        m_view->resize(int(cell.width() * 100) + 2, int(cell.height() * 30) + 2);
        settle();
        QCOMPARE(m_emulator->viewHeight(), 30);
        // Width is only held to 90 to 100 columns, so the view may keep part of it; the height
        // must give exactly 30 rows.
        QVERIFY(m_emulator->viewWidth() >= 90 && m_emulator->viewWidth() <= 100);
        QCOMPARE(reported.last(), qMakePair(m_emulator->viewWidth(), 30));
    }

    void paintsOnlyTheDamagedRows()
    {
        PaintRecorder recorder(m_view->viewport());
        // CSI 3;1H puts the cursor on row 3, column 1, counted from one, which is row index 2; the
        // repaint it causes is waited for and then discarded.
        m_emulator->write(QByteArrayView("\x1b[3;1H"));
        QTRY_VERIFY(!recorder.regions.isEmpty());
        recorder.regions.clear();
        echoTypedKeys();
        QTest::keyClick(m_view.get(), Qt::Key_X);
        QTRY_COMPARE(recorder.regions.size(), 1);
        const int rowHeight = int(m_view->cellSize().height());
        // Only the cursor row repaints, across the full viewport width: with a row height of 17
        // the region starts at y 34 and is 17 high.
        QCOMPARE(recorder.regions.first(), QRegion(0, 2 * rowHeight, m_view->viewport()->width(), rowHeight));
    }

    void echoIsPaintedAtOnce()
    {
        // However long the frame interval, what the user typed shows at once.
        m_view->setFrameInterval(std::chrono::hours(1));
        echoTypedKeys();
        PaintRecorder recorder(m_view->viewport());
        QTest::keyClick(m_view.get(), Qt::Key_L);
        QTRY_COMPARE(recorder.regions.size(), 1);
        QTest::keyClick(m_view.get(), Qt::Key_S);
        QTRY_COMPARE(recorder.regions.size(), 2);
        // Both echoed keys land on one line, read at index historyCount().
        QCOMPARE(m_emulator->lineText(m_emulator->buffer().historyCount()), QStringLiteral("ls"));
    }

    void framesAreCoalesced()
    {
        m_view->setFrameInterval(std::chrono::hours(1));
        echoTypedKeys();
        PaintRecorder recorder(m_view->viewport());
        QTest::keyClick(m_view.get(), Qt::Key_A);
        QTRY_COMPARE(recorder.regions.size(), 1);
        // Output that follows within the frame interval waits for the next frame.
        for (int i = 0; i < 100; ++i)
            m_emulator->write(QByteArrayView("more output\r\n"));
        settle();
        // settle does not wait for the one-hour frame timer, so the hundred lines stay unpainted
        // and the count stays at one.
        QCOMPARE(recorder.regions.size(), 1);
    }

    void scrollBackStaysPutWhileOutputArrives()
    {
        for (int i = 0; i < 100; ++i)
            m_emulator->write(QStringLiteral("line %1\r\n").arg(i));
        QScrollBar* bar = m_view->verticalScrollBar();
        // Once 100 lines overflow the screen, the scroll range spans the history and the bar sits
        // at its bottom.
        QTRY_COMPARE(bar->maximum(), m_emulator->buffer().historyCount());
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(m_view.get(), Qt::Key_PageUp, Qt::ShiftModifier);
        // scrollOffset counts lines up from the bottom, and 0 means following the output.
        QVERIFY(m_view->scrollOffset() > 0);
        const int offset = m_view->scrollOffset();
        m_emulator->write(QByteArrayView("one more\r\ntwo more\r\n"));
        // Two new lines push two more into history, so the offset grows by two to keep the same
        // lines in view.
        QTRY_COMPARE(m_view->scrollOffset(), offset + 2);
        // Typing returns to the bottom.
        QTest::keyClick(m_view.get(), Qt::Key_A);
        // No QTRY here: the jump back happens while the key is handled.
        QCOMPARE(m_view->scrollOffset(), 0);
    }

    void mouseSelects()
    {
        m_emulator->write(QByteArrayView("hello wide world\r\nsecond"));
        settle();
        const QSizeF cell = m_view->cellSize();
        auto at = [&](qreal column, int row) {
            // x is the column's left edge and y the middle of the row; with an 8 by 17 cell, at(5,
            // 0) is (40, 8).
            return QPoint(int(column * cell.width()), int((row + 0.5) * cell.height()));
        };
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, at(0, 0));
        QTest::mouseMove(m_view->viewport(), at(5, 0));
        // Pressing at column 0 and releasing on column 5's left edge selects columns 0 to 4, the
        // five letters of the first word.
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, at(5, 0));
        QVERIFY(m_selection->range());
        QCOMPARE(m_emulator->text(*m_selection->range()), QStringLiteral("hello"));
        QVERIFY(m_view->hasFocus());

        // Column 7.5 lies inside the second word, which spans columns 6 to 9, and the double click
        // selects that whole word.
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, at(7.5, 0));
        QCOMPARE(m_emulator->text(*m_selection->range()), QStringLiteral("wide"));

        // A click without a drag clears the selection.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, at(3, 1));
        QVERIFY(!m_selection->range());
    }

    void themeColoursThePaint()
    {
        TerminalTheme theme = tolTerminalTheme(TerminalBrightness::Light);
        m_view->setTheme(theme);
        // Moves the cursor to row 2, column 1, sets the background to ANSI colour 1, writes two
        // spaces, then resets attributes.
        m_emulator->write(QByteArrayView("\x1b[2;1H\x1b[41m  \x1b[0m"));
        settle();
        const QImage image = m_view->viewport()->grab().toImage();
        const QSizeF cell = m_view->cellSize();
        const QPoint red(int(cell.width() * 0.5), int(cell.height() * 1.5));
        // The middle of column 0 on row index 1 must show ansi[1]; rgb() leaves alpha out of the
        // comparison.
        QCOMPARE(image.pixelColor(red).rgb(), theme.ansi[1].rgb());
        const QPoint plain(int(cell.width() * 10.5), int(cell.height() * 5.5));
        // Column 10 on row 5 was never written to, so it shows the theme background.
        QCOMPARE(image.pixelColor(plain).rgb(), theme.background.rgb());
    }

    void tolThemeTables()
    {
        const TerminalTheme light = tolTerminalTheme(TerminalBrightness::Light);
        const TerminalTheme dark = tolTerminalTheme(TerminalBrightness::Dark);
        // Pins exact entries of both built-in tables, so any change to them fails here.
        QCOMPARE(light.cursor.rgba(), 0xFF14B8A6u);
        QCOMPARE(dark.cursor.rgba(), 0xFF2DD4BFu);
        QCOMPARE(light.background.rgba(), 0xFFF1F2F7u);
        QCOMPARE(dark.background.rgba(), 0xFF131626u);
        QCOMPARE(light.ansi[7].rgba(), 0xFF4A4F5Au);
        QCOMPARE(light.ansi[15].rgba(), 0xFF1F2430u);
        QCOMPARE(dark.ansi[15].rgba(), 0xFFFFFFFFu);
        QCOMPARE(dark.ansi[9].rgba(), 0xFFFF7B86u);
        QCOMPARE(light.searchHitForeground, QColor(Qt::white));
        QCOMPARE(dark.searchHitForeground, QColor(Qt::black));
        // A second argument replaces the foreground of the returned theme.
        QCOMPARE(tolTerminalTheme(TerminalBrightness::Dark, QColor(Qt::red)).foreground, QColor(Qt::red));
    }

private:
    // A process that echoes what it is sent, like a terminal in cooked mode.
    void echoTypedKeys()
    {
        // Whatever the view sends for a key is written straight back, so it appears at the cursor.
        m_emulator->onOutput = [this](const QByteArray& bytes) { m_emulator->write(bytes); };
    }

    std::unique_ptr<TerminalEmulator> m_emulator;
    std::unique_ptr<TerminalSelection> m_selection;
    std::unique_ptr<TerminalView> m_view;
};

QTEST_MAIN(TestTerminalView)
#include "tst_terminal_view.moc"
