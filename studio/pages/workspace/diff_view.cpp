/*
 * Shows a line diff inside a scroll area and paints only the rows and columns in sight, working
 * out every position from the scroll bar values, the row height and the width of one mono
 * character. setDiff stores the rows and hunks and measures the widest tab-expanded line and the
 * widest line number. It then resets the scroll range, the gutter font and the hover state.
 * paintEvent finds each changed row's hunk by binary search, mutes it when that hunk is left out,
 * and draws a pill control on the hunk's first row. The mouse handlers hit-test that same
 * rectangle and emit hunkToggled. Inclusion changes on screen only when setLeftOut is called.
 */
#include "pages/workspace/diff_view.h"

#include "themes/app_theme.h"
#include "themes/studio_palette.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace Velmora {

namespace {

constexpr int kTextPadding = 4; // between the sign column and the text
constexpr int kGutterPadding = 7; // right of the line numbers
constexpr int kSmallestGutterFont = 9;
constexpr int kBottomPadding = 8;
// Used both for the fade at the right edge and for the fade before a hunk control; it is also
// added to the horizontal scroll range, so the last characters of the widest line can scroll clear
// of the fade.
constexpr int kFadeWidth = 28;
constexpr int kControlMargin = 8; // from the viewport's right edge
constexpr int kControlPadding = 9;
// Each tab becomes exactly this many spaces, wherever it stands; no tab stops are used, so
// expandTabs and columnsOf always agree on a line's width.
constexpr int kTabColumns = 4;

const QString kSignAdded = QStringLiteral("+");
// The Unicode minus sign rather than a hyphen.
const QString kSignRemoved = QString(QChar(0x2212));

// The x where the scrolling text area starts: 48 + 26 = 74 pixels.
int textLeft()
{
    return DiffView::kGutterWidth + DiffView::kSignWidth;
}

QString expandTabs(const QString& text)
{
    // A line without tabs is returned as it is.
    if (!text.contains(u'\t'))
        return text;
    QString expanded = text;
    expanded.replace(u'\t', QString(kTabColumns, u' '));
    return expanded;
}

// Counts columns as expandTabs would produce them without building the string: "\tab" has 3
// characters and one tab, so 3 + 3 × 1 = 6, the length of "    ab".
qsizetype columnsOf(const QString& text)
{
    return text.size() + (kTabColumns - 1) * text.count(u'\t');
}

} // namespace

// filled is false only for unchanged rows, whose background is left to the viewport's code fill.
// background is still used by the right-edge fade and behind the hunk control, so both match the
// row.
struct DiffView::RowColors {
    QColor background;
    bool filled = false;
    QColor gutter;
    QColor text;
};

