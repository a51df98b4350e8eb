/*
 * Draws an ErDiagram. The dotted background is drawn in view pixels from an origin and a scale;
 * the cards and links are drawn in drawing pixels on a painter the caller has already transformed.
 * paint gives every card an emphasis from the hovered card and its neighbours. It then draws the
 * culled quiet links, the hovered card's links on top, and finally the cards, so cards cover the
 * link ends. Below namesOnlyBelow a card is a plain rectangle holding only its name; otherwise it
 * gets a header band, a row count or the accounts icon, and its rows. The painter keeps a
 * reference to the diagram, which must outlive it.
 */
#include "pages/workspace/er_diagram_painter.h"

#include "themes/app_theme.h"
#include "themes/studio_icons.h"
#include "themes/studio_palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Velmora {

namespace {

constexpr qreal cardRadius = 10;
constexpr qreal padding = 14;
constexpr qreal iconSize = 18;

// normal while nothing is hovered; once a card is hovered, every card outside it and its
// neighbours is dimmed.
enum Emphasis { normal, dimmed, highlighted };

} // namespace

ErDiagramPainter::ErDiagramPainter(const ErDiagram& diagram)
    : m_diagram(diagram)
    , m_font(AppTheme::font())
    , m_monoFont(AppTheme::monospaceFont(12))
{
    m_font.setPixelSize(13);
    m_boldFont = m_font;
    m_boldFont.setPixelSize(14);
    m_boldFont.setWeight(QFont::DemiBold);
}

QRectF ErDiagramPainter::accountsIconRect(const ErCard& card)
{
    const QRectF header = card.headerRect();
    // An 18-pixel square at the right of the header, 14 pixels in from the edge and centred
    // vertically.
    return { header.right() - padding - iconSize, header.center().y() - iconSize / 2, iconSize, iconSize };
}

QRectF ErDiagramPainter::linkBounds(const ErLink& link)
{
    // Expects at least one point, since the first point seeds the bounds.
    qreal left = link.points.first().x(), right = left, top = link.points.first().y(), bottom = top;
    for (const QPointF& p : link.points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // Padded by the end dot's radius plus the link width, so the dot and the stroke lie inside the
    // bounds.
    const qreal pad = ErDiagram::endDotRadius + linkWidth;
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-pad, -pad, pad, pad);
}

void ErDiagramPainter::paintBackground(QPainter& painter, const QRectF& viewRect, const QPointF& origin,
    qreal scale, const StudioPalette& palette)
{
    painter.fillRect(viewRect, palette.bg);
    // Every 22 drawing pixels, doubled until the dots stand at least 9 view pixels apart.
    qreal step = dotSpacing;
    // At scale 0.2: 22 × 0.2 = 4.4 is too close, 44 gives 8.8, and 88 gives 17.6, so the dots
    // stand every 88 drawing pixels.
    while (step * scale < 9)
        step *= 2;
    const qreal first = dotSpacing / 2;
    // The first grid position, at 11 plus a multiple of the step, at or right of the view's left
    // edge, converted into drawing pixels.
    const qreal fromX = std::ceil(((viewRect.left() - origin.x()) / scale - first) / step) * step + first;
    const qreal fromY = std::ceil(((viewRect.top() - origin.y()) / scale - first) / step) * step + first;
    // Two-pixel squares without antialiasing: thousands of round dots would cost a frame.
    QList<QRectF> dots;
    for (qreal y = fromY; y * scale + origin.y() <= viewRect.bottom(); y += step)
        for (qreal x = fromX; x * scale + origin.x() <= viewRect.right(); x += step)
            dots.append(
                QRectF(std::round(x * scale + origin.x()) - 1, std::round(y * scale + origin.y()) - 1, 2, 2));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.grid);
    painter.drawRects(dots.constData(), int(dots.size()));
    painter.restore();
}

