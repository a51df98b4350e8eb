#pragma once

#include "terminal_line.h"

#include <QtGlobal>

#include <vector>

namespace Velmora {

/// The lines of one screen (primary or alternate) with its scroll-back, in one ring.
///
/// The visible screen is the last `rows()` lines of the ring; everything above them is history.
/// When the whole screen scrolls up, no cell moves: the ring's end advances by one line, the
/// top screen line becomes history, and once the history is full its oldest line is reused as
/// the new bottom line. Scrolling inside a region swaps line objects, never cells.
///
/// Line indexes run from 0 (the oldest history line) to lineCount() - 1 (the bottom screen row).
/// droppedCount() says how many lines have left the top for good, so that droppedCount() + index
/// names a line for as long as it stays in the buffer (selections use that).
class TerminalBuffer {
public:
    TerminalBuffer(int columns, int rows, int historyLimit);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int historyLimit() const { return m_historyLimit; }
    int lineCount() const { return m_count; }
    int historyCount() const { return m_count - m_rows; }
    qint64 droppedCount() const { return m_dropped; }

    const TerminalLine& line(int index) const { return m_ring[slotOf(index)]; }
    TerminalLine& line(int index) { return m_ring[slotOf(index)]; }
    const TerminalLine& row(int screenRow) const { return line(m_count - m_rows + screenRow); }
    TerminalLine& row(int screenRow) { return line(m_count - m_rows + screenRow); }

    /// Moves the lines of rows [top, bottom) up by `count`, blank lines coming in at the bottom.
    /// With top at 0 and a history, the lines that leave go into the history. Returns how many
    /// lines went into the history.
    int scrollUp(int top, int bottom, int count, const TerminalCell& blank);
    /// Moves the lines of rows [top, bottom) down by `count`, blank lines coming in at the top.
    void scrollDown(int top, int bottom, int count, const TerminalCell& blank);

    /// New screen size. Fewer rows first drop blank rows below the cursor, then move top rows
    /// into the history; more rows bring history lines back. Returns how far the cursor's row
    /// moved. History lines keep their own width.
    int resize(int columns, int rows, int cursorRow, const TerminalCell& blank);

    /// Blank screen, no history.
    void clearAll(const TerminalCell& blank);
    /// Drops the history and keeps the screen.
    void clearHistory();

private:
    // index < capacity and m_start < capacity, so one subtraction replaces a division.
    size_t slotOf(int index) const
    {
        const size_t slot = size_t(m_start) + size_t(index);
        return slot >= m_ring.size() ? slot - m_ring.size() : slot;
    }
    void appendLine(const TerminalCell& blank);
    void reverseRows(int from, int to);
    void rotateRowsLeft(int from, int to, int count);
    void setCapacity(int capacity);

    std::vector<TerminalLine> m_ring;
    int m_start = 0;
    int m_count = 0;
    int m_columns;
    int m_rows;
    int m_historyLimit;
    qint64 m_dropped = 0;
};

} // namespace Velmora
