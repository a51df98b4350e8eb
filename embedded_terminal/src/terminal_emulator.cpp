/*
 * Turns a process's byte stream into the screen model. libvterm parses the bytes and calls the
 * static callbacks in Private, which write cells into the active TerminalBuffer, follow the cursor
 * and pen, and flag damaged screen rows. write() feeds the parser and only afterwards delivers the
 * replies, bells and title changes the callbacks queued, then emits changed(). The encode
 * functions run libvterm's keyboard and mouse encoders while Private::capture points at a local
 * array, so their bytes return to the caller instead of being queued as a reply. The view collects
 * changes through takeDamage(), which hands over the flags and resets them.
 */
#include "terminal_emulator.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vterm.h>

namespace Velmora {

bool TerminalDamage::any() const
{
    // True when a full redraw is flagged, lines went into the history, or at least one row flag is
    // nonzero.
    return all || historyAdded > 0
        || std::any_of(rows.begin(), rows.end(), [](uint8_t row) { return row != 0; });
}

// Everything the libvterm callbacks touch; its address is the user pointer given with every
// callback, so the callbacks are static and cast it back.
struct TerminalEmulator::Private {
    VTerm* vt = nullptr;
    VTermState* state = nullptr;

    TerminalBuffer primary;
    // Created on the first switch to the alternate screen, without history; `active` points at
    // either buffer.
    std::unique_ptr<TerminalBuffer> alternate;
    TerminalBuffer* active = &primary;
    // The primary cursor row saved while the alternate screen is shown, so onResize can keep
    // shifting it with the primary content.
    int primaryCursorRow = 0;

    // The current pen: style bits in the layout of TerminalCell::code, colours in TerminalColor
    // encoding; each glyph written copies all three.
    uint32_t penStyle = 0;
    uint32_t penFg = TerminalColor::Default;
    uint32_t penBg = TerminalColor::Default;

    TerminalCursor cursor;
    bool reverseVideo = false;
    int mouseMode = 0;
    QString title;

    TerminalDamage damage;

    // Soft wraps: libvterm's state layer (0.1.4) does not say when text wraps. A glyph that
    // reaches the right edge leaves the cursor there; when the next glyph lands in column 0 of
    // the row below with no cursor movement in between, the text wrapped.
    bool wrapPending = false;
    // Row of the last glyph written; a glyph in column 0 of wrapRow + 1 marks its line as wrapped.
    int wrapRow = 0;

    // Output of the keyboard encoders goes here; anything else the state writes is a reply.
    QByteArray* capture = nullptr;
    // Replies and bells wait here until write() has left the parser.
    QByteArray pendingReply;
    int pendingBells = 0;
    bool titlePending = false;

    explicit Private(int historyLines)
        : primary(kInitialColumns, kInitialRows, historyLines)
    {
        // One flag per initial row; onResize reassigns the vector for each new row count.
        damage.rows.assign(size_t(kInitialRows), 0);
    }

    // Erased and scrolled-in cells take the pen colours but no code point and no style.
    TerminalCell blank() const { return TerminalCell::blank(penFg, penBg); }
    int columns() const { return active->columns(); }
    int rows() const { return active->rows(); }

    void markRow(int row)
    {
        // Rows outside the damage vector are ignored.
        if (row >= 0 && row < int(damage.rows.size()))
            damage.rows[size_t(row)] = 1;
    }
    void markRows(int from, int to)
    {
        // Clamps [from, to) to the vector: with 25 rows, from -2 and to 30 flag rows 0 to 24.
        from = std::max(from, 0);
        to = std::min(to, int(damage.rows.size()));
        if (from < to)
            std::memset(damage.rows.data() + from, 1, size_t(to - from));
    }
    void markAll() { damage.all = true; }

    TerminalLine& screenRow(int row)
    {
        // Pads a row shorter than the screen with blank cells, so callers can index any column
        // below columns() directly.
        TerminalLine& line = active->row(row);
        if (line.size() < active->columns())
            line.setWidth(active->columns(), blank());
        return line;
    }

    static uint32_t encodeColor(const VTermColor& color, bool foreground)
    {
        // Default colours stay Default so the theme decides them; anything else is kept as a
        // tagged palette index or RGB value.
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
            return TerminalColor::Default;
        if (VTERM_COLOR_IS_INDEXED(&color))
            return TerminalColor::indexed(color.indexed.idx);
        return TerminalColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
    }

