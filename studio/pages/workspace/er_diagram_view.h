#pragma once

#include "models/project_records.h"
#include "services/er_diagram/er_diagram.h"

#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;

namespace Velmora {

/// The project's tables drawn as an entity-relationship diagram in a pan-and-zoom viewer: the
/// wheel zooms about the pointer (10 to 200 %), dragging pans, "Fit" shows it all, and hovering a
/// card highlights its links and the cards they lead to. The drawing fits the view on opening,
/// and again on each resize until the user zooms or pans.
class ErDiagramView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal minScale = 0.1;
    static constexpr qreal maxScale = 2.0;

    explicit ErDiagramView(QWidget* parent = nullptr);

    /// Lays out the tables (the accounts table marked as such) and fits the drawing in view.
    void setTables(const QList<TableInfo>& tables, const QString& accountsTable);
    /// Scales and centres the drawing so all of it shows.
    void fit();

    const ErDiagram& diagram() const { return m_diagram; }
    qreal scale() const { return m_scale; }
    /// A drawing point's place in the view, and back.
    QPointF toView(const QPointF& drawing) const { return drawing * m_scale + m_origin; }
    QPointF toDrawing(const QPointF& view) const { return (view - m_origin) / m_scale; }
    /// Zooms by `factor` keeping the drawing point under `viewPoint` where it is.
    void zoomAt(const QPointF& viewPoint, qreal factor);
    /// The card under the pointer, or -1.
    int hoveredCard() const { return m_hovered; }
    /// Cards show only their names at this scale.
    bool namesOnly() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setHovered(int card);
    /// The view pixels a card's highlight touches: the card, its neighbours and their links.
    QRect hoverArea(int card) const;
    void placeFitButton();

    ErDiagram m_diagram;
    qreal m_scale = 1;
    QPointF m_origin;
    bool m_userMoved = false;
    bool m_dragging = false;
    QPointF m_dragFrom;
    int m_hovered = -1;
    QPushButton* m_fitButton = nullptr;
};

} // namespace Velmora
