/*
 * Paints a chip from a text and a TagStyle. Each ColorRef is resolved with a palette colour as its
 * fallback, and the icon colour falls back to the text colour. sizeHint and paintEvent share the
 * same padding, icon and gap constants, so the hint matches the drawn layout. Both setters call
 * updateGeometry because the text and the style each change the hint.
 */
#include "widgets/studio/tag.h"

#include "themes/app_theme.h"
#include "themes/studio_icons.h"
#include "widgets/studio/text_fit.h"

#include <QPainter>

namespace Velmora {

namespace {
constexpr int kPadding = 10;
constexpr int kIconSize = 14;
constexpr int kGap = 6;
} // namespace

Tag::Tag(const QString& text, TagStyle style, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(std::move(style))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setToolTip(QString());
    setAccessibleName(text);
}

void Tag::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Tag::setTagStyle(TagStyle style)
{
    m_style = std::move(style);
    updateGeometry();
    update();
}

QFont Tag::tagFont() const
{
    if (m_style.monospace)
        return AppTheme::monospaceFont(12);
    QFont small = font();
    small.setPixelSize(12);
    small.setWeight(QFont::Medium);
    return small;
}

QSize Tag::sizeHint() const
{
    const int iconPart = m_style.icon.isEmpty() ? 0 : kIconSize + kGap;
    // Example: 10 px padding on each side, 14 + 6 for an icon and text 50 px wide give 90 px.
    return QSize(2 * kPadding + iconPart + TextFit::width(tagFont(), m_text), kHeight);
}

QSize Tag::minimumSizeHint() const
{
    const int iconPart = m_style.icon.isEmpty() ? 0 : kIconSize + kGap;
    // Only an ellipsis is counted, so a layout may shrink the chip well below its text; painting
    // then elides the text to fit.
    return QSize(2 * kPadding + iconPart + TextFit::width(tagFont(), QStringLiteral("…")), kHeight);
}

void Tag::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_style.border.resolve(palette.borderStrong), 1));
    painter.setBrush(m_style.fill.resolve(palette.raised));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const QColor textColor = m_style.text.resolve(palette.textSoft);
    int x = kPadding;
    if (!m_style.icon.isEmpty()) {
        const QColor iconColor = m_style.iconColor.resolve(textColor);
        painter.drawPixmap(x, (height() - kIconSize) / 2,
            StudioIcons::pixmap(m_style.icon, iconColor, kIconSize, devicePixelRatioF()));
        x += kIconSize + kGap;
    }
    painter.setFont(tagFont());
    painter.setPen(textColor);
    // The text gets whatever width is left after the left padding, the icon part and the right
    // padding.
    const QRect textRect(x, 0, width() - x - kPadding, height());
    painter.drawText(
        textRect, Qt::AlignLeft | Qt::AlignVCenter, TextFit::elided(tagFont(), m_text, textRect.width()));
}

} // namespace Velmora
