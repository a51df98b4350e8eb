#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <array>

namespace Velmora {

enum class TerminalBrightness { Light, Dark };

/// The colours a terminal view paints with. `ansi` holds the sixteen ANSI colours in their
/// usual order: black, red, green, yellow, blue, magenta, cyan, white, then the bright ones.
struct TerminalTheme {
    QColor cursor;
    QColor selection;
    QColor foreground;
    QColor background;
    QColor searchHitBackground;
    QColor searchHitBackgroundCurrent;
    QColor searchHitForeground;
    std::array<QColor, 16> ansi;

    bool operator==(const TerminalTheme&) const = default;
};

/// The studio's terminal theme. `foreground` is the palette's primary text colour and `warning`
/// its amber warning colour; invalid colours take the studio palette's values.
TerminalTheme tolTerminalTheme(TerminalBrightness brightness, QColor foreground = {}, QColor warning = {});

/// The monospaced text of a terminal: size in pixels, line height as a multiple of the size.
struct TerminalTextStyle {
    qreal fontSize = 13;
    qreal height = 1.2;
    QString fontFamily = QStringLiteral("monospace");
    QStringList fontFamilyFallback
        = { QStringLiteral("Consolas"), QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono") };

    QFont font() const;
    bool operator==(const TerminalTextStyle&) const = default;
};

} // namespace Velmora
