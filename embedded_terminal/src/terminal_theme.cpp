/*
 * Builds the studio terminal theme from two fixed colour sets chosen by brightness. The caller's
 * foreground and warning colours replace the defaults when they are valid. The file also builds
 * the monospaced font of a text style.
 */
#include "terminal_theme.h"

namespace Velmora {

namespace {

// The values are 0xAARRGGBB, and fromRgba keeps the alpha byte.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

} // namespace

TerminalTheme tolTerminalTheme(TerminalBrightness brightness, QColor foreground, QColor warning)
{
    const bool dark = brightness == TerminalBrightness::Dark;
    TerminalTheme theme;
    theme.cursor = dark ? argb(0xFF2DD4BF) : argb(0xFF14B8A6);
    // An alpha of 26 out of 255, about 10%, gives a faint overlay: white on dark, black on light.
    theme.selection = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26);
    theme.foreground
        = foreground.isValid() ? foreground : (dark ? QColor(0xE6, 0xED, 0xF7) : QColor(0x0F, 0x17, 0x2A));
    theme.background = dark ? argb(0xFF131626) : argb(0xFFF1F2F7);
    theme.searchHitBackground
        = warning.isValid() ? warning : (dark ? QColor(0xFB, 0xBF, 0x24) : QColor(0xB4, 0x53, 0x09));
    // The current search hit uses the cursor colour so it stands out from the other hits.
    theme.searchHitBackgroundCurrent = theme.cursor;
    theme.searchHitForeground = dark ? QColor(Qt::black) : QColor(Qt::white);

    static constexpr std::array<QRgb, 16> light = {
        0xFF2E3440,
        0xFFC0392B,
        0xFF3D7A28,
        0xFF9A6A00,
        0xFF1D6FB8,
        0xFF8E44AD,
        0xFF00808B,
        0xFF4A4F5A,
        0xFF6B7280,
        0xFFE04B3A,
        0xFF4C9A32,
        0xFFB88300,
        0xFF2B86D9,
        0xFFA55BC4,
        0xFF0E9AA7,
        0xFF1F2430,
    };
    static constexpr std::array<QRgb, 16> darkColors = {
        0xFF3A3F4B,
        0xFFE06C75,
        0xFF98C379,
        0xFFD19A66,
        0xFF61AFEF,
        0xFFC678DD,
        0xFF56B6C2,
        0xFFABB2BF,
        0xFF5C6370,
        0xFFFF7B86,
        0xFFB5E890,
        0xFFEFC07C,
        0xFF7FC6FF,
        0xFFDE95F0,
        0xFF6FD3DF,
        0xFFFFFFFF,
    };
    // Both tables hold sixteen entries in the ANSI order that theme.ansi expects.
    const auto& table = dark ? darkColors : light;
    for (size_t i = 0; i < table.size(); ++i)
        theme.ansi[i] = argb(table[i]);
    return theme;
}

QFont TerminalTextStyle::font() const
{
    QFont font;
    // The style's own family comes first, and the fallbacks follow in their listed order.
    QStringList families { fontFamily };
    families.append(fontFamilyFallback);
    font.setFamilies(families);
    // The pixel size is rounded and kept at least 1, so 12.6 gives 13 and 0.3 gives 1.
    font.setPixelSize(qMax(1, qRound(fontSize)));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setKerning(false);
    return font;
}

} // namespace Velmora
