/*
 * Handles input and painting for the projects screen's small widgets: a tag that emits clicked,
 * the composer's option buttons, the stage bar and an eliding label. ComposerOption and
 * StageSegments draw everything in paintEvent from the current studio palette. Their setters store
 * the value and ask for a repaint; the setters that change text also ask for new geometry, because
 * the size hint depends on text width. ComposerOption suppresses the style's tooltip and shows its
 * own after a timer.
 */
#include "pages/projects/project_widgets.h"

#include "themes/studio_icons.h"
#include "widgets/studio/text_fit.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace Velmora {

// --- ClickableTag ---

ClickableTag::ClickableTag(const QString& text, TagStyle style, QWidget* parent)
    : Tag(text, std::move(style), parent)
{
    // New tags start clickable, matching m_clickable's default.
    setCursor(Qt::PointingHandCursor);
}

void ClickableTag::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ClickableTag::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on a clickable tag is taken; anything else goes on to Tag.
    if (m_clickable && event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    Tag::mousePressEvent(event);
}

void ClickableTag::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release that follows this tag's own press counts, and it emits only if the pointer is
    // still inside, so dragging off cancels. Clickability is checked again because setClickable
    // may have turned it off between press and release.
    if (m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        if (m_clickable && rect().contains(event->position().toPoint()))
            Q_EMIT clicked();
        return;
    }
    Tag::mouseReleaseEvent(event);
}

// --- ComposerOption ---

namespace {
// Option geometry in pixels: outer padding, icon size, drop-down mark size, gap between parts, and
// fixed height.
constexpr int kOptionPadding = 10;
constexpr int kOptionIcon = 16;
constexpr int kOptionMark = 12;
constexpr int kOptionGap = 8;
constexpr int kOptionHeight = 44;
} // namespace

