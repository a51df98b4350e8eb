#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace Velmora {

/// Lets a frameless window be resized from its edges and corners: near an edge the pointer
/// takes the matching resize shape, and a press there hands the drag to the window system
/// (QWindow::startSystemResize). Inactive while the window is maximised or full screen.
class WindowResizer : public QObject {
    Q_OBJECT
public:
    static constexpr int kBorder = 6;

    explicit WindowResizer(QWidget* window);

    /// The edges a point (in window coordinates) of a window of `size` is near.
    static Qt::Edges edgesAt(const QPoint& point, const QSize& size, int border = kBorder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCursorFor(Qt::Edges edges);

    QWidget* m_window;
    QPointer<QWindow> m_handle;
    bool m_overriding = false;
    Qt::Edges m_edges;
};

} // namespace Velmora
