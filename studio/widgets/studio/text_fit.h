#pragma once

#include <QFont>
#include <QString>

namespace Velmora::TextFit {

/// Sizing a box to one line of text. The studio's font is unhinted, so advances are fractional;
/// QFontMetrics rounds them to the nearest pixel, which can leave a box a fraction narrower than
/// the text it holds, and eliding to that box then cuts the last letters for nothing. Both
/// functions measure with the exact advances.

/// The whole pixels that hold `text` set in `font`: its advance, rounded up.
int width(const QFont& font, const QString& text);

/// `text` as it shows in `width` pixels: whole when it fits, else cut at the end with "…".
QString elided(const QFont& font, const QString& text, int width);

} // namespace Velmora::TextFit
