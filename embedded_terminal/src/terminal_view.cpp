/*
 * Paints an emulator's buffer into a scroll area's viewport and forwards typed bytes and grid size
 * changes to the emulator. Emulator changes are batched into frames. flushFrame takes the
 * accumulated damage, keeps a scrolled-back view on the same lines, syncs the scroll bar, and
 * repaints only the damaged row bands unless everything changed. Typed input flushes at the next
 * change so that echo appears without waiting for the timer. paintEvent hands each intersecting
 * row to paintRow, which draws backgrounds, then the selection, then text runs, then the cursor.
 * m_scrollOffset counts lines scrolled back from the bottom and links the scroll bar, the visible
 * lines and the damage positions.
 */
#include "terminal_view.h"

#include "terminal_selection.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace Velmora {

namespace {

// Builds a 256-entry palette: the 16 theme colours, a 6×6×6 colour cube, then 24 greys. For
// example, index 196 gives i = 180, so levels[5], levels[0] and levels[0] produce (255, 0, 0). The
// greys run from 8 at index 232 to 238 at index 255.
std::array<QRgb, 256> paletteOf(const TerminalTheme& theme)
{
    std::array<QRgb, 256> palette {};
    for (int i = 0; i < 16; ++i)
        palette[size_t(i)] = theme.ansi[size_t(i)].rgba();
    static constexpr int levels[6] = { 0, 95, 135, 175, 215, 255 };
    for (int i = 0; i < 216; ++i)
        palette[size_t(16 + i)] = qRgb(levels[i / 36], levels[(i / 6) % 6], levels[i % 6]);
    for (int i = 0; i < 24; ++i) {
        const int grey = 8 + 10 * i;
        palette[size_t(232 + i)] = qRgb(grey, grey, grey);
    }
    return palette;
}

} // namespace

