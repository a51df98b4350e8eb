/*
 * Shows an ErDiagram that can be panned and zoomed, mapping drawing pixels to view pixels through
 * m_origin and m_scale with toDrawing and toView. fit centres the whole diagram. The wheel zooms
 * about the cursor, a left drag pans, and hovering a card highlights it, repainting only the
 * affected area when it can. Once the user zooms or pans, m_userMoved stops a resize from
 * refitting, until the Fit button clears it again.
 */
#include "pages/workspace/er_diagram_view.h"

#include "pages/workspace/er_diagram_painter.h"
#include "themes/studio_palette.h"
#include "widgets/studio/basics.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace Velmora {

namespace {

constexpr int fitMargin = 24;
constexpr int buttonInset = 12;

} // namespace

ErDiagramView::ErDiagramView(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(200, 160);
    m_fitButton = makeButton(QStringLiteral("Fit"), {}, QStringLiteral("fullscreen"), this);
    m_fitButton->setObjectName(QStringLiteral("erDiagramFit"));
    m_fitButton->setCursor(Qt::PointingHandCursor);
    connect(m_fitButton, &QPushButton::clicked, this, [this] {
        m_userMoved = false;
        fit();
    });
    // Colours are read from the palette while painting, so a repaint is all a palette change
    // needs.
    connect(&PaletteNotifier::instance(), &PaletteNotifier::changed, this, qOverload<>(&QWidget::update));
    placeFitButton();
}

void ErDiagramView::setTables(const QList<TableInfo>& tables, const QString& accountsTable)
{
    m_diagram = ErDiagram(tables, accountsTable);
    m_hovered = -1;
    m_userMoved = false;
    fit();
}

void ErDiagramView::fit()
{
    const QSizeF size = m_diagram.size();
    // Leaves 24 pixels on every side, and at least one pixel of room even in a tiny widget.
    const QSizeF room(std::max(1, width() - 2 * fitMargin), std::max(1, height() - 2 * fitMargin));
    if (size.isEmpty())
        m_scale = 1;
    else
        m_scale = std::clamp(std::min({ room.width() / size.width(), room.height() / size.height(), 1.0 }),
            minScale, maxScale);
    // Centres the scaled diagram; an empty diagram puts the origin at the widget's centre.
    m_origin = QPointF((width() - size.width() * m_scale) / 2, (height() - size.height() * m_scale) / 2);
    update();
}

bool ErDiagramView::namesOnly() const
{
    return m_scale < ErDiagramPainter::namesOnlyBelow;
}

void ErDiagramView::zoomAt(const QPointF& viewPoint, qreal factor)
{
    const qreal scale = std::clamp(m_scale * factor, minScale, maxScale);
    // Nothing moves at a zoom limit.
    if (scale == m_scale)
        return;
    // Taken at the old scale, so the new origin keeps this drawing point under the cursor.
    const QPointF anchor = toDrawing(viewPoint);
    m_scale = scale;
    m_origin = viewPoint - anchor * m_scale;
    m_userMoved = true;
    update();
}

void ErDiagramView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const StudioPalette& palette = StudioPalette::current();
    const QRectF exposed = event->rect();
    painter.setClipRect(event->rect());
    // The background is drawn in view pixels, before the painter is moved to drawing coordinates.
    ErDiagramPainter::paintBackground(painter, exposed, m_origin, m_scale, palette);
    painter.translate(m_origin);
    painter.scale(m_scale, m_scale);
    // The exposed area in drawing pixels, so the painter can skip cards and links outside it.
    const QRectF visible(toDrawing(exposed.topLeft()), toDrawing(exposed.bottomRight()));
    ErDiagramPainter(m_diagram).paint(painter, visible, m_scale, m_hovered, palette);
}

void ErDiagramView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFitButton();
    if (!m_userMoved)
        fit();
}

void ErDiagramView::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y();
    if (steps == 0) {
        event->ignore();
        return;
    }
    // A notch down, with a negative delta, divides by the same factor.
    zoomAt(event->position(), std::pow(1.0015, steps)); // one notch of 120 is about 20 %
    event->accept();
}

void ErDiagramView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void ErDiagramView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        const QPointF delta = event->position() - m_dragFrom;
        m_dragFrom = event->position();
        // Pans by the movement since the last event. Hover is not updated while dragging.
        if (!delta.isNull()) {
            m_origin += delta;
            m_userMoved = true;
            update();
        }
        return;
    }
    setHovered(m_diagram.cardAt(toDrawing(event->position())));
}

void ErDiagramView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

void ErDiagramView::leaveEvent(QEvent* event)
{
    setHovered(-1);
    QWidget::leaveEvent(event);
}

bool ErDiagramView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPointF at = toDrawing(help->pos());
        const int card = m_diagram.cardAt(at);
        // The tooltip appears only over the accounts icon, with 4 pixels of slack, and never in
        // the names-only view, which does not draw the icon.
        if (card >= 0 && m_diagram.cards()[card].accounts && !namesOnly()
            && ErDiagramPainter::accountsIconRect(m_diagram.cards()[card])
                   .adjusted(-4, -4, 4, 4)
                   .contains(at))
            QToolTip::showText(
                help->globalPos(), QStringLiteral("Sign-in accounts live in this table"), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ErDiagramView::setHovered(int card)
{
    if (card == m_hovered)
        return;
    // Measured with the old card before m_hovered changes.
    const QRect before = hoverArea(m_hovered);
    m_hovered = card;
    // Only what the highlight touches: the dimmed rest changes too, so a hover repaints all
    // when a card is entered from nothing or left for nothing.
    if (before.isNull() || card < 0)
        update();
    else
        update(before.united(hoverArea(card)));
}

QRect ErDiagramView::hoverArea(int card) const
{
    if (card < 0)
        return {};
    QRectF area = m_diagram.cards()[card].rect;
    for (int other : m_diagram.neighboursOf(card))
        area = area.united(m_diagram.cards()[other].rect);
    for (int link : m_diagram.linksOf(card))
        area = area.united(ErDiagramPainter::linkBounds(m_diagram.links()[link]));
    // Padded by 2 pixels for the highlight's wider border and the antialiased edges.
    return QRectF(toView(area.topLeft()), toView(area.bottomRight())).toAlignedRect().adjusted(-2, -2, 2, 2);
}

void ErDiagramView::placeFitButton()
{
    m_fitButton->adjustSize();
    m_fitButton->move(width() - m_fitButton->width() - buttonInset, buttonInset);
    // Raised so the diagram's own painting never covers the button.
    m_fitButton->raise();
}

} // namespace Velmora