    static void setFlag(uint32_t& bits, uint32_t flag, bool on)
    {
        bits = on ? (bits | flag) : (bits & ~flag);
    }

    // Moves the marks of the cells [from, from + count) of `source` to `to` in `target`.
    static void moveMarks(const TerminalLine& source, TerminalLine& target, int from, int to, int count)
    {
        // Neither line has marks, so there is nothing to move or remove.
        if (!source.marks && !target.marks)
            return;
        // Marks are collected before any removal, so source and target may be the same line; with
        // from 2, to 5 and count 3 a mark at column 3 lands on column 6.
        TerminalLine::Marks moved;
        if (source.marks) {
            for (const auto& entry : *source.marks) {
                if (entry.first >= from && entry.first < from + count)
                    moved.emplace_back(entry.first - from + to, entry.second);
            }
        }
        // Marks already in the target span are dropped, so afterwards the span holds exactly the
        // moved marks.
        target.removeMarks(to, to + count);
        if (moved.empty())
            return;
        if (!target.marks)
            target.marks = std::make_unique<TerminalLine::Marks>();
        for (auto& entry : moved)
            target.marks->push_back(std::move(entry));
    }

    // libvterm state callbacks.

    static int onPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user)
    {
        auto* d = static_cast<Private*>(user);
        const int columns = d->columns();
        // The unsigned casts reject negative and too-large positions in one compare; returning 1
        // tells libvterm the glyph was handled.
        if (unsigned(pos.row) >= unsigned(d->rows()) || unsigned(pos.col) >= unsigned(columns))
            return 1;
        TerminalLine& line = d->screenRow(pos.row);
        // The previous glyph ended at the right edge of the row above and the cursor went nowhere
        // else since, so this line continues that one.
        if (d->wrapPending && pos.col == 0 && pos.row == d->wrapRow + 1)
            line.wrapped = true;
        d->damage.rows[size_t(pos.row)] = 1;
        d->wrapRow = pos.row;

        // The common case: a narrow character over a narrow cell, without combining marks.
        TerminalCell& target = line.cells[size_t(pos.col)];
        constexpr uint32_t kSpecial = TerminalCell::Wide | TerminalCell::WideTail | TerminalCell::Combining;
        // Fast path: width 1, no combining marks, and a target that is no wide half and has no
        // marks, so no neighbour or mark needs fixing.
        if (info->width == 1 && !info->chars[1] && !(target.code & kSpecial)) {
            target = TerminalCell { (info->chars[0] & TerminalCell::kCodeMask) | d->penStyle, d->penFg,
                d->penBg };
            // Pending when the glyph ends in one of the last two columns: with 80 columns, a glyph
            // at column 78 or 79 gives 79 or 80, both at least 79. onMoveCursor drops the flag
            // once the cursor leaves the last column of wrapRow.
            d->wrapPending = pos.col + 1 >= columns - 1;
            return 1;
        }

        // Width is forced into 1 or 2, and `end` stops at the edge, so a wide glyph in the last
        // column covers one cell.
        const int width = std::clamp(info->width, 1, 2);
        const int end = std::min(pos.col + width, columns);
        TerminalCell* cells = line.cells.data();
        // Overwriting half of a double-width character blanks its other half.
        if (cells[pos.col].isWideTail() && pos.col > 0)
            cells[pos.col - 1].code = 0;
        // The last covered cell is a wide head whose tail lies beyond the glyph; that tail would
        // be orphaned.
        if (cells[end - 1].isWide() && end < columns)
            cells[end].code = 0;
        // A wide glyph reaching onto a tail leaves that tail without its head.
        if (width == 2 && end < columns && cells[end].isWideTail())
            cells[end].code = 0;

        // Read before the cell is overwritten, so marks of the old character can be dropped.
        const bool hadMarks = cells[pos.col].code & TerminalCell::Combining;
        uint32_t code = (info->chars[0] & TerminalCell::kCodeMask) | d->penStyle;
        if (width == 2 && pos.col + 1 < columns) {
            code |= TerminalCell::Wide;
            // The tail is written only when the second cell fits on the row.
            cells[pos.col + 1] = TerminalCell { TerminalCell::WideTail, d->penFg, d->penBg };
        }
        // A nonzero second char means combining marks follow the base character.
        if (info->chars[0] && info->chars[1]) {
            code |= TerminalCell::Combining;
            line.setMarks(pos.col, info->chars + 1);
        } else if (hadMarks) {
            line.removeMarks(pos.col, pos.col + 1);
        }
        cells[pos.col] = TerminalCell { code, d->penFg, d->penBg };
        // Same rule as the fast path, with the glyph's width counted.
        d->wrapPending = pos.col + width >= columns - 1;
        return 1;
    }