TerminalView::TerminalView(TerminalEmulator* emulator, TerminalSelection* selection, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_emulator(emulator)
    , m_selection(selection)
    , m_theme(tolTerminalTheme(TerminalBrightness::Dark))
{
    // The view starts with the dark theme until setTheme replaces it.
    m_palette = paletteOf(m_theme);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // The run buffer is reserved once and reused for every row, so painting rarely reallocates.
    m_run.reserve(512);
    updateFontMetrics();

    m_frameTimer.setSingleShot(true);
    // The single-shot timer delivers a throttled frame when changes arrive faster than the frame
    // interval.
    connect(&m_frameTimer, &QTimer::timeout, this, &TerminalView::flushFrame);
    if (m_emulator)
        connect(m_emulator, &TerminalEmulator::changed, this, &TerminalView::onModelChanged);
    if (m_selection)
        connect(m_selection, &TerminalSelection::changed, viewport(), qOverload<>(&QWidget::update));
}

TerminalView::~TerminalView() = default;

void TerminalView::setTheme(const TerminalTheme& theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    m_palette = paletteOf(theme);
    viewport()->update();
}

void TerminalView::setTextStyle(const TerminalTextStyle& style)
{
    if (style == m_textStyle)
        return;
    m_textStyle = style;
    updateFontMetrics();
    updateGridSize();
    viewport()->update();
}

// Fonts are stored by index, with bit 1 for bold and bit 2 for italic, which matches the fontIndex
// computed in paintRow. The cell width is the advance of 'M'. The cell height is the larger of
// size × height and the font height, rounded up, so 13 × 1.2 = 15.6 gives 16. The ascent is
// shifted by half the extra height to centre text in the cell.
void TerminalView::updateFontMetrics()
{
    const QFont base = m_textStyle.font();
    for (int i = 0; i < 4; ++i) {
        QFont font = base;
        font.setBold(i & 1);
        font.setItalic(i & 2);
        m_fonts[size_t(i)] = font;
    }
    const QFontMetricsF metrics(base);
    m_cellWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight
        = std::max(1, int(std::ceil(std::max(m_textStyle.fontSize * m_textStyle.height, metrics.height()))));
    m_ascent = metrics.ascent() + (m_cellHeight - metrics.height()) / 2;
    m_underlineOffset = std::max<qreal>(1, metrics.underlinePos());
}

int TerminalView::visibleRows() const
{
    return m_emulator ? m_emulator->rows() : 0;
}

int TerminalView::firstVisibleLine() const
{
    const TerminalBuffer& buffer = m_emulator->buffer();
    // lineCount − rows is the first line of the live screen, and the offset moves the view up into
    // history. For example, 1000 lines, 24 rows and an offset of 10 give 966.
    return buffer.lineCount() - buffer.rows() - m_scrollOffset;
}

void TerminalView::updateGridSize()
{
    const QSize size = viewport()->size();
    // Integer division drops partial cells, and the emulator is resized only when at least one
    // full cell fits each way.
    const int columns = int(size.width() / m_cellWidth);
    const int rows = size.height() / m_cellHeight;
    if (columns >= 1 && rows >= 1)
        resizePty(columns, rows);
}

void TerminalView::writeToPty(const QByteArray& data)
{
    if (m_emulator)
        m_emulator->sendOutput(data);
}

void TerminalView::resizePty(int columns, int rows)
{
    if (m_emulator)
        m_emulator->resize(columns, rows);
}

void TerminalView::sendTyped(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Setting m_echoPending makes the next model change flush at once rather than wait for the
    // frame timer. Scrolling to the bottom puts the echo in view.
    m_echoPending = true;
    scrollToBottom();
    writeToPty(bytes);
}

// Frames.

void TerminalView::onModelChanged()
{
    // Changes while hidden are skipped, and showEvent flushes a full frame instead.
    if (!isVisible())
        return; // shown again later with a full frame
    if (m_echoPending) {
        flushFrame();
        return;
    }
    // A pending timer will already pick up this change.
    if (m_frameTimer.isActive())
        return;
    // Before the first frame, elapsed counts as a full interval, so the first change paints at
    // once. Otherwise the timer waits out the rest of the interval: with a 16 ms interval and 5 ms
    // elapsed, it is set to 11 ms.
    const qint64 elapsed = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : m_frameInterval.count();
    if (elapsed >= m_frameInterval.count())
        flushFrame();
    else
        m_frameTimer.start(int(m_frameInterval.count() - elapsed));
}

void TerminalView::flushFrame()
{
    // The timer is stopped so a direct flush is not followed by a redundant one, and the frame
    // clock restarts here.
    m_frameTimer.stop();
    m_echoPending = false;
    m_sinceFrame.start();
    if (!m_emulator)
        return;
    // takeDamage fills m_damage with what changed, which decides between a full and a partial
    // repaint below.
    m_emulator->takeDamage(m_damage);
    if (m_emulator->isAlternateScreen() != m_alternateScreen) {
        // A selection names lines of the screen it was made on.
        m_alternateScreen = m_emulator->isAlternateScreen();
        if (m_selection)
            m_selection->clear();
    }
    const TerminalBuffer& buffer = m_emulator->buffer();
    bool everything = m_damage.all;
    // The offset grows by the new history lines so the view stays on the same text. For example,
    // an offset of 5 plus 3 added lines gives 8. Every row has shifted, so the whole view
    // repaints.
    if (m_damage.historyAdded > 0 && m_scrollOffset > 0) {
        // Stay on the lines the user scrolled back to.
        m_scrollOffset += m_damage.historyAdded;
        everything = true;
    }
    // The offset is clamped in case the history has shrunk below it.
    m_scrollOffset = std::min(m_scrollOffset, buffer.historyCount());
    updateScrollBar();
    if (everything) {
        viewport()->update();
        return;
    }
    const int rows = int(m_damage.rows.size());
    const int width = viewport()->width();
    // Adjacent damaged rows are merged into one band, so each band takes a single update call.
    for (int row = 0; row < rows;) {
        if (!m_damage.rows[size_t(row)]) {
            ++row;
            continue;
        }
        int end = row + 1;
        while (end < rows && m_damage.rows[size_t(end)])
            ++end;
        // Damaged rows count from the top of the screen but sit m_scrollOffset rows lower in the
        // view. For example, screen row 2 with an offset of 3 is view row 5. Bands starting below
        // the last view row are skipped, and the others are cut at the bottom.
        const int viewRow = row + m_scrollOffset;
        if (viewRow < rows)
            viewport()->update(0, viewRow * m_cellHeight, width,
                (std::min(end + m_scrollOffset, rows) - viewRow) * m_cellHeight);
        row = end;
    }
}

void TerminalView::updateScrollBar()
{
    if (!m_emulator)
        return;
    const TerminalBuffer& buffer = m_emulator->buffer();
    QScrollBar* bar = verticalScrollBar();
    // While the flag is set, scrollContentsBy ignores the scroll bar changes made here.
    m_settingScrollBar = true;
    bar->setRange(0, buffer.historyCount());
    bar->setPageStep(buffer.rows());
    bar->setSingleStep(1);
    // The scroll bar counts from the top, so the bottom is historyCount. For example, a history of
    // 500 and an offset of 20 give a value of 480.
    bar->setValue(buffer.historyCount() - m_scrollOffset);
    m_settingScrollBar = false;
}

void TerminalView::scrollContentsBy(int, int)
{
    if (m_settingScrollBar || !m_emulator)
        return;
    // The scroll bar value is turned back into an offset from the bottom and kept within the
    // history.
    m_scrollOffset = std::clamp(m_emulator->buffer().historyCount() - verticalScrollBar()->value(), 0,
        m_emulator->buffer().historyCount());
    viewport()->update();
}

void TerminalView::scrollToBottom()
{
    if (m_scrollOffset == 0)
        return;
    m_scrollOffset = 0;
    updateScrollBar();
    viewport()->update();
}

void TerminalView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The grid size and the content catch up here, because onModelChanged ignored changes while
    // the view was hidden.
    updateGridSize();
    flushFrame();
    viewport()->update();
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGridSize();
    updateScrollBar();
    viewport()->update();
}