DiffView::DiffView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_note(new QLabel(QString::fromUtf8(kDiffTooLargeMessage), this))
{
    setObjectName(QStringLiteral("diffView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets mouseMoveEvent track the hover over controls without a button held.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // The square where the two scroll bars meet takes the code colour too.
    auto* corner = new QWidget;
    corner->setAttribute(Qt::WA_StyledBackground);
    setCornerWidget(corner);

    m_font = AppTheme::monospaceFont(kFontSize);
    m_gutterFont = m_font;
    m_struckFont = m_font;
    m_struckFont.setStrikeOut(true);
    m_controlFont = AppTheme::font();
    m_controlFont.setPixelSize(11);
    m_controlFont.setWeight(QFont::Medium);
    // 14 × 1.55 = 21.7, rounded to 22 pixels per row.
    m_lineHeight = qRound(kFontSize * kLineHeight);
    // All column arithmetic assumes every character advances by this width, as in a mono font.
    m_charWidth = QFontMetricsF(m_font).horizontalAdvance(QLatin1Char('M'));

    m_note->setObjectName(QStringLiteral("diffTooLarge"));
    m_note->setWordWrap(true);
    m_note->hide();
    restyle();
    // Only the style sheets need rebuilding; painting reads StudioPalette::current() each time, so
    // a repaint picks up the new colours.
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, [this] {
        restyle();
        viewport()->update();
    });
}

void DiffView::setDiff(const DiffResult& result, const QList<DiffHunk>& hunks)
{
    m_lines = result.lines;
    m_hunks = hunks;
    m_tooLarge = result.tooLarge;
    m_widestColumns = 0;
    for (const DiffLine& line : std::as_const(m_lines))
        m_widestColumns = std::max(m_widestColumns, columnsOf(line.text));
    // Numbers up to five digits fit the gutter; longer ones take a smaller size.
    const auto numbered = std::find_if(
        m_lines.crbegin(), m_lines.crend(), [](const DiffLine& line) { return line.newLine.has_value(); });
    // A run of zeros as long as that number, or a single zero when no row is numbered; for 123456
    // it is "000000".
    const QString widest(numbered == m_lines.crend() ? 1 : QString::number(*numbered->newLine).size(), u'0');
    // Starts from the full size each time, so a smaller gutter font from an earlier diff does not
    // carry over.
    m_gutterFont = m_font;
    // Steps down one pixel at a time while the digits are wider than 48 − 7 = 41 pixels. It stops
    // at 9 pixels even if the number still does not fit.
    for (int size = kFontSize; size > kSmallestGutterFont
         && QFontMetrics(m_gutterFont).horizontalAdvance(widest) > kGutterWidth - kGutterPadding;) {
        m_gutterFont.setPixelSize(--size);
    }
    // The hover and press indices referred to the old hunks, so they are cleared.
    m_hoveredControl = -1;
    m_pressedControl = -1;
    viewport()->unsetCursor();
    m_note->setVisible(m_tooLarge);
    // Sets the viewport's top margin before updateScrollBars, because the scroll ranges depend on
    // the viewport height that the margin leaves.
    layoutNote();
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void DiffView::setLeftOut(const QSet<int>& leftOut, bool fileIncluded)
{
    // Skips the repaint when nothing changed.
    if (m_leftOut == leftOut && m_fileIncluded == fileIncluded)
        return;
    m_leftOut = leftOut;
    m_fileIncluded = fileIncluded;
    viewport()->update();
}

bool DiffView::isHunkIncluded(int hunk) const
{
    // While the whole file is left out, every hunk reads as left out, whatever m_leftOut holds.
    return m_fileIncluded && !m_leftOut.contains(hunk);
}

bool DiffView::showsTooLargeNote() const
{
    return m_tooLarge;
}

void DiffView::ensureRowVisible(qsizetype row)
{
    // Scrolls as little as possible: a row above the view is aligned to the top, a row below to
    // the bottom, and a row already in sight leaves the view unchanged. With 22-pixel rows, row 10
    // (top 220) in a 200-pixel view at 0 scrolls to 242 − 200 = 42.
    const int top = int(row) * m_lineHeight;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + m_lineHeight > bar->value() + viewport()->height())
        bar->setValue(top + m_lineHeight - viewport()->height());
}

QRect DiffView::hunkControlRect(int hunk) const
{
    // Returns an empty rectangle for an unknown hunk, and for a hunk whose first row lies wholly
    // outside the viewport; paintControl and hunkControlAt both treat that as no control.
    if (hunk < 0 || hunk >= m_hunks.size())
        return {};
    const int top = int(m_hunks[hunk].first) * m_lineHeight - verticalScrollBar()->value();
    if (top + m_lineHeight <= 0 || top >= viewport()->height())
        return {};
    // The width follows the label, so the pill changes width when a hunk switches between its two
    // labels.
    const int width = QFontMetrics(m_controlFont).horizontalAdvance(controlText(hunk)) + 2 * kControlPadding;
    const int height = m_lineHeight - 4;
    // Right-aligned 8 pixels from the viewport edge and inset 2 pixels top and bottom within the
    // row.
    return QRect(viewport()->width() - kControlMargin - width, top + 2, width, height);
}

QString DiffView::controlText(int hunk) const
{
    return isHunkIncluded(hunk) ? QStringLiteral("Leave this change out")
                                : QStringLiteral("Include this change");
}

// The binary search relies on m_hunks being sorted by first row and not overlapping. With hunks
// {3, 2} and {10, 4}: row 4 gives 0, row 6 gives −1 (past the end of the first hunk) and row 1
// gives −1.
int DiffView::hunkAt(qsizetype row) const
{
    // The last hunk that starts at or before the row, when the row lies inside it.
    auto after = std::upper_bound(m_hunks.cbegin(), m_hunks.cend(), row,
        [](qsizetype r, const DiffHunk& hunk) { return r < hunk.first; });
    if (after == m_hunks.cbegin())
        return -1;
    const DiffHunk& hunk = *(after - 1);
    return row < hunk.first + hunk.count ? int(after - 1 - m_hunks.cbegin()) : -1;
}

int DiffView::hunkControlAt(const QPoint& point) const
{
    // Point is in viewport coordinates, so the scroll offset is added before dividing by the row
    // height.
    const qsizetype row = (point.y() + verticalScrollBar()->value()) / m_lineHeight;
    const int hunk = row < m_lines.size() ? hunkAt(row) : -1;
    // Only a hunk's first row carries its control; rows past the last line never match.
    if (hunk < 0 || m_hunks[hunk].first != row)
        return -1;
    return hunkControlRect(hunk).contains(point) ? hunk : -1;
}

DiffView::RowColors DiffView::colorsFor(const DiffLine& line, bool muted) const
{
    const StudioPalette& palette = StudioPalette::current();
    switch (line.kind) {
    case DiffKind::added:
        // A muted row keeps a weak tint, blending the code background with the diff colour by
        // 0.35, and draws its gutter and text faint.
        if (muted)
            return { mixColors(palette.code, palette.diffAdd, 0.35), true, palette.faint, palette.faint };
        return { palette.diffAdd, true, palette.diffAddGutter, palette.diffAddText };
    case DiffKind::removed:
        if (muted)
            return { mixColors(palette.code, palette.diffDel, 0.35), true, palette.faint, palette.faint };
        return { palette.diffDel, true, palette.diffDelGutter, palette.diffDelText };
    case DiffKind::unchanged:
        break;
    }
    // Unchanged rows are never filled and never muted.
    return { palette.code, false, palette.faint, palette.textSoft };
}

void DiffView::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(viewport());
    const int width = viewport()->width();
    const int height = viewport()->height();
    // The whole viewport takes the code colour first; an empty diff stops there.
    painter.fillRect(viewport()->rect(), palette.code);
    if (m_lines.isEmpty())
        return;

    const int scrollY = verticalScrollBar()->value();
    const int scrollX = horizontalScrollBar()->value();
    const qsizetype first = scrollY / m_lineHeight;
    // With scrollY 50, a 200-pixel view and 22-pixel rows, rows 2 to 11 are drawn. The extra row
    // covers the one partly showing at the bottom, and last never passes the row count.
    const qsizetype last = std::min<qsizetype>(m_lines.size(), (scrollY + height) / m_lineHeight + 1);
    // Only the columns in sight are laid out, so a very long line costs no more than a short one.
    const qsizetype firstColumn = std::max<qsizetype>(0, qsizetype(std::floor(scrollX / m_charWidth)) - 1);
    const qsizetype columnsInSight = qsizetype(std::ceil(width / m_charWidth)) + 3;
    // The clip keeps text that is scrolled sideways from drawing over the gutter and sign columns.
    const QRect textArea(textLeft(), 0, std::max(0, width - textLeft()), height);
    const int ascent = QFontMetrics(m_font).ascent();
    const int descent = QFontMetrics(m_font).descent();

    for (qsizetype row = first; row < last; ++row) {
        const DiffLine& line = m_lines[row];
        // Unchanged rows skip the hunk lookup and are never muted.
        const int hunk = line.kind == DiffKind::unchanged ? -1 : hunkAt(row);
        const bool muted = hunk >= 0 && !isHunkIncluded(hunk);
        const RowColors colors = colorsFor(line, muted);
        const int top = int(row) * m_lineHeight - scrollY;
        const QRect rowRect(0, top, width, m_lineHeight);
        // Centres the font's ascent and descent within the row.
        const int baseline = top + (m_lineHeight + ascent - descent) / 2;
        if (colors.filled)
            painter.fillRect(rowRect, colors.background);

        painter.setPen(colors.gutter);
        // Rows without a new line number leave the gutter blank.
        if (line.newLine) {
            painter.setFont(m_gutterFont);
            painter.drawText(QRect(0, top, kGutterWidth - kGutterPadding, m_lineHeight),
                Qt::AlignRight | Qt::AlignVCenter, QString::number(*line.newLine));
        }
        painter.setFont(m_font);
        const QString& sign = line.kind == DiffKind::added ? kSignAdded
            : line.kind == DiffKind::removed               ? kSignRemoved
                                                           : QString();
        if (!sign.isEmpty())
            painter.drawText(QRect(kGutterWidth, top, kSignWidth, m_lineHeight), Qt::AlignCenter, sign);

        const QString text = expandTabs(line.text);
        // Only added rows of a muted hunk are struck; muted removed rows keep the plain font in
        // faint colours.
        const bool struck = muted && line.kind == DiffKind::added;
        // A struck line is struck from its first letter, not through its indentation.
        qsizetype from = firstColumn;
        if (struck) {
            // Tabs are already spaces here. A line of spaces only yields its own length, so
            // nothing is drawn for it.
            const auto letter = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c != u' '; });
            from = std::max(from, qsizetype(letter - text.cbegin()));
        }
        if (text.size() > from) {
            painter.save();
            painter.setClipRect(textArea);
            painter.setFont(struck ? m_struckFont : m_font);
            painter.setPen(colors.text);
            // Places the slice where it would stand had the whole line been drawn, so the columns
            // before `from` are never laid out.
            const qreal x = textLeft() + kTextPadding + from * m_charWidth - scrollX;
            painter.drawText(QPointF(x, baseline),
                text.mid(from, std::max<qsizetype>(0, columnsInSight - (from - firstColumn))));
            painter.restore();
            // Text that runs on past the right edge fades into its row.
            const qreal end = textLeft() + kTextPadding + text.size() * m_charWidth - scrollX;
            if (end > width) {
                QLinearGradient fade(width - kFadeWidth, 0, width, 0);
                QColor clear = colors.background;
                clear.setAlpha(0);
                fade.setColorAt(0, clear);
                fade.setColorAt(1, colors.background);
                painter.fillRect(QRect(width - kFadeWidth, top, kFadeWidth, m_lineHeight), fade);
            }
        }
        // Drawn after the text and its fade, so the control covers them.
        if (hunk >= 0 && m_hunks[hunk].first == row)
            paintControl(painter, hunk, hunkControlRect(hunk), colors.background);
    }
}