    static int onMoveCursor(VTermPos pos, VTermPos, int visible, void* user)
    {
        auto* d = static_cast<Private*>(user);
        // Both the old and the new cursor row are flagged so the cursor is erased and redrawn.
        d->markRow(d->cursor.row);
        d->cursor.row = pos.row;
        d->cursor.column = pos.col;
        d->cursor.visible = visible;
        d->markRow(pos.row);
        // A pending wrap survives only while the cursor sits on the last column of wrapRow.
        if (d->wrapPending && (pos.row != d->wrapRow || pos.col != d->columns() - 1))
            d->wrapPending = false;
        return 1;
    }

    static int onScrollRect(VTermRect rect, int downward, int rightward, void* user)
    {
        auto* d = static_cast<Private*>(user);
        // Only full-width vertical scrolls are done here; returning 0 makes libvterm fall back.
        if (rightward != 0 || rect.start_col != 0 || rect.end_col < d->columns() || downward == 0) {
            // libvterm then moves the cells with moverect and erase.
            d->wrapPending = false;
            return 0;
        }
        const int top = rect.start_row;
        const int bottom = rect.end_row;
        if (downward > 0) {
            // scrollUp returns the lines it moved into the history, which the view learns through
            // the damage.
            d->damage.historyAdded += d->active->scrollUp(top, bottom, downward, d->blank());
            if (d->wrapPending && d->wrapRow >= top && d->wrapRow < bottom) {
                // wrapRow follows its text up: a full-screen scroll by 1 turns wrapRow 24 into 23,
                // so a glyph at column 0 of row 24 still counts as a wrap.
                d->wrapRow -= downward;
                // Lines scrolled off a region that does not start at the top are gone.
                if (d->wrapRow < top && top > 0)
                    d->wrapPending = false;
            }
        } else {
            d->active->scrollDown(top, bottom, -downward, d->blank());
            if (d->wrapPending && d->wrapRow >= top && d->wrapRow < bottom) {
                // `downward` is negative here, so wrapRow moves down with the text.
                d->wrapRow -= downward;
                if (d->wrapRow >= bottom)
                    d->wrapPending = false;
            }
        }
        // A scroll of the whole screen redraws everything.
        if (top == 0 && bottom >= d->rows())
            d->markAll();
        else
            d->markRows(top, bottom);
        return 1;
    }

    static int onMoveRect(VTermRect dest, VTermRect src, void* user)
    {
        auto* d = static_cast<Private*>(user);
        // A moved rectangle breaks the link between the last glyph and the cursor.
        d->wrapPending = false;
        const int height = dest.end_row - dest.start_row;
        const int width = dest.end_col - dest.start_col;
        if (height <= 0 || width <= 0)
            return 1;
        const bool fullWidth = dest.start_col == 0 && dest.end_col >= d->columns();
        const bool downwards = dest.start_row > src.start_row;
        for (int i = 0; i < height; ++i) {
            // When moving down, rows are copied from the bottom up, so no source row is
            // overwritten before it is read.
            const int offset = downwards ? height - 1 - i : i;
            TerminalLine& from = d->screenRow(src.start_row + offset);
            TerminalLine& to = d->screenRow(dest.start_row + offset);
            // Source and destination are the same line, so the spans may overlap and need memmove.
            if (&from == &to) {
                moveMarks(from, to, src.start_col, dest.start_col, width);
                std::memmove(to.cells.data() + dest.start_col, from.cells.data() + src.start_col,
                    size_t(width) * sizeof(TerminalCell));
            } else {
                moveMarks(from, to, src.start_col, dest.start_col, width);
                std::memcpy(to.cells.data() + dest.start_col, from.cells.data() + src.start_col,
                    size_t(width) * sizeof(TerminalCell));
                // The wrap flag belongs to the whole row, so it moves only with full-width
                // rectangles.
                if (fullWidth)
                    to.wrapped = from.wrapped;
            }
            d->markRow(dest.start_row + offset);
        }
        return 1;
    }