// Painting.

QRgb TerminalView::colorOf(uint32_t color, bool foreground) const
{
    // Default colours resolve by role, indexed colours through the palette, and direct RGB values
    // are made opaque.
    if (TerminalColor::isDefault(color))
        return foreground ? m_theme.foreground.rgba() : m_theme.background.rgba();
    if (TerminalColor::isIndexed(color))
        return m_palette[TerminalColor::index(color)];
    return 0xFF000000u | TerminalColor::rgbValue(color);
}

void TerminalView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (!m_emulator) {
        painter.fillRect(event->rect(), m_theme.background);
        return;
    }
    const int rows = visibleRows();
    const QRect area = event->rect();
    // Only rows crossing the dirty rectangle and the dirty region are painted. Area below the grid
    // is filled with the background afterwards.
    const int firstRow = std::max(0, area.top() / m_cellHeight);
    const int lastRow = std::min(rows - 1, area.bottom() / m_cellHeight);
    const QRegion region = event->region();
    for (int row = firstRow; row <= lastRow; ++row) {
        const QRect rowRect(0, row * m_cellHeight, viewport()->width(), m_cellHeight);
        if (region.intersects(rowRect))
            paintRow(painter, row);
    }
    const int gridBottom = rows * m_cellHeight;
    if (area.bottom() >= gridBottom)
        painter.fillRect(
            QRect(area.left(), gridBottom, area.width(), area.bottom() - gridBottom + 1), m_theme.background);
    emit framePainted();
}

