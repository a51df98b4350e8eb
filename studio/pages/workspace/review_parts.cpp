/*
 * Builds the small pieces the review's panes share: a font helper, a label tinted by a palette
 * colour name, and IconMark, an icon widget. Both the label and IconMark listen to
 * PaletteNotifier, so they follow a change of appearance without their owner doing anything.
 */
#include "pages/workspace/review_parts.h"

#include "themes/app_theme.h"
#include "themes/studio_icons.h"

#include <QPainter>

namespace Velmora {

namespace ReviewParts {

QFont uiFont(int pixelSize, QFont::Weight weight)
{
    QFont font = AppTheme::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel* tintedLabel(const QString& text, const QString& colorName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The colour is named in the style sheet as "$" plus the name, and the sheet is built from the
    // palette of the moment.
    const auto tint = [label, colorName] {
        label->setStyleSheet(AppTheme::substituteColors(
            QStringLiteral("QLabel { color: $%1; }").arg(colorName), StudioPalette::current()));
    };
    tint();
    // Runs again on each palette change. With the label as context, the connection ends when the
    // label is destroyed.
    QObject::connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, label, tint);
    return label;
}

} // namespace ReviewParts

IconMark::IconMark(const QString& icon, ColorRef color, int size, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(std::move(color))
    , m_size(size)
{
    setFixedSize(size, size);
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, qOverload<>(&QWidget::update));
}

void IconMark::setIcon(const QString& icon, ColorRef color)
{
    m_icon = icon;
    m_color = std::move(color);
    update();
}

void IconMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The colour is resolved at each paint rather than stored, so a plain update on a palette
    // change is enough to pick up the new one.
    painter.drawPixmap(0, 0,
        StudioIcons::pixmap(
            m_icon, m_color.resolve(StudioPalette::current().textSoft), m_size, devicePixelRatioF()));
}

} // namespace Velmora