    static int onErase(VTermRect rect, int, void* user)
    {
        auto* d = static_cast<Private*>(user);
        const int columns = d->columns();
        // Keeps 0 <= startColumn <= endColumn <= columns, so an inverted or oversized rectangle
        // erases nothing outside the row.
        const int startColumn = std::clamp(rect.start_col, 0, columns);
        const int endColumn = std::clamp(rect.end_col, startColumn, columns);
        const TerminalCell blank = d->blank();
        for (int row = std::max(rect.start_row, 0); row < std::min(rect.end_row, d->rows()); ++row) {
            TerminalLine& line = d->screenRow(row);
            TerminalCell* cells = line.cells.data();
            // Erasing half of a wide character blanks the half left outside the rectangle.
            if (startColumn > 0 && cells[startColumn].isWideTail())
                cells[startColumn - 1].code = 0;
            if (endColumn < columns && cells[endColumn].isWideTail())
                cells[endColumn].code = 0;
            std::fill(cells + startColumn, cells + endColumn, blank);
            // Marks of erased cells would otherwise attach to the blanks.
            line.removeMarks(startColumn, endColumn);
            if (endColumn >= columns) {
                if (startColumn == 0)
                    line.wrapped = false;
                // The text of this row no longer reaches the edge, so the next row does not continue it.
                if (row + 1 < d->rows())
                    d->active->row(row + 1).wrapped = false;
            }
        }
        // An erase covering every row redraws everything.
        if (rect.start_row <= 0 && rect.end_row >= d->rows())
            d->markAll();
        else
            d->markRows(rect.start_row, rect.end_row);
        return 1;
    }

    static int onInitPen(void* user)
    {
        auto* d = static_cast<Private*>(user);
        // A pen reset clears all style bits and returns both colours to Default.
        d->penStyle = 0;
        d->penFg = TerminalColor::Default;
        d->penBg = TerminalColor::Default;
        return 1;
    }

    static int onSetPenAttr(VTermAttr attr, VTermValue* value, void* user)
    {
        auto* d = static_cast<Private*>(user);
        switch (attr) {
        case VTERM_ATTR_BOLD:
            setFlag(d->penStyle, TerminalCell::Bold, value->boolean);
            break;
        case VTERM_ATTR_UNDERLINE:
            // The underline kind 0 to 3 goes into its two bits; other bits of the pen are kept.
            d->penStyle = (d->penStyle & ~TerminalCell::UnderlineMask)
                | ((uint32_t(std::clamp(value->number, 0, 3)) << TerminalCell::kUnderlineShift)
                    & TerminalCell::UnderlineMask);
            break;
        case VTERM_ATTR_ITALIC:
            setFlag(d->penStyle, TerminalCell::Italic, value->boolean);
            break;
        case VTERM_ATTR_BLINK:
            setFlag(d->penStyle, TerminalCell::Blink, value->boolean);
            break;
        case VTERM_ATTR_REVERSE:
            setFlag(d->penStyle, TerminalCell::Reverse, value->boolean);
            break;
        case VTERM_ATTR_STRIKE:
            setFlag(d->penStyle, TerminalCell::Strike, value->boolean);
            break;
        case VTERM_ATTR_FOREGROUND:
            d->penFg = encodeColor(value->color, true);
            break;
        case VTERM_ATTR_BACKGROUND:
            d->penBg = encodeColor(value->color, false);
            break;
        default:
            break;
        }
        return 1;
    }

    // Switches `active` between the buffers; the primary buffer and its history are left as they
    // are.
    void switchScreen(bool toAlternate)
    {
        // Already on the requested screen: no change and no damage.
        if (toAlternate == (active != &primary))
            return;
        if (toAlternate) {
            primaryCursorRow = cursor.row;
            // The alternate buffer is recreated only when it is missing or its size differs from
            // the primary screen.
            if (!alternate || alternate->columns() != primary.columns()
                || alternate->rows() != primary.rows())
                alternate = std::make_unique<TerminalBuffer>(primary.columns(), primary.rows(), 0);
            active = alternate.get();
        } else {
            active = &primary;
        }
        wrapPending = false;
        markAll();
    }

