// The view's input: keys, input methods, focus, the clipboard, the mouse and the wheel.
#include "terminal_key_map.h"
#include "terminal_selection.h"
#include "terminal_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Velmora {

namespace {

// Lines scrolled on the normal screen, or arrow keys sent on the alternate screen, for each wheel
// notch.
constexpr int kWheelLines = 3;

// Decides what a double click selects: letters and digits anywhere, plus the ASCII punctuation
// below, so paths, URLs and options such as --name=value select as one word. Empty cells (code
// point 0) and spaces always end a word, and a non-ASCII point counts only when Qt calls it a
// letter or number.
bool isWordCharacter(char32_t point)
{
    if (point == 0 || point == U' ')
        return false;
    if (point >= 0x80)
        return QChar::isLetterOrNumber(point);
    return QChar::isLetterOrNumber(point) || QStringView(u"-_./~:@+%#=?&").contains(QChar(char16_t(point)));
}

} // namespace

// Keys.

bool TerminalView::event(QEvent* event)
{
    // Accepting ShortcutOverride makes Qt deliver the key to keyPressEvent instead of firing a
    // shortcut. Every key without the copy modifier plus Shift is claimed, as are copy modifier
    // plus Shift with C and V, which keyPressEvent turns into copy and paste; all other Ctrl+Shift
    // keys fall through so the window's shortcuts still work.
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys belong to the program in the terminal, except the studio's Ctrl+Shift shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool controlShift = hasCopyModifier(key->modifiers()) && (key->modifiers() & Qt::ShiftModifier);
        if (!controlShift || key->key() == Qt::Key_C || key->key() == Qt::Key_V) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    if (!m_emulator)
        return;
    // The installed handler sees the key before copy, paste, scrollback or encoding; a true return
    // consumes it.
    if (m_keyHandler && m_keyHandler(event)) {
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    if (hasCopyModifier(modifiers) && shift && event->key() == Qt::Key_C) {
        copySelection();
        return;
    }
    if (hasCopyModifier(modifiers) && shift && event->key() == Qt::Key_V) {
        pasteClipboard();
        return;
    }
    // Shift+PageUp or Shift+PageDown with no other modifier pages through scrollback, but only on
    // the normal screen; on the alternate screen the program gets them. A page is one row less
    // than the screen, at least 1, so 24 rows scroll 23 lines; PageUp lowers the scroll bar value,
    // which moves up.
    if (shift && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && !m_emulator->isAlternateScreen()
        && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        const int page = std::max(1, m_emulator->rows() - 1);
        const int step = event->key() == Qt::Key_PageUp ? page : -page;
        verticalScrollBar()->setValue(verticalScrollBar()->value() - step);
        return;
    }
    // Any other key is encoded by the key map for the model's current modes and sent as typed
    // input.
    sendTyped(encodeKeyPress(*m_emulator, *event));
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text reaches the program; the event is accepted even when nothing is sent.
    if (m_emulator && !event->commitString().isEmpty())
        sendTyped(m_emulator->encodeText(event->commitString()));
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Puts the input method's candidate window over the cursor cell, shifted down by the scroll
    // offset so it stays on the row where the cursor is drawn while scrolled back.
    if (query == Qt::ImCursorRectangle && m_emulator) {
        const TerminalCursor cursor = m_emulator->cursor();
        return QRect(int(cursor.column * m_cellWidth), (cursor.row + m_scrollOffset) * m_cellHeight,
            int(m_cellWidth), m_cellHeight);
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    repaintCursorRow();
    if (m_emulator)
        writeToPty(m_emulator->encodeFocus(true));
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    repaintCursorRow();
    if (m_emulator)
        writeToPty(m_emulator->encodeFocus(false));
}

void TerminalView::copySelection()
{
    if (!m_emulator || !m_selection || !m_selection->range())
        return;
    // The text comes from the model for the selected range; empty text leaves the clipboard as it
    // was.
    const QString text = m_emulator->text(*m_selection->range());
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TerminalView::pasteClipboard()
{
    if (!m_emulator)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    // Clipboard text goes through the model's paste encoding, not encodeText as typed text does.
    if (!text.isEmpty())
        sendTyped(m_emulator->encodePaste(text));
}

// Mouse.

TerminalPoint TerminalView::pointAt(const QPointF& position) const
{
    // Maps a pixel position to a selection point. The row is floored and clamped to the screen;
    // the column is rounded to the nearest cell boundary and may equal columns(), just past the
    // last cell, so with 8-pixel cells x=13 gives 2. Adding droppedCount and firstVisibleLine
    // makes the line absolute, so it stays put as output scrolls.
    const TerminalBuffer& buffer = m_emulator->buffer();
    const int viewRow
        = std::clamp(int(std::floor(position.y() / m_cellHeight)), 0, std::max(0, buffer.rows() - 1));
    const int column = std::clamp(int(std::lround(position.x() / m_cellWidth)), 0, buffer.columns());
    return { buffer.droppedCount() + firstVisibleLine() + viewRow, column };
}

bool TerminalView::reportsMouse(const QMouseEvent* event) const
{
    // Reports mouse events only when the program enabled a mouse mode and the view is at the
    // bottom; holding Shift always selects text instead.
    return m_emulator && m_emulator->mouseMode() > 0 && m_scrollOffset == 0
        && !(event->modifiers() & Qt::ShiftModifier);
}

namespace {

// Gives 1, 2 or 3 for the left, middle and right buttons and 0 for any other, which is not
// reported; the wheel uses 4 and 5 in wheelEvent.
int buttonNumber(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

} // namespace

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    // A click focuses the view even when it is then reported to the program.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (!m_emulator)
        return;
    if (reportsMouse(event)) {
        const QPointF position = event->position();
        const int button = buttonNumber(event->button());
        // Reported coordinates are the cell under the pointer, truncated and relative to the
        // screen, unlike pointAt, which rounds and counts scrollback.
        if (button > 0)
            writeToPty(m_emulator->encodeMouseButton(int(position.y() / m_cellHeight),
                int(position.x() / m_cellWidth), button, true, terminalModifiers(event->modifiers())));
        return;
    }
    // A middle click pastes the primary selection on platforms that have one, and does nothing
    // elsewhere.
    if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) {
            const QString text = clipboard->text(QClipboard::Selection);
            if (!text.isEmpty())
                sendTyped(m_emulator->encodePaste(text));
        }
        return;
    }
    if (event->button() != Qt::LeftButton || !m_selection)
        return;
    const TerminalPoint point = pointAt(event->position());
    // A press within the double-click interval and less than 6 pixels (Manhattan) from the last
    // double click is a triple click and selects the logical line; invalidating the timer makes a
    // fourth click start over.
    const bool tripleClick = m_sinceDoubleClick.isValid()
        && m_sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && (event->pos() - m_doubleClickPosition).manhattanLength() < 6;
    if (tripleClick) {
        m_sinceDoubleClick.invalidate();
        selectLineAt(point);
        return;
    }
    // Shift-click keeps the existing selection's start as anchor and extends to the click; a plain
    // press clears the selection and anchors a new one. m_selecting then lets mouseMoveEvent drag
    // the range.
    if ((event->modifiers() & Qt::ShiftModifier) && m_selection->range()) {
        m_anchor = m_selection->range()->start;
        m_selection->setRange({ m_anchor, point });
    } else {
        m_anchor = point;
        m_selection->clear();
    }
    m_selecting = true;
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_emulator)
        return;
    // Once a drag selection is under way, motion extends it even if reporting would now apply.
    if (reportsMouse(event) && !m_selecting) {
        const QPointF position = event->position();
        writeToPty(m_emulator->encodeMouseMove(int(position.y() / m_cellHeight),
            int(position.x() / m_cellWidth), terminalModifiers(event->modifiers())));
        return;
    }
    if (m_selecting && m_selection)
        m_selection->setRange({ m_anchor, pointAt(event->position()) });
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_emulator)
        return;
    if (reportsMouse(event) && !m_selecting) {
        const QPointF position = event->position();
        const int button = buttonNumber(event->button());
        if (button > 0)
            writeToPty(m_emulator->encodeMouseButton(int(position.y() / m_cellHeight),
                int(position.x() / m_cellWidth), button, false, terminalModifiers(event->modifiers())));
        return;
    }
    if (!m_selecting)
        return;
    m_selecting = false;
    // A click with no drag leaves an empty range, which is cleared so no zero-width selection
    // stays behind.
    if (m_selection && m_selection->range() && m_selection->range()->isEmpty())
        m_selection->clear();
    publishSelection();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Reported, non-left or model-less double clicks go through mousePressEvent, so the program
    // still receives the second press.
    if (!m_emulator || reportsMouse(event) || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // Records the time and place tested by mousePressEvent for a triple click.
    m_sinceDoubleClick.start();
    m_doubleClickPosition = event->pos();
    const QPointF position = event->position();
    // The cell under the pointer, not the boundary nearest to it.
    TerminalPoint point = pointAt(position);
    // Truncating where pointAt rounds: with 8-pixel cells x=13 gives cell 1, not boundary 2;
    // clamped to the last column.
    point.column = std::clamp(int(position.x() / m_cellWidth), 0, m_emulator->columns() - 1);
    selectWordAt(point);
}

