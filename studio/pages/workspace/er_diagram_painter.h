#pragma once

#include "services/er_diagram/er_diagram.h"

#include <QFont>
#include <QRectF>

class QPainter;

namespace Velmora {

struct StudioPalette;

/// Draws an ErDiagram: the dotted background, the cards and the links. Kept apart from the
/// viewer so the drawing can be rendered anywhere (a pixmap, a benchmark).
class ErDiagramPainter {
public:
    /// Below this scale the cards show only their names.
    static constexpr qreal namesOnlyBelow = 0.4;
    static constexpr qreal dotSpacing = 22;
    static constexpr qreal linkWidth = 2;

    explicit ErDiagramPainter(const ErDiagram& diagram);

    /// The dotted background over `viewRect` (view pixels) for a drawing shown at `scale` with
    /// its origin at `origin`. The dots stand every 22 drawing pixels from 11, thinned out when
    /// zoomed far out.
    static void paintBackground(QPainter& painter, const QRectF& viewRect, const QPointF& origin, qreal scale,
        const StudioPalette& palette);

    /// The cards and links that meet `visible` (drawing pixels), with the painter already
    /// mapping drawing pixels to the device at `scale`. `hovered` (or -1) highlights that card's
    /// links and neighbours.
    void paint(QPainter& painter, const QRectF& visible, qreal scale, int hovered,
        const StudioPalette& palette) const;

    /// Where the accounts table's person-lock icon stands on its card.
    static QRectF accountsIconRect(const ErCard& card);
    /// The part of the drawing a link covers, its end dot included.
    static QRectF linkBounds(const ErLink& link);

private:
    void paintCard(QPainter& painter, const ErCard& card, bool namesOnly, qreal scale, int emphasis,
        const StudioPalette& palette) const;

    const ErDiagram& m_diagram;
    QFont m_font;
    QFont m_boldFont;
    QFont m_monoFont;
};

} // namespace Velmora