    static int onSetTermProp(VTermProp prop, VTermValue* value, void* user)
    {
        auto* d = static_cast<Private*>(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            d->cursor.visible = value->boolean;
            d->markRow(d->cursor.row);
            break;
        case VTERM_PROP_ALTSCREEN:
            d->switchScreen(value->boolean);
            break;
        case VTERM_PROP_TITLE:
            // A null title string becomes an empty title.
            d->title = QString::fromUtf8(value->string ? value->string : "");
            // titleChanged is emitted by write() after the parser returns.
            d->titlePending = true;
            break;
        case VTERM_PROP_REVERSE:
            d->reverseVideo = value->boolean;
            d->markAll();
            break;
        case VTERM_PROP_MOUSE:
            d->mouseMode = value->number;
            break;
        default:
            break;
        }
        return 1;
    }

    static int onBell(void* user)
    {
        ++static_cast<Private*>(user)->pendingBells;
        return 1;
    }

    static int onResize(int rows, int columns, VTermPos* delta, void* user)
    {
        // Returns the row shift of the content through `delta`, so libvterm moves its cursor with
        // the text.
        auto* d = static_cast<Private*>(user);
        const TerminalCell blank = d->blank();
        if (d->active == &d->primary) {
            delta->row += d->primary.resize(columns, rows, d->cursor.row, blank);
            if (d->alternate)
                d->alternate->resize(columns, rows, rows - 1, blank);
        } else {
            delta->row += d->alternate->resize(columns, rows, d->cursor.row, blank);
            // The saved primary cursor row shifts with its content while the alternate screen is
            // shown.
            d->primaryCursorRow += d->primary.resize(columns, rows, d->primaryCursorRow, blank);
        }
        d->cursor.row = std::clamp(d->cursor.row + delta->row, 0, rows - 1);
        d->cursor.column = std::clamp(d->cursor.column, 0, columns - 1);
        // The flags are resized to the new row count; markAll then covers every row.
        d->damage.rows.assign(size_t(rows), 0);
        d->wrapPending = false;
        d->markAll();
        return 1;
    }

    // Line attributes are accepted and not stored.
    static int onSetLineInfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }

    static void onOutput(const char* bytes, size_t length, void* user)
    {
        auto* d = static_cast<Private*>(user);
        // While an encoder runs its bytes go to the caller; everything else is a reply to the
        // program.
        if (d->capture)
            d->capture->append(bytes, qsizetype(length));
        else
            d->pendingReply.append(bytes, qsizetype(length));
    }

    static const VTermStateCallbacks* stateCallbacks()
    {
        // The entries follow the order of VTermStateCallbacks; the static table outlives every
        // emulator using it.
        static const VTermStateCallbacks callbacks = {
            &onPutGlyph,
            &onMoveCursor,
            &onScrollRect,
            &onMoveRect,
            &onErase,
            &onInitPen,
            &onSetPenAttr,
            &onSetTermProp,
            &onBell,
            &onResize,
            &onSetLineInfo,
        };
        return &callbacks;
    }

    // Points `capture` at a local array for the duration of `encode` and returns what was written.
    QByteArray captureOutput(const std::function<void()>& encode)
    {
        QByteArray out;
        capture = &out;
        encode();
        capture = nullptr;
        return out;
    }
};

namespace {

VTermModifier toVTerm(int modifiers)
{
    // Maps each modifier bit to libvterm's bit; zero gives VTERM_MOD_NONE.
    int result = VTERM_MOD_NONE;
    if (modifiers & ShiftModifier)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & AltModifier)
        result |= VTERM_MOD_ALT;
    if (modifiers & CtrlModifier)
        result |= VTERM_MOD_CTRL;
    return VTermModifier(result);
}