void TerminalView::selectWordAt(const TerminalPoint& point)
{
    if (!m_selection)
        return;
    const TerminalBuffer& buffer = m_emulator->buffer();
    // point.line is absolute; lineIndex turns it into the buffer's index.
    const TerminalLine& line = buffer.line(m_emulator->lineIndex(point.line));
    const int size = line.size();
    // A click past the line's stored cells, or on a non-word character, selects nothing.
    if (point.column >= size)
        return;
    auto pointOf = [&](int column) { return line.cells[size_t(column)].codePoint(); };
    if (!isWordCharacter(pointOf(point.column)))
        return;
    int start = point.column;
    // Both scans also step over wide-character tail cells, so the second half of a double-width
    // letter does not split a word. end is exclusive: the range stops at the boundary after the
    // last word cell.
    while (start > 0 && (isWordCharacter(pointOf(start - 1)) || line.cells[size_t(start - 1)].isWideTail()))
        --start;
    int end = point.column + 1;
    while (end < size && (isWordCharacter(pointOf(end)) || line.cells[size_t(end)].isWideTail()))
        ++end;
    m_selection->setRange({ { point.line, start }, { point.line, end } });
    publishSelection();
}

void TerminalView::selectLineAt(const TerminalPoint& point)
{
    if (!m_selection)
        return;
    const TerminalBuffer& buffer = m_emulator->buffer();
    // The whole logical line: back over the lines it wrapped from, on over those that continue it.
    int first = m_emulator->lineIndex(point.line);
    // A line with wrapped set continues the line above it, so first climbs while its own flag is
    // set and last descends while the next line's flag is set.
    while (first > 0 && buffer.line(first).wrapped)
        --first;
    int last = m_emulator->lineIndex(point.line);
    while (last + 1 < buffer.lineCount() && buffer.line(last + 1).wrapped)
        ++last;
    // Ending at trimmedLength leaves trailing blanks out; absoluteLine turns buffer indices back
    // into selection lines.
    m_selection->setRange({ { m_emulator->absoluteLine(first), 0 },
        { m_emulator->absoluteLine(last), buffer.line(last).trimmedLength() } });
    publishSelection();
}