void DiffView::paintControl(QPainter& painter, int hunk, const QRect& rect, const QColor& rowBackground) const
{
    if (rect.isEmpty())
        return;
    const StudioPalette& palette = StudioPalette::current();
    // The text under the control fades out before it, so the two never run together.
    const int rowTop = rect.top() - 2;
    const int solidLeft = rect.left() - 4;
    QLinearGradient fade(solidLeft - kFadeWidth, 0, solidLeft, 0);
    QColor clear = rowBackground;
    clear.setAlpha(0);
    fade.setColorAt(0, clear);
    fade.setColorAt(1, rowBackground);
    painter.fillRect(QRect(solidLeft - kFadeWidth, rowTop, kFadeWidth, m_lineHeight), fade);
    // Solid row colour from 4 pixels left of the pill to the viewport edge, preceded by a 28-pixel
    // fade.
    painter.fillRect(QRect(solidLeft, rowTop, viewport()->width() - solidLeft, m_lineHeight), rowBackground);

    const bool included = isHunkIncluded(hunk);
    const bool hovered = hunk == m_hoveredControl;
    // An included hunk gets neutral colours for "Leave this change out"; a left-out hunk gets
    // accent colours for "Include this change".
    QColor fill = included ? palette.surface : palette.accentSoft;
    QColor border = included ? palette.borderStrong : palette.accentBorder;
    QColor text = included ? palette.textSoft : palette.accentText;
    if (hovered) {
        fill = included ? palette.raised : mixColors(palette.accentSoft, palette.accent, 0.2);
        border = palette.accent;
        text = included ? palette.text : palette.accentBright;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(
        QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2.0, rect.height() / 2.0);
    painter.fillPath(pill, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(pill);
    painter.setFont(m_controlFont);
    painter.setPen(text);
    painter.drawText(rect, Qt::AlignCenter, controlText(hunk));
    painter.restore();
}

void DiffView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The note's wrapped height depends on the width and sets the viewport margin, so it is laid
    // out before the scroll ranges are recomputed.
    layoutNote();
    updateScrollBars();
}

void DiffView::mouseMoveEvent(QMouseEvent* event)
{
    const int hovered = hunkControlAt(event->position().toPoint());
    // Repaints only when the hovered control changes, not on every move.
    if (hovered != m_hoveredControl) {
        m_hoveredControl = hovered;
        if (hovered >= 0)
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void DiffView::mousePressEvent(QMouseEvent* event)
{
    // A left press on a control is recorded and kept from the scroll area; any other press goes on
    // to it.
    m_pressedControl = event->button() == Qt::LeftButton ? hunkControlAt(event->position().toPoint()) : -1;
    if (m_pressedControl < 0)
        QAbstractScrollArea::mousePressEvent(event);
}

void DiffView::mouseReleaseEvent(QMouseEvent* event)
{
    // The pressed state is cleared on every release. Releasing away from the pressed control
    // cancels the toggle.
    const int pressed = std::exchange(m_pressedControl, -1);
    if (pressed >= 0 && event->button() == Qt::LeftButton
        && hunkControlAt(event->position().toPoint()) == pressed) {
        // Only reports the wish; the muting changes once the owner calls setLeftOut.
        Q_EMIT hunkToggled(pressed, !isHunkIncluded(pressed));
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void DiffView::leaveEvent(QEvent* event)
{
    if (m_hoveredControl >= 0) {
        m_hoveredControl = -1;
        viewport()->unsetCursor();
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

// paintEvent reads the scroll bars itself, so the viewport is repainted in full instead of its
// pixels being shifted.
void DiffView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void DiffView::layoutNote()
{
    if (!m_tooLarge) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    // The note spans the whole widget above the viewport, and the top viewport margin pushes the
    // rows below it.
    const int height = m_note->heightForWidth(width());
    m_note->setGeometry(0, 0, width(), height);
    setViewportMargins(0, height, 0, 0);
}

void DiffView::updateScrollBars()
{
    // For 100 rows of 22 pixels the content is 2208 pixels; a 400-pixel viewport gives a range of
    // 0 to 1808.
    const int rowsHeight = int(m_lines.size()) * m_lineHeight + kBottomPadding;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, rowsHeight - viewport()->height()));
    vertical->setPageStep(viewport()->height());
    vertical->setSingleStep(m_lineHeight);

    // For 120 columns of 8.4 pixels the text needs 4 + 1008 + 28 = 1040 pixels. A 600-pixel
    // viewport shows 526 of them after the gutter, leaving a range of 514.
    const int textWidth = kTextPadding + int(std::ceil(m_widestColumns * m_charWidth)) + kFadeWidth;
    const int visible = std::max(0, viewport()->width() - textLeft());
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, textWidth - visible));
    horizontal->setPageStep(visible);
    horizontal->setSingleStep(int(std::ceil(m_charWidth * 3)));
}

void DiffView::restyle()
{
    // The $-names are filled from the current palette, so restyle is called again whenever the
    // palette changes.
    cornerWidget()->setStyleSheet(AppTheme::substituteColors(
        QStringLiteral("QWidget { background: $code; }"), StudioPalette::current()));
    m_note->setStyleSheet(AppTheme::substituteColors(
        QStringLiteral("QLabel { background: $panel; color: $textSoft; border-bottom: 1px solid $divider; "
                       "padding: 8px 14px; }"),
        StudioPalette::current()));
}

} // namespace Velmora
