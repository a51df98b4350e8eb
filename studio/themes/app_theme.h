#pragma once

#include "themes/studio_palette.h"

#include <QFont>
#include <QPalette>
#include <QString>

namespace Velmora {

/// Turns a StudioPalette into what Qt draws with: one application style sheet (every shared
/// look is selected by a dynamic property: `role` on labels and frames, `kind` on buttons), a
/// QPalette for the window, and the studio's font. `current*` use the palette in use.
///
/// Roles: labels "title", "heading", "strong", "soft", "muted", "faint", "accent", "error",
/// "success", "section", "mono"; frames "screen", "panel", "chrome", "card", "divider".
/// Button kinds: (none) outlined, "filled", "text", "danger", "dangerFilled", "icon", "window",
/// "windowClose", "titleMenu".
class AppTheme {
public:
    static QString styleSheet(const StudioPalette& palette);
    static QPalette qpalette(const StudioPalette& palette);
    /// The user interface font: a clean sans-serif at 13 px.
    static QFont font();
    /// The fixed-width font, for code, tags and terminal output.
    static QFont monospaceFont(int pixelSize = 12);

    static QString currentStyleSheet() { return styleSheet(StudioPalette::current()); }
    static QPalette currentPalette() { return qpalette(StudioPalette::current()); }
    /// Replaces every "$name" in `css` with the named colour of `palette` ("#RRGGBB").
    static QString substituteColors(QString css, const StudioPalette& palette);
};

} // namespace Velmora