void TerminalView::publishSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Copies the selection to the primary selection; does nothing where the platform has none.
    if (!clipboard->supportsSelection() || !m_selection || !m_selection->range())
        return;
    const QString text = m_emulator->text(*m_selection->range());
    if (!text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

void TerminalView::wheelEvent(QWheelEvent* event)
{
    if (!m_emulator)
        return;
    // 120 angle units make one notch; integer division drops the rest without carrying it, so 90
    // gives 0 and 250 gives 2.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        event->accept();
        return;
    }
    // With mouse reporting on, each notch is a press of button 4 (up) or 5 (down) at the pointer's
    // cell, all sent in one write.
    if (m_emulator->mouseMode() > 0 && m_scrollOffset == 0 && !(event->modifiers() & Qt::ShiftModifier)) {
        const QPointF position = event->position();
        const int row = int(position.y() / m_cellHeight);
        const int column = int(position.x() / m_cellWidth);
        QByteArray bytes;
        for (int i = 0; i < std::abs(notches); ++i)
            bytes.append(m_emulator->encodeMouseButton(row, column, notches > 0 ? 4 : 5, true));
        writeToPty(bytes);
    } else if (m_emulator->isAlternateScreen()) {
        // Full-screen programs (less, man) scroll with the arrow keys.
        QByteArray bytes;
        const TerminalKey key = notches > 0 ? TerminalKey::Up : TerminalKey::Down;
        // Two notches up send six Up keys.
        for (int i = 0; i < std::abs(notches) * kWheelLines; ++i)
            bytes.append(m_emulator->encodeKey(key));
        writeToPty(bytes);
    } else {
        // Positive notches lower the value, scrolling back three lines per notch.
        verticalScrollBar()->setValue(verticalScrollBar()->value() - notches * kWheelLines);
    }
    event->accept();
}

} // namespace Velmora