VTermKey toVTerm(TerminalKey key)
{
    switch (key) {
    case TerminalKey::Enter:
        return VTERM_KEY_ENTER;
    case TerminalKey::Tab:
        return VTERM_KEY_TAB;
    case TerminalKey::Backspace:
        return VTERM_KEY_BACKSPACE;
    case TerminalKey::Escape:
        return VTERM_KEY_ESCAPE;
    case TerminalKey::Up:
        return VTERM_KEY_UP;
    case TerminalKey::Down:
        return VTERM_KEY_DOWN;
    case TerminalKey::Left:
        return VTERM_KEY_LEFT;
    case TerminalKey::Right:
        return VTERM_KEY_RIGHT;
    case TerminalKey::Insert:
        return VTERM_KEY_INS;
    case TerminalKey::Delete:
        return VTERM_KEY_DEL;
    case TerminalKey::Home:
        return VTERM_KEY_HOME;
    case TerminalKey::End:
        return VTERM_KEY_END;
    case TerminalKey::PageUp:
        return VTERM_KEY_PAGEUP;
    case TerminalKey::PageDown:
        return VTERM_KEY_PAGEDOWN;
    case TerminalKey::KeypadEnter:
        return VTERM_KEY_KP_ENTER;
    }
    // Keys not listed map to VTERM_KEY_NONE.
    return VTERM_KEY_NONE;
}

} // namespace

TerminalEmulator::TerminalEmulator(int historyLines, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(historyLines))
{
    // The libvterm screen size matches the initial buffer size.
    d->vt = vterm_new(kInitialRows, kInitialColumns);
    vterm_set_utf8(d->vt, 1);
    vterm_output_set_callback(d->vt, &Private::onOutput, d.get());
    d->state = vterm_obtain_state(d->vt);
    vterm_state_set_callbacks(d->state, Private::stateCallbacks(), d.get());
    // A hard reset runs the callbacks and may write output; clearing pendingReply keeps that from
    // reaching the first write() as a reply.
    vterm_state_reset(d->state, 1);
    d->pendingReply.clear();
}

TerminalEmulator::~TerminalEmulator()
{
    // Freed in the body, before `d` is destroyed, so no callback can reach a dead Private.
    vterm_free(d->vt);
}

void TerminalEmulator::write(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // libvterm 0.1.4 ignores ED 3 (erase the saved lines, what `clear` sends), so it is handled
    // here, at its place in the stream.
    static constexpr QByteArrayView kEraseSavedLines("\x1b[3J");
    // Each chunk is fed up to and including an ED 3, then the history is cleared, so only lines
    // already in the history at that point are dropped.
    qsizetype from = 0;
    for (qsizetype at = bytes.indexOf(kEraseSavedLines); at >= 0;
         at = bytes.indexOf(kEraseSavedLines, from)) {
        const qsizetype end = at + kEraseSavedLines.size();
        vterm_input_write(d->vt, bytes.data() + from, size_t(end - from));
        from = end;
        // Only the primary buffer has history; on the alternate screen ED 3 is left to libvterm.
        if (d->active == &d->primary && d->primary.historyCount() > 0) {
            d->primary.clearHistory();
            d->markAll();
        }
    }
    if (from < bytes.size())
        vterm_input_write(d->vt, bytes.data() + from, size_t(bytes.size() - from));

    // Signals and callbacks go out after the parser is done, so a listener may write again.
    if (!d->pendingReply.isEmpty()) {
        // pendingReply is emptied before the callback, so a reply handler that writes again starts
        // with an empty queue.
        const QByteArray reply = std::exchange(d->pendingReply, {});
        if (onReply)
            onReply(reply);
    }
    for (; d->pendingBells > 0; --d->pendingBells)
        emit bell();
    if (d->titlePending) {
        d->titlePending = false;
        emit titleChanged(d->title);
    }
    // Emitted for each non-empty write, whether or not anything visible changed.
    emit changed();
}

void TerminalEmulator::write(const QString& text)
{
    // The UTF-8 temporary lives until the end of the full expression, which covers the call.
    write(QByteArrayView(text.toUtf8()));
}

void TerminalEmulator::resize(int columns, int rows)
{
    // Sizes below 1 become 1; an unchanged view size returns without calling `onResize`.
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (columns == m_viewWidth && rows == m_viewHeight)
        return;
    m_viewWidth = columns;
    m_viewHeight = rows;
    // vterm_set_size runs Private::onResize, which resizes the buffers and flags all rows.
    if (columns != d->columns() || rows != d->rows()) {
        vterm_set_size(d->vt, rows, columns);
        emit changed();
    }
    if (onResize)
        onResize(columns, rows);
}

