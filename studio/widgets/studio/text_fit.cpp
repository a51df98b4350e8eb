/*
 * Measures and elides single-line text with QFontMetricsF, keeping fractional advances so that
 * widths round up instead of to the nearest pixel.
 */
#include "widgets/studio/text_fit.h"

#include <QFontMetricsF>

#include <cmath>

namespace Velmora::TextFit {

int width(const QFont& font, const QString& text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QString elided(const QFont& font, const QString& text, int width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace Velmora::TextFit
