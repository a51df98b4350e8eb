#pragma once

#include <QColor>
#include <QGradientStops>
#include <QObject>
#include <QStringList>
#include <QStringView>

// The studio's named colours: name, dark value, light value.
#define VELMORA_STUDIO_COLOURS(X)                                                                            \
    X(chrome, 0x070B13, 0xEEF2F8)                                                                            \
    X(code, 0x080C14, 0xFBFCFE)                                                                              \
    X(bg, 0x0A0F18, 0xF6F8FC)                                                                                \
    X(panel, 0x0D141F, 0xF0F4F9)                                                                             \
    X(surface, 0x111A27, 0xFFFFFF)                                                                           \
    X(raised, 0x14202F, 0xF3F6FA)                                                                            \
    X(selected, 0x172538, 0xE0EAFA)                                                                          \
    X(border, 0x1C2A3C, 0xD6DFEB)                                                                            \
    X(divider, 0x1A2738, 0xDCE4EE)                                                                           \
    X(borderStrong, 0x2A3B52, 0xC2CEDD)                                                                      \
    X(text, 0xE6EDF7, 0x0F172A)                                                                              \
    X(textSoft, 0xBFCBDB, 0x2E3B52)                                                                          \
    X(muted, 0x8696AC, 0x56657C)                                                                             \
    X(faint, 0x4F5E73, 0x94A3B8)                                                                             \
    X(accent, 0x2563EB, 0x2563EB)                                                                            \
    X(onAccent, 0xFFFFFF, 0xFFFFFF)                                                                          \
    X(accentText, 0x60A5FA, 0x1D4ED8)                                                                        \
    X(accentBright, 0x93C5FD, 0x1E40AF)                                                                      \
    X(accentSoft, 0x0F1D38, 0xDCE8FE)                                                                        \
    X(accentPanel, 0x0C1830, 0xEBF2FF)                                                                       \
    X(accentBorder, 0x1E3A7A, 0xA3C2FA)                                                                      \
    X(success, 0x4ADE80, 0x16A34A)                                                                           \
    X(successText, 0x86EFAC, 0x15803D)                                                                       \
    X(successSoft, 0x10261A, 0xDCFCE7)                                                                       \
    X(warning, 0xFBBF24, 0xB45309)                                                                           \
    X(error, 0xF87171, 0xDC2626)                                                                             \
    X(errorSoft, 0x2A1416, 0xFEE7E7)                                                                         \
    X(relation, 0x7DD3FC, 0x0369A1)                                                                          \
    X(diffAdd, 0x0F2A1E, 0xE3F5E9)                                                                           \
    X(diffAddText, 0xC9F2DD, 0x14532D)                                                                       \
    X(diffAddGutter, 0x3E8A6A, 0x4D9F6E)                                                                     \
    X(diffDel, 0x2E1519, 0xFCEBEB)                                                                           \
    X(diffDelText, 0xF2C4C4, 0x7F1D1D)                                                                       \
    X(diffDelGutter, 0x9A4A52, 0xC0616A)                                                                     \
    X(bubble, 0x1A2B45, 0xDDE8FB)                                                                            \
    X(link, 0x3E5475, 0xA9B9D0)                                                                              \
    X(grid, 0x1C2A3C, 0xDCE4EE)

namespace Velmora {

/// One of the studio's two colour sets. Every colour on screen comes from the current palette,
/// by field (`StudioPalette::current().accent`) or by name (`color("accent")`, for style
/// properties). ThemeController selects the current one; PaletteNotifier says when it changed.
struct StudioPalette {
    enum class Brightness { dark, light };

    Brightness brightness = Brightness::dark;
#define VELMORA_PALETTE_FIELD(name, dark, light) QColor name;
    VELMORA_STUDIO_COLOURS(VELMORA_PALETTE_FIELD)
#undef VELMORA_PALETTE_FIELD

    bool isDark() const
    {
        return brightness == Brightness::dark;
    }

    /// The colour of that name; an invalid colour for an unknown name.
    QColor color(QStringView name) const;
    /// The names of the 37 colours, in the table's order.
    static QStringList colorNames();

    /// The brand gradient's three colours: the accent mixed 22 % towards black, the accent, and
    /// the accent mixed 35 % towards violet (#7C3AED).
    QList<QColor> brandColors() const;
    /// The same as evenly spaced stops, for a QLinearGradient.
    QGradientStops brandStops() const;

    static const StudioPalette& dark();
    static const StudioPalette& light();

    /// The palette in use.
    static const StudioPalette& current();
    /// Selects the dark or the light palette and tells PaletteNotifier when that changes.
    static void select(bool dark);
};

/// A colour given either by the palette's name for it (which follows a change of appearance) or
/// as a fixed value. Converts from "accent", QStringLiteral("muted") or a QColor.
class ColorRef {
public:
    ColorRef() = default;
    ColorRef(const char* role)
        : m_role(QString::fromLatin1(role))
    { }
    ColorRef(QString role)
        : m_role(std::move(role))
    { }
    ColorRef(const QColor& color)
        : m_fixed(color)
    { }
    ColorRef(Qt::GlobalColor color)
        : m_fixed(color)
    { }

    bool isSet() const { return m_fixed.isValid() || !m_role.isEmpty(); }
    /// The colour in the current palette; `fallback` when unset.
    QColor resolve(const QColor& fallback = {}) const;

private:
    QString m_role;
    QColor m_fixed;
};

/// `a` mixed `amount` (0 to 1) of the way towards `b`, channel by channel.
QColor mixColors(const QColor& a, const QColor& b, qreal amount);
/// The colour with the given opacity (0 to 1).
QColor withAlpha(const QColor& color, qreal opacity);

/// Says when the current palette changes, so that widgets that cache colours can redraw.
class PaletteNotifier : public QObject {
    Q_OBJECT
public:
    static PaletteNotifier& instance();

Q_SIGNALS:
    void changed();
};

} // namespace Velmora
