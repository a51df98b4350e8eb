/*
 * Builds the dark and light palettes from the shared colour table and records which of them is
 * current. The table macro is expanded three times: to fill the fields, to look a colour up by
 * name and to list the names, which keeps all three in step with the table. select changes a
 * process-wide flag and signals PaletteNotifier, and current reads that flag. Each palette is
 * built once, on first use.
 */
#include "themes/studio_palette.h"

namespace Velmora {

namespace {

StudioPalette makePalette(bool dark)
{
    StudioPalette palette;
    palette.brightness = dark ? StudioPalette::Brightness::dark : StudioPalette::Brightness::light;
#define VELMORA_PALETTE_ASSIGN(name, darkValue, lightValue)                                                  \
    palette.name = QColor::fromRgb(dark ? darkValue : lightValue);
    VELMORA_STUDIO_COLOURS(VELMORA_PALETTE_ASSIGN)
#undef VELMORA_PALETTE_ASSIGN
    return palette;
}

bool& currentIsDark()
{
    // The dark palette is current until select is called.
    static bool dark = true;
    return dark;
}

} // namespace

QColor StudioPalette::color(QStringView name) const
{
// Compares the name against each field in table order and returns on the first match; no match
// falls through to an invalid colour.
#define VELMORA_PALETTE_LOOKUP(field, darkValue, lightValue)                                                 \
    if (name == QLatin1StringView(#field))                                                                   \
        return field;
    VELMORA_STUDIO_COLOURS(VELMORA_PALETTE_LOOKUP)
#undef VELMORA_PALETTE_LOOKUP
    return {};
}

QStringList StudioPalette::colorNames()
{
    QStringList names;
#define VELMORA_PALETTE_NAME(field, darkValue, lightValue) names.append(QStringLiteral(#field));
    VELMORA_STUDIO_COLOURS(VELMORA_PALETTE_NAME)
#undef VELMORA_PALETTE_NAME
    return names;
}

QList<QColor> StudioPalette::brandColors() const
{
    return { mixColors(accent, Qt::black, 0.22), accent, mixColors(accent, QColor(0x7C, 0x3A, 0xED), 0.35) };
}

QGradientStops StudioPalette::brandStops() const
{
    const QList<QColor> colors = brandColors();
    return { { 0.0, colors[0] }, { 0.5, colors[1] }, { 1.0, colors[2] } };
}

const StudioPalette& StudioPalette::dark()
{
    static const StudioPalette palette = makePalette(true);
    return palette;
}

const StudioPalette& StudioPalette::light()
{
    static const StudioPalette palette = makePalette(false);
    return palette;
}

const StudioPalette& StudioPalette::current()
{
    return currentIsDark() ? dark() : light();
}

void StudioPalette::select(bool dark)
{
    // Selecting the palette already in use emits nothing.
    if (currentIsDark() == dark)
        return;
    currentIsDark() = dark;
    Q_EMIT PaletteNotifier::instance().changed();
}

// A fixed colour takes precedence over a role. An empty or unknown role gives the fallback.
QColor ColorRef::resolve(const QColor& fallback) const
{
    if (m_fixed.isValid())
        return m_fixed;
    if (m_role.isEmpty())
        return fallback;
    const QColor color = StudioPalette::current().color(m_role);
    return color.isValid() ? color : fallback;
}

QColor mixColors(const QColor& a, const QColor& b, qreal amount)
{
    // This is a rounded linear blend on every channel, alpha included: 0 moving 22 % towards 255
    // gives qRound(56.1) = 56.
    const auto channel = [amount](int from, int to) { return qRound(from + (to - from) * amount); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
        channel(a.alpha(), b.alpha()));
}

QColor withAlpha(const QColor& color, qreal opacity)
{
    QColor result = color;
    result.setAlphaF(float(opacity));
    return result;
}

PaletteNotifier& PaletteNotifier::instance()
{
    static PaletteNotifier notifier;
    return notifier;
}

} // namespace Velmora