ComposerOption::ComposerOption(const QString& icon, const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_title(title)
    , m_tooltipTimer(new QTimer(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Single shot: one tooltip per hover, started in enterEvent and stopped in leaveEvent.
    m_tooltipTimer->setSingleShot(true);
    m_tooltipTimer->setInterval(kTooltipDelayMs);
    connect(m_tooltipTimer, &QTimer::timeout, this, [this] {
        // The pointer may have left or the explanation may be empty by the time the timer fires.
        // The tip appears 4 pixels below the option's bottom-left corner.
        if (m_hovered && !toolTip().isEmpty())
            QToolTip::showText(mapToGlobal(QPoint(0, height() + 4)), toolTip(), this);
    });
}

void ComposerOption::setIconName(const QString& icon)
{
    m_icon = icon;
    update();
}

void ComposerOption::setTitle(const QString& title)
{
    m_title = title;
    // The accessible name follows the title.
    setAccessibleName(title);
    updateGeometry();
    update();
}

void ComposerOption::setValue(const QString& value)
{
    // An unchanged value costs no relayout or repaint.
    if (m_value == value)
        return;
    m_value = value;
    updateGeometry();
    update();
}

void ComposerOption::setExplanation(const QString& explanation)
{
    setToolTip(explanation);
    setAccessibleDescription(explanation);
}

void ComposerOption::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QFont ComposerOption::titleFont() const
{
    QFont small = font();
    small.setPixelSize(11);
    return small;
}

QFont ComposerOption::valueFont() const
{
    QFont value = font();
    value.setPixelSize(12);
    value.setWeight(QFont::Medium);
    return value;
}

QSize ComposerOption::sizeHint() const
{
    // The wider of title and value sets the width. E.g. text 60 wide gives 20 + 16 + 8 + 60 + 8 +
    // 12 = 124 by 44.
    const int textWidth
        = std::max(TextFit::width(titleFont(), m_title), TextFit::width(valueFont(), m_value));
    return QSize(
        2 * kOptionPadding + kOptionIcon + kOptionGap + textWidth + kOptionGap + kOptionMark, kOptionHeight);
}

bool ComposerOption::event(QEvent* event)
{
    // The explanation comes after our own delay, not the style's.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QAbstractButton::event(event);
}

void ComposerOption::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    // Restarted on each entry, so the delay counts from the latest entry.
    m_tooltipTimer->start();
    update();
    QAbstractButton::enterEvent(event);
}

void ComposerOption::leaveEvent(QEvent* event)
{
    m_hovered = false;
    m_tooltipTimer->stop();
    // Hides a tip that is already shown, not just a pending one.
    QToolTip::hideText();
    update();
    QAbstractButton::leaveEvent(event);
}

void ComposerOption::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor fill = m_highlighted ? palette.accentSoft : palette.raised;
    QColor border = m_highlighted ? palette.accentBorder : palette.border;
    // Hover or focus strengthens the border; a press then mixes the fill halfway toward the
    // selected colour.
    if (m_hovered || hasFocus())
        border = m_highlighted ? palette.accent : palette.borderStrong;
    if (isDown())
        fill = mixColors(fill, palette.selected, 0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The half-pixel inset keeps the 1-pixel border fully inside the widget and crisp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);

    const QColor iconColor = m_highlighted ? palette.accentText : palette.textSoft;
    int x = kOptionPadding;
    const qreal ratio = devicePixelRatioF();
    painter.drawPixmap(
        x, (height() - kOptionIcon) / 2, StudioIcons::pixmap(m_icon, iconColor, kOptionIcon, ratio));
    x += kOptionIcon + kOptionGap;

    const int markX = width() - kOptionPadding - kOptionMark;
    // Text gets the space between the icon and the mark, never below zero, and both lines are
    // elided to it.
    const int textWidth = std::max(0, markX - kOptionGap - x);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics valueMetrics(valueFont());
    const int textHeight = titleMetrics.height() + valueMetrics.height();
    // Title and value are stacked and centred as one block.
    const int top = (height() - textHeight) / 2;
    painter.setFont(titleFont());
    painter.setPen(m_highlighted ? palette.accentText : palette.muted);
    painter.drawText(QRect(x, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        TextFit::elided(titleFont(), m_title, textWidth));
    painter.setFont(valueFont());
    painter.setPen(palette.text);
    painter.drawText(QRect(x, top + titleMetrics.height(), textWidth, valueMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, TextFit::elided(valueFont(), m_value, textWidth));

    painter.drawPixmap(markX, (height() - kOptionMark) / 2,
        StudioIcons::pixmap(QStringLiteral("chevron-down"), palette.muted, kOptionMark, ratio));
}

// --- StageSegments ---

StageSegments::StageSegments(int index, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StageSegments::setIndex(int index)
{
    m_index = index;
    update();
}

void StageSegments::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal gap = 4;
    // Four gaps of 4 are shared out; e.g. width 200 gives (200 − 16) / 5 = 36.8 per segment.
    const qreal segment = (width() - gap * (kSegments - 1)) / kSegments;
    for (int i = 0; i < kSegments; ++i) {
        // E.g. index 2: segments 0 and 1 success, 2 accent, 3 and 4 border. An index of 5 or more
        // makes all success; a negative index leaves all neutral.
        const QColor color = i < m_index ? palette.success : i == m_index ? palette.accent : palette.border;
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(i * (segment + gap), 0, segment, height()), 2, 2);
    }
}

// --- ElidedLabel ---

ElidedLabel::ElidedLabel(const QString& text, const QString& role, QWidget* parent)
    : QLabel(text, parent)
{
    if (!role.isEmpty())
        setProperty("role", role);
    // Ignored width lets layouts narrow the label below its text, which paintEvent then elides;
    // the tooltip carries the text as given here.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(text);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // The narrowest it asks for is one ellipsis wide.
    return QSize(TextFit::width(font(), QStringLiteral("…")), QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    // Draws the text itself, elided to the contents width, instead of QLabel's own painting,
    // always left-aligned and vertically centred.
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, TextFit::elided(font(), text(), area.width()));
}

} // namespace Velmora
