/*
 * Draws a row of label segments and reports clicks, but never changes the selection itself: tapped
 * carries the index, and the owner calls setSelected. segments() is the one source of geometry,
 * shared by painting, hover and hit testing, so all three agree on where each label sits.
 * m_hovered is updated on mouse move (mouse tracking is on) and cleared on leave.
 */
#include "widgets/studio/segmented_tabs.h"

#include "themes/studio_palette.h"
#include "widgets/studio/text_fit.h"

#include <QMouseEvent>
#include <QPainter>

namespace Velmora {

namespace {
constexpr int kInset = 3;
constexpr int kSegmentPadding = 14;
} // namespace

SegmentedTabs::SegmentedTabs(QStringList labels, int selected, QWidget* parent)
    : QWidget(parent)
    , m_labels(std::move(labels))
    , m_selected(selected)
{
    setFixedHeight(kHeight);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void SegmentedTabs::setSelected(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

QSize SegmentedTabs::sizeHint() const
{
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    // The natural width is each label's demi-bold advance plus padding on both sides, plus the
    // inset at both ends. Demi-bold is the heavier of the two weights used to paint.
    int width = 2 * kInset;
    for (const QString& label : m_labels)
        width += TextFit::width(bold, label) + 2 * kSegmentPadding;
    return QSize(width, kHeight);
}

QList<QRect> SegmentedTabs::segments() const
{
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    QList<int> widths;
    int natural = 0;
    for (const QString& label : m_labels) {
        widths.append(TextFit::width(bold, label) + 2 * kSegmentPadding);
        natural += widths.back();
    }
    // Share any extra width out evenly.
    const int available = width() - 2 * kInset;
    // Example: labels 40 and 60 px wide become 68 and 88 (156 in all). At width 200 the 194 px
    // available leave 38, so each segment gets 19 more, and the rects start at 3 and 90. The
    // remainder of the division stays at the right. When space is short, extra is 0, never
    // negative.
    const int extra = m_labels.isEmpty() ? 0 : std::max(0, available - natural) / int(m_labels.size());
    QList<QRect> rects;
    int x = kInset;
    for (int w : widths) {
        rects.append(QRect(x, kInset, w + extra, height() - 2 * kInset));
        x += w + extra;
    }
    return rects;
}

int SegmentedTabs::indexAt(const QPoint& point) const
{
    const QList<QRect> rects = segments();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(point))
            return i;
    }
    return -1;
}

void SegmentedTabs::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.panel);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);

    const QList<QRect> rects = segments();
    for (int i = 0; i < rects.size(); ++i) {
        const bool selected = i == m_selected;
        // The selected segment gets a bordered full fill, and a hovered one a half-transparent
        // fill without a border.
        if (selected || i == m_hovered) {
            painter.setPen(selected ? QPen(palette.borderStrong, 1) : Qt::NoPen);
            painter.setBrush(selected ? palette.selected : withAlpha(palette.selected, 0.5));
            painter.drawRoundedRect(QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        }
        QFont labelFont = font();
        labelFont.setWeight(selected ? QFont::DemiBold : QFont::Medium);
        painter.setFont(labelFont);
        painter.setPen(selected ? palette.text : palette.muted);
        painter.drawText(rects[i], Qt::AlignCenter, m_labels[i]);
    }
}

void SegmentedTabs::mouseMoveEvent(QMouseEvent* event)
{
    const int hovered = indexAt(event->position().toPoint());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void SegmentedTabs::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(event->position().toPoint());
    // The index comes from where the button is released; a release outside every segment emits
    // nothing.
    if (index >= 0)
        Q_EMIT tapped(index);
}

void SegmentedTabs::leaveEvent(QEvent*)
{
    m_hovered = -1;
    update();
}

} // namespace Velmora
