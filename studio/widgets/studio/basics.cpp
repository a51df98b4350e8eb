/*
 * Factory helpers and small painted widgets for the studio screens. The factories set the `role`
 * and `kind` properties that style sheet selectors key on. StudioCard, SectionLabel, PanelBar and
 * the divider read StudioPalette::current() on every paint, so their next repaint follows a
 * palette change. StudioCard turns press, release, hover and leave events into tap behaviour only
 * when a tap handler is set.
 */
#include "widgets/studio/basics.h"

#include "themes/studio_icons.h"
#include "widgets/studio/text_fit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace Velmora {

void setStyleProperty(QWidget* widget, const char* name, const QString& value)
{
    widget->setProperty(name, value);
    // A style sheet is not re-evaluated when a dynamic property changes; unpolishing and then
    // polishing makes selectors on the new value apply.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QLabel* makeLabel(const QString& text, const QString& role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    if (!role.isEmpty())
        label->setProperty("role", role);
    return label;
}

QLabel* makeWrappedLabel(const QString& text, const QString& role, QWidget* parent)
{
    QLabel* label = makeLabel(text, role, parent);
    label->setWordWrap(true);
    return label;
}

QPushButton* makeButton(const QString& text, const QString& kind, const QString& icon, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    if (!kind.isEmpty())
        button->setProperty("kind", kind);
    if (!icon.isEmpty()) {
        // Filled kinds draw the icon in the onAccent colour so it reads on the accent fill; every
        // other kind uses the text colour.
        const bool onAccent = kind == QLatin1String("filled") || kind == QLatin1String("dangerFilled");
        button->setIcon(onAccent ? StudioIcons::icon(icon, QStringLiteral("onAccent"))
                                 : StudioIcons::icon(icon, QStringLiteral("text")));
        button->setIconSize(QSize(16, 16));
    }
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton* makeIconButton(const QString& icon, const QString& tooltip, int size, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(StudioIcons::icon(icon));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFixedSize(size, size);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

namespace {

class DividerLine : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Drawn as a solid fill in the palette's divider colour instead of QFrame's own frame
        // line.
        painter.fillRect(rect(), StudioPalette::current().divider);
    }
};

} // namespace

QFrame* makeDivider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new DividerLine(parent);
    // One pixel thick across the orientation; the length follows the layout.
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

QScrollArea* makeVerticalScroll(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    // Resizable content is stretched to the viewport width, and with the horizontal bar off the
    // area only scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// --- StudioCard ---

StudioCard::StudioCard(QWidget* parent)
    : QFrame(parent)
{
    setPadding(16);
    setAttribute(Qt::WA_Hover);
}

void StudioCard::setColor(ColorRef color)
{
    m_color = std::move(color);
    update();
}

void StudioCard::setBorderColor(ColorRef color)
{
    m_border = std::move(color);
    update();
}

void StudioCard::setRadius(int radius)
{
    m_radius = radius;
    update();
}

void StudioCard::setPadding(int padding)
{
    setContentsMargins(padding, padding, padding, padding);
}

void StudioCard::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void StudioCard::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color.resolve(palette.surface);
    QColor border = m_border.resolve(palette.border);
    // Hover and press feedback appear only on tappable cards; a press mixes the fill halfway with
    // the selection colour.
    if (m_onTap && m_hovered)
        border = palette.borderStrong;
    if (m_onTap && m_pressed)
        fill = mixColors(fill, palette.selected, 0.5);
    // Inset by half a pixel so the one-pixel pen falls on pixel centres and the whole outline
    // stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, m_radius, m_radius);
}

void StudioCard::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, and any press on a card without a handler, fall through to QFrame.
    if (m_onTap && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void StudioCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_onTap && m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        update();
        // A release outside the card cancels the tap: the press state is cleared, but neither
        // tapped nor the handler runs.
        if (rect().contains(event->position().toPoint())) {
            Q_EMIT tapped();
            m_onTap();
        }
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void StudioCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void StudioCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    // Leaving also drops the press, so a release after the pointer has left does not count as a
    // tap.
    m_pressed = false;
    update();
    QFrame::leaveEvent(event);
}

// --- SectionLabel ---

SectionLabel::SectionLabel(const QString& text, ColorRef color, QWidget* parent)
    : QWidget(parent)
    , m_text(text.toUpper())
    , m_color(std::move(color))
{
    // Drawn in capitals; read out as written.
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont SectionLabel::labelFont() const
{
    // Built from the widget's own font, so the family follows the style, with 11-pixel demibold
    // letters spaced 0.7 px apart.
    QFont small = font();
    small.setPixelSize(11);
    small.setWeight(QFont::DemiBold);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return small;
}

QSize SectionLabel::sizeHint() const
{
    // The height is two pixels more than the font's line height; the width is the whole
    // capitalised text as TextFit measures it.
    return QSize(TextFit::width(labelFont(), m_text), QFontMetrics(labelFont()).height() + 2);
}

void SectionLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(labelFont());
    painter.setPen(m_color.resolve(StudioPalette::current().muted));
    // When the widget is narrower than its hint, the text is cut by TextFit::elided to fit
    // width().
    const QString shown = TextFit::elided(labelFont(), m_text, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// --- PanelBar ---

PanelBar::PanelBar(QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    setFixedHeight(kHeight);
    // The 1-pixel bottom margin keeps widgets off the border line that paintEvent draws on the
    // last row.
    m_row->setContentsMargins(16, 0, 16, 1);
    m_row->setSpacing(10);
}

void PanelBar::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.fillRect(rect(), palette.chrome);
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette.border);
}

} // namespace Velmora
