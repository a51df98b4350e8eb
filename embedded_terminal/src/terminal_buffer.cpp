/*
 * Keeps a screen and its history in one ring of TerminalLine objects: m_start is the slot of the
 * oldest line, m_count the lines in use, and slotOf() maps an index to a slot. appendLine() grows
 * the ring and, once it is full, reuses the oldest slot and counts it in m_dropped. Region scrolls
 * rotate line objects with three reversals, and setCapacity() rebuilds the ring whenever the
 * history limit plus rows changes.
 */
#include "terminal_buffer.h"

#include <algorithm>

namespace Velmora {

TerminalBuffer::TerminalBuffer(int columns, int rows, int historyLimit)
    : m_columns(std::max(columns, 1))
    , m_rows(std::max(rows, 1))
    , m_historyLimit(std::max(historyLimit, 0))
{
    m_ring.resize(size_t(m_historyLimit + m_rows));
    clearAll(TerminalCell {});
}

void TerminalBuffer::clearAll(const TerminalCell& blank)
{
    m_start = 0;
    m_count = 0;
    for (int i = 0; i < m_rows; ++i)
        appendLine(blank);
}

void TerminalBuffer::clearHistory()
{
    const int history = historyCount();
    // Screen row r had index history + r and now has index r while m_dropped grows by history, so
    // dropped-plus-index names stay the same.
    m_start = int((size_t(m_start) + size_t(history)) % m_ring.size());
    m_count = m_rows;
    m_dropped += history;
}

void TerminalBuffer::appendLine(const TerminalCell& blank)
{
    const int capacity = int(m_ring.size());
    if (m_count < capacity) {
        ++m_count;
    } else {
        m_start = (m_start + 1) % capacity;
        ++m_dropped;
    }
    line(m_count - 1).reset(m_columns, blank);
}

void TerminalBuffer::reverseRows(int from, int to)
{
    for (int a = from, b = to - 1; a < b; ++a, --b)
        std::swap(row(a), row(b));
}

void TerminalBuffer::rotateRowsLeft(int from, int to, int count)
{
    if (count <= 0 || count >= to - from)
        return;
    // Three reversals rotate in place: [a b c d e] left by 2 becomes [b a e d c], then [c d e a
    // b].
    reverseRows(from, from + count);
    reverseRows(from + count, to);
    reverseRows(from, to);
}

int TerminalBuffer::scrollUp(int top, int bottom, int count, const TerminalCell& blank)
{
    top = std::clamp(top, 0, m_rows);
    bottom = std::clamp(bottom, top, m_rows);
    count = std::min(count, bottom - top);
    if (count <= 0)
        return 0;

    if (top == 0 && m_historyLimit > 0) {
        for (int i = 0; i < count; ++i)
            appendLine(blank);
        // Rows below the region stay where they were: the new blank lines belong just above them.
        const int fixed = m_rows - bottom;
        if (fixed > 0)
            rotateRowsLeft(bottom - count, m_rows, fixed);
        return count;
    }

    rotateRowsLeft(top, bottom, count);
    for (int r = bottom - count; r < bottom; ++r)
        row(r).reset(m_columns, blank);
    return 0;
}

void TerminalBuffer::scrollDown(int top, int bottom, int count, const TerminalCell& blank)
{
    top = std::clamp(top, 0, m_rows);
    bottom = std::clamp(bottom, top, m_rows);
    count = std::min(count, bottom - top);
    if (count <= 0)
        return;
    // Rotating left by the remainder is rotating right by count: a region of 5 with count 2
    // rotates left by 3, which brings the last two lines to the top for reset().
    rotateRowsLeft(top, bottom, (bottom - top) - count);
    for (int r = top; r < top + count; ++r)
        row(r).reset(m_columns, blank);
}

void TerminalBuffer::setCapacity(int capacity)
{
    if (capacity == int(m_ring.size()))
        return;
    // Keep the newest lines that fit.
    const int keep = std::min(m_count, capacity);
    std::vector<TerminalLine> ring(static_cast<size_t>(capacity));
    for (int i = 0; i < keep; ++i)
        ring[size_t(i)] = std::move(line(m_count - keep + i));
    m_dropped += m_count - keep;
    m_ring = std::move(ring);
    m_start = 0;
    m_count = keep;
}

int TerminalBuffer::resize(int columns, int rows, int cursorRow, const TerminalCell& blank)
{
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    int cursorShift = 0;

    if (rows < m_rows) {
        const int excess = m_rows - rows;
        int dropped = 0;
        while (dropped < excess) {
            const int r = m_rows - 1 - dropped;
            if (r <= cursorRow || !row(r).isBlank())
                break;
            ++dropped;
        }
        m_count -= dropped;
        const int pushed = excess - dropped;
        m_rows = rows;
        // Going from 24 rows to 20 with the cursor on row 10, rows 21..23 blank and row 20 not: 3
        // rows are dropped, 1 goes into history, and the cursor moves up by 1.
        cursorShift = -pushed;
        // Without a history (the alternate screen) the lines that left the top are dropped here.
        setCapacity(m_historyLimit + m_rows);
    } else if (rows > m_rows) {
        setCapacity(m_historyLimit + rows);
        const int extra = rows - m_rows;
        const int pulled = std::min(extra, historyCount());
        m_rows += pulled;
        cursorShift = pulled;
        const int savedColumns = m_columns;
        m_columns = columns;
        while (m_rows < rows) {
            appendLine(blank);
            ++m_rows;
        }
        m_columns = savedColumns;
    }

    m_columns = columns;
    for (int r = 0; r < m_rows; ++r)
        row(r).setWidth(m_columns, blank);
    return cursorShift;
}

} // namespace Velmora