int TerminalEmulator::columns() const
{
    return d->columns();
}
int TerminalEmulator::rows() const
{
    return d->rows();
}
const TerminalBuffer& TerminalEmulator::buffer() const
{
    return *d->active;
}
bool TerminalEmulator::isAlternateScreen() const
{
    return d->active != &d->primary;
}
TerminalCursor TerminalEmulator::cursor() const
{
    return d->cursor;
}
bool TerminalEmulator::isReverseVideo() const
{
    return d->reverseVideo;
}
int TerminalEmulator::mouseMode() const
{
    return d->mouseMode;
}
QString TerminalEmulator::title() const
{
    return d->title;
}

void TerminalEmulator::takeDamage(TerminalDamage& into)
{
    into.all = std::exchange(d->damage.all, false);
    into.historyAdded = std::exchange(d->damage.historyAdded, 0);
    // Swapping hands over the flags; the fresh zeros take the caller's size, so neither side
    // reallocates while the row count stays the same.
    into.rows.swap(d->damage.rows);
    d->damage.rows.assign(into.rows.size(), 0);
}

QByteArray TerminalEmulator::encodeKey(TerminalKey key, int modifiers)
{
    return d->captureOutput([&] { vterm_keyboard_key(d->vt, toVTerm(key), toVTerm(modifiers)); });
}

QByteArray TerminalEmulator::encodeFunctionKey(int number, int modifiers)
{
    // VTERM_KEY_FUNCTION turns the function key number into its key code.
    return d->captureOutput(
        [&] { vterm_keyboard_key(d->vt, VTermKey(VTERM_KEY_FUNCTION(number)), toVTerm(modifiers)); });
}

QByteArray TerminalEmulator::encodeCharacter(char32_t character, int modifiers)
{
    return d->captureOutput([&] { vterm_keyboard_unichar(d->vt, uint32_t(character), toVTerm(modifiers)); });
}

QByteArray TerminalEmulator::encodeText(const QString& text)
{
    return d->captureOutput([&] {
        for (const char32_t point : text.toUcs4())
            vterm_keyboard_unichar(d->vt, uint32_t(point), VTERM_MOD_NONE);
    });
}

QByteArray TerminalEmulator::encodePaste(const QString& text)
{
    // Pasted line ends arrive as Enter presses, as in every terminal.
    QString normalized = text;
    // CRLF is replaced first so it gives one CR, not two: "a\r\nb\nc" becomes "a\rb\rc".
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    normalized.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return d->captureOutput([&] {
        // Paste markers are produced only when the program turned on bracketed paste.
        vterm_keyboard_start_paste(d->vt);
        for (const char32_t point : normalized.toUcs4())
            vterm_keyboard_unichar(d->vt, uint32_t(point), VTERM_MOD_NONE);
        vterm_keyboard_end_paste(d->vt);
    });
}

QByteArray TerminalEmulator::encodeMouseButton(int row, int column, int button, bool pressed, int modifiers)
{
    // libvterm 0.1.4 reports buttons even when no program asked for them.
    if (d->mouseMode == 0)
        return {};
    // The move comes first so libvterm reports the button at this position.
    return d->captureOutput([&] {
        vterm_mouse_move(d->vt, row, column, toVTerm(modifiers));
        vterm_mouse_button(d->vt, button, pressed, toVTerm(modifiers));
    });
}

QByteArray TerminalEmulator::encodeMouseMove(int row, int column, int modifiers)
{
    if (d->mouseMode == 0)
        return {};
    return d->captureOutput([&] { vterm_mouse_move(d->vt, row, column, toVTerm(modifiers)); });
}

QByteArray TerminalEmulator::encodeFocus(bool focused)
{
    // Focus reports go to the caller like keys; libvterm writes them only when the program asked
    // for focus events.
    return d->captureOutput([&] {
        if (focused)
            vterm_state_focus_in(d->state);
        else
            vterm_state_focus_out(d->state);
    });
}

void TerminalEmulator::sendOutput(const QByteArray& bytes)
{
    // Empty input or a missing `onOutput` sends nothing.
    if (!bytes.isEmpty() && onOutput)
        onOutput(bytes);
}

} // namespace Velmora