void ErDiagramPainter::paint(
    QPainter& painter, const QRectF& visible, qreal scale, int hovered, const StudioPalette& palette) const
{
    const QList<ErCard>& cards = m_diagram.cards();
    const QList<ErLink>& links = m_diagram.links();
    // Assumes hovered is −1 or a valid card index.
    QList<int> emphasis(cards.size(), hovered >= 0 ? dimmed : normal);
    if (hovered >= 0) {
        emphasis[hovered] = highlighted;
        for (int card : m_diagram.neighboursOf(hovered))
            emphasis[card] = highlighted;
    }
    // Far out everything is rectangles and orthogonal lines: drawn crisp without antialiasing,
    // which also keeps a frame of hundreds of cards cheap.
    const bool namesOnly = scale < namesOnlyBelow;
    painter.setRenderHint(QPainter::Antialiasing, !namesOnly);

    // Links under the cards, the hovered card's last so they show over the others.
    const QColor linkColor = palette.relation;
    // Far out, links keep a view pixel or more of width so they stay visible.
    const auto linkPen = [scale](const QColor& color, qreal widen) {
        // From 0.6 up, the pen width is in drawing pixels and scales with the painter.
        if (scale >= 0.6)
            return QPen(color, linkWidth * widen, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        // Below 0.6 the pen is cosmetic and at least one view pixel wide, rounded to whole pixels.
        // At scale 0.3, 2 × 0.3 = 0.6 becomes 1 pixel.
        QPen pen(color, std::round(std::max(1.0, linkWidth * scale) * widen), Qt::SolidLine, Qt::FlatCap,
            Qt::MiterJoin);
        pen.setCosmetic(true);
        return pen;
    };
    // With a card hovered, the other links fade to 0.22 opacity so the hovered card's links stand
    // out.
    const QColor quiet = withAlpha(linkColor, hovered >= 0 ? 0.22 : 0.75);
    // Far out the end dots are a few view pixels: squares draw as fast as points.
    const auto endDot = [&](const QPointF& at, const QColor& color, qreal grow) {
        if (scale >= 0.6) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(at, ErDiagram::endDotRadius + grow, ErDiagram::endDotRadius + grow);
            return;
        }
        // A cosmetic square point at least 3 view pixels across, sized from the dot's diameter at
        // this scale.
        QPen pen(color, std::round(std::max(3.0, 2 * (ErDiagram::endDotRadius + grow) * scale)),
            Qt::SolidLine, Qt::SquareCap);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPoint(at);
    };
    QList<int> onTop;
    for (int i = 0; i < links.size(); ++i) {
        const ErLink& link = links[i];
        // The hovered card's links are set aside without the visibility test and are drawn after
        // all the others.
        if (hovered >= 0 && (link.from == hovered || link.to == hovered)) {
            onTop.append(i);
            continue;
        }
        if (!linkBounds(link).intersects(visible))
            continue;
        painter.setPen(linkPen(quiet, 1));
        painter.drawPolyline(link.points.constData(), int(link.points.size()));
        // Only the link's last point gets a dot.
        endDot(link.points.last(), quiet, 0);
    }
    for (int i : std::as_const(onTop)) {
        const ErLink& link = links[i];
        painter.setPen(linkPen(palette.accentText, 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(link.points.constData(), int(link.points.size()));
        endDot(link.points.last(), palette.accentText, 0.5);
    }

    // Cards are drawn in list order after every link, so they cover the links' ends.
    for (int i = 0; i < cards.size(); ++i)
        if (cards[i].rect.intersects(visible))
            paintCard(painter, cards[i], namesOnly, scale, emphasis[i], palette);
}

void ErDiagramPainter::paintCard(QPainter& painter, const ErCard& card, bool namesOnly, qreal scale,
    int emphasis, const StudioPalette& palette) const
{
    const QRectF rect = card.rect;
    const QColor border = emphasis == highlighted ? palette.accent : palette.borderStrong;
    // A highlighted card gets a 2-pixel accent border.
    painter.setPen(QPen(border, emphasis == highlighted ? 2 : 1));
    painter.setBrush(palette.surface);
    if (namesOnly) // the corners' rounding is under a pixel there
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    else
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);

    const QColor textColor = emphasis == dimmed ? palette.textSoft : palette.text;
    if (namesOnly) {
        // Far out, the name alone in view pixels (13 down to 9 for a long one, then elided), so
        // the few sizes stay in the glyph cache.
        const QRectF space = painter.transform().mapRect(rect.adjusted(padding / 2, 0, -padding / 2, 0));
        // Too narrow to hold any name, so only the box is drawn.
        if (space.width() < 12)
            return;
        QFont font = m_boldFont;
        int size = 13;
        font.setPixelSize(size);
        // Steps the bold font down from 13 to 9 pixels while the name is too wide; a name still
        // too wide at 9 pixels is elided.
        while (size > 9 && QFontMetricsF(font).horizontalAdvance(card.table) > space.width())
            font.setPixelSize(--size);
        painter.save();
        // Drawn without the drawing's scale, so the text keeps its pixel size whatever the zoom.
        painter.resetTransform();
        painter.setFont(font);
        painter.setPen(textColor);
        painter.drawText(space, Qt::AlignCenter,
            QFontMetricsF(font).elidedText(card.table, Qt::ElideRight, space.width()));
        painter.restore();
        return;
    }

    // The header: a raised band with the name, and the count or the person-lock icon.
    const QRectF band = card.headerRect().adjusted(1, 1, -1, 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.raised);
    painter.drawRoundedRect(band, cardRadius - 1, cardRadius - 1);
    // Refills the lower half of the rounded band square, so only the top corners stay rounded.
    painter.fillRect(band.adjusted(0, band.height() / 2, 0, 0), palette.raised);

    const QRectF headerText = card.headerRect().adjusted(padding, 0, -padding, 0);
    qreal nameRoom = headerText.width();
    if (card.accounts) {
        const QRectF icon = accountsIconRect(card);
        // Sizes the pixmaps in device pixels at the current zoom, so the icon stays sharp. At
        // scale 2 on a ratio-1 screen the user icon is 36 pixels and the lock 21.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() * scale : scale;
        const int px = std::max(1, int(std::ceil(iconSize * ratio)));
        const QPixmap user = StudioIcons::pixmap(QStringLiteral("user"), palette.warning, px);
        const QPixmap lock
            = StudioIcons::pixmap(QStringLiteral("lock"), palette.warning, std::max(1, px * 3 / 5));
        painter.drawPixmap(icon.adjusted(0, 0, -4, -4), user, user.rect());
        const QRectF lockRect(icon.right() - 10, icon.bottom() - 10, 11, 11);
        painter.setBrush(palette.raised);
        // A disc in the band's colour behind the lock, which sits over the user icon's
        // bottom-right corner, keeps the two shapes apart.
        painter.drawEllipse(lockRect.adjusted(-1.5, -1.5, 1.5, 1.5));
        painter.drawPixmap(lockRect, lock, lock.rect());
        // The name gives up the icon's width plus an 8-pixel gap, just as it gives up the count's
        // width in the other branch.
        nameRoom -= iconSize + 8;
    } else {
        painter.setFont(m_font);
        painter.setPen(palette.muted);
        painter.drawText(headerText, Qt::AlignRight | Qt::AlignVCenter, card.count());
        nameRoom -= QFontMetricsF(m_font).horizontalAdvance(card.count()) + 8;
    }
    painter.setFont(m_boldFont);
    painter.setPen(textColor);
    painter.drawText(headerText, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(m_boldFont).elidedText(card.table, Qt::ElideRight, nameRoom));

    const QFontMetricsF metrics(m_font), mono(m_monoFont);
    painter.setPen(QPen(palette.divider, 1));
    painter.drawLine(QPointF(rect.left() + 1, rect.top() + ErCard::headerHeight),
        QPointF(rect.right() - 1, rect.top() + ErCard::headerHeight));
    for (int r = 0; r < card.rows.size(); ++r) {
        const ErRow& row = card.rows[r];
        const QRectF line = card.rowRect(r).adjusted(padding, 0, -padding, 0);
        // Rows outside the clip are skipped, but only while clipping is on.
        if (!line.intersects(painter.clipBoundingRect()) && painter.hasClipping())
            continue;
        // The detail takes at most 55 % of the row. In a 200-pixel row a 150-pixel detail is
        // capped at 110, and the name is elided to 200 − 110 − 10 = 80 pixels.
        const qreal detailWidth = std::min(mono.horizontalAdvance(row.detail), line.width() * 0.55);
        painter.setFont(m_monoFont);
        // A detail starting with an arrow is tinted in the relation colour.
        painter.setPen(row.detail.startsWith(u'→') ? withAlpha(palette.relation, 0.85) : palette.muted);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
            mono.elidedText(row.detail, Qt::ElideRight, detailWidth));
        painter.setFont(m_font);
        painter.setPen(row.role == ErRow::Role::primaryKey ? palette.warning
                : row.role == ErRow::Role::foreignKey      ? palette.relation
                                                           : palette.textSoft);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(row.name, Qt::ElideRight, line.width() - detailWidth - 10));
    }
}

} // namespace Velmora