void TerminalView::paintRow(QPainter& painter, int viewRow)
{
    const TerminalBuffer& buffer = m_emulator->buffer();
    const int width = viewport()->width();
    const int y = viewRow * m_cellHeight;
    const QRgb defaultBackground = m_theme.background.rgba();
    // The row is cleared to the theme background first. Lines outside the buffer stay blank, and
    // runs of the default background need no fill of their own.
    painter.fillRect(QRect(0, y, width, m_cellHeight), m_theme.background);

    const int index = firstVisibleLine() + viewRow;
    if (index < 0 || index >= buffer.lineCount())
        return;
    const TerminalLine& line = buffer.line(index);
    // The column count is capped at the buffer width, so a line wider than the grid is cut.
    const int columns = std::min(line.size(), buffer.columns());
    const TerminalCell* cells = line.cells.data();
    const bool screenReverse = m_emulator->isReverseVideo();

    auto colorsOf = [&](const TerminalCell& cell, QRgb& fg, QRgb& bg) {
        fg = colorOf(cell.fg, true);
        bg = colorOf(cell.bg, false);
        // Per-cell reverse and screen-wide reverse cancel each other, because the colours swap
        // only when exactly one is set.
        if (bool(cell.code & TerminalCell::Reverse) != screenReverse)
            std::swap(fg, bg);
    };

    // Backgrounds, in runs of one colour.
    QRgb fg = 0;
    QRgb bg = 0;
    // Cells with the same background form one rectangle. For example, four red cells followed by
    // default cells give one 4-cell fill, and the default run is skipped.
    for (int column = 0; column < columns;) {
        colorsOf(cells[column], fg, bg);
        int end = column + 1;
        QRgb nextFg = 0;
        QRgb nextBg = 0;
        while (end < columns) {
            colorsOf(cells[end], nextFg, nextBg);
            if (nextBg != bg)
                break;
            ++end;
        }
        if (bg != defaultBackground)
            painter.fillRect(QRectF(column * m_cellWidth, y, (end - column) * m_cellWidth, m_cellHeight),
                QColor::fromRgba(bg));
        column = end;
    }

    // The selection, over the backgrounds.
    const qint64 absolute = buffer.droppedCount() + index;
    if (m_selection && m_selection->range()) {
        const TerminalRange range = *m_selection->range();
        // The first selected line starts at its start column and the last ends at its exclusive
        // end column. Lines between them are covered across the full width.
        if (range.start.line <= absolute && absolute <= range.end.line && !range.isEmpty()) {
            const int from = range.start.line == absolute ? range.start.column : 0;
            const int to = range.end.line == absolute ? range.end.column : buffer.columns();
            if (to > from)
                painter.fillRect(QRectF(from * m_cellWidth, y, (to - from) * m_cellWidth, m_cellHeight),
                    m_theme.selection);
        }
    }

    // Text: runs of ASCII characters with one style are drawn at once; any other character is
    // drawn in its own cell so that fallback fonts cannot push the grid out of line.
    const qreal baseline = y + m_ascent;
    int runStart = -1;
    uint32_t runStyle = 0;
    QRgb runColor = 0;
    // flush draws the pending text at runStart and draws decorations across the cells up to `end`,
    // which can exceed the text for a wide character. It then empties the run.
    auto flush = [&](int end) {
        if (runStart < 0)
            return;
        const int fontIndex
            = ((runStyle & TerminalCell::Bold) ? 1 : 0) | ((runStyle & TerminalCell::Italic) ? 2 : 0);
        painter.setFont(m_fonts[size_t(fontIndex)]);
        painter.setPen(QColor::fromRgba(runColor));
        const qreal x = runStart * m_cellWidth;
        if (!m_run.isEmpty())
            painter.drawText(QPointF(x, baseline), m_run);
        const qreal runWidth = (end - runStart) * m_cellWidth;
        if (runStyle & TerminalCell::UnderlineMask) {
            const qreal underline = baseline + m_underlineOffset;
            painter.drawLine(QPointF(x, underline), QPointF(x + runWidth, underline));
            if (((runStyle & TerminalCell::UnderlineMask) >> TerminalCell::kUnderlineShift) == 2)
                painter.drawLine(QPointF(x, underline + 2), QPointF(x + runWidth, underline + 2));
        }
        if (runStyle & TerminalCell::Strike) {
            const qreal strike = y + m_cellHeight / 2.0;
            painter.drawLine(QPointF(x, strike), QPointF(x + runWidth, strike));
        }
        m_run.truncate(0);
        runStart = -1;
    };

    constexpr uint32_t kDrawnStyle
        = TerminalCell::Bold | TerminalCell::Italic | TerminalCell::UnderlineMask | TerminalCell::Strike;
    for (int column = 0; column < columns; ++column) {
        const TerminalCell& cell = cells[column];
        if (cell.isWideTail())
            continue;
        const char32_t point = cell.codePoint();
        const uint32_t style = cell.code & kDrawnStyle;
        const bool decorated = style & (TerminalCell::UnderlineMask | TerminalCell::Strike);
        // Undecorated blanks end the run and draw nothing, since the background is already
        // painted. Decorated blanks stay in the run so an underline or strike continues through
        // them.
        if ((point == 0 || point == U' ') && !decorated) {
            flush(column);
            continue;
        }
        colorsOf(cell, fg, bg);
        // ASCII cells join the current run while both style and colour match. Any difference
        // starts a new run.
        if (point < 0x80 && !(cell.code & TerminalCell::Combining)) {
            if (runStart >= 0 && (style != runStyle || fg != runColor))
                flush(column);
            if (runStart < 0) {
                runStart = column;
                runStyle = style;
                runColor = fg;
            }
            m_run.append(QLatin1Char(point ? char(point) : ' '));
            continue;
        }
        // Other characters are drawn alone at their own cell with their marks. Their decorations
        // span two cells when the character is wide.
        flush(column);
        runStart = column;
        runStyle = style;
        runColor = fg;
        appendCodePoint(m_run, point);
        if (cell.code & TerminalCell::Combining) {
            if (const std::u32string* marks = line.marksAt(column)) {
                for (const char32_t mark : *marks)
                    appendCodePoint(m_run, mark);
            }
        }
        flush(column + (cell.isWide() ? 2 : 1));
    }
    // This draws any run that reaches the last column.
    flush(columns);

    // The cursor: a block when focused, an outline otherwise.
    const TerminalCursor cursor = m_emulator->cursor();
    // The cursor row counts from the top of the live screen, so it becomes a line index and
    // matches only the line it is on. When the view is scrolled back, the cursor is drawn only if
    // its line is in view.
    const int cursorIndex = buffer.lineCount() - buffer.rows() + cursor.row;
    if (!cursor.visible || cursorIndex != index)
        return;
    // A cursor column at or past the right edge is drawn in the last cell.
    const int column = std::clamp(cursor.column, 0, buffer.columns() - 1);
    const bool wide = column < columns && cells[column].isWide();
    const QRectF block(column * m_cellWidth, y, (wide ? 2 : 1) * m_cellWidth, m_cellHeight);
    if (!hasFocus()) {
        painter.setPen(m_theme.cursor);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(block.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.fillRect(block, m_theme.cursor);
    // With focus, the block is filled and the character under it is redrawn in the background
    // colour so it stays readable.
    if (column < columns && !cells[column].isEmpty()) {
        const TerminalCell& cell = cells[column];
        const int fontIndex
            = ((cell.code & TerminalCell::Bold) ? 1 : 0) | ((cell.code & TerminalCell::Italic) ? 2 : 0);
        painter.setFont(m_fonts[size_t(fontIndex)]);
        painter.setPen(m_theme.background);
        m_run.truncate(0);
        appendCodePoint(m_run, cell.codePoint());
        painter.drawText(QPointF(block.x(), baseline), m_run);
        m_run.truncate(0);
    }
}

void TerminalView::repaintCursorRow()
{
    if (!m_emulator)
        return;
    // The cursor's screen row moves down by the scroll offset to give its row in the view, as
    // flushFrame does for damaged rows.
    const int viewRow = m_emulator->cursor().row + m_scrollOffset;
    viewport()->update(0, viewRow * m_cellHeight, viewport()->width(), m_cellHeight);
}

} // namespace Velmora
