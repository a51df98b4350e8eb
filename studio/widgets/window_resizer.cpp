/*
 * Lets the user resize a frameless top-level widget from its edges by watching mouse events on its
 * native window. It filters the widget to learn when its QWindow appears or changes, and filters
 * that QWindow for moves, presses and leaves. Hovering within the border sets an application
 * override cursor for that edge, and a left press there hands the resize to the window system
 * through startSystemResize. Maximised, full-screen and fixed-size windows get neither.
 */
#include "widgets/window_resizer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace Velmora {

WindowResizer::WindowResizer(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    m_window->installEventFilter(this);
    // The native window may not exist yet at construction; eventFilter picks it up later.
    if (QWindow* handle = m_window->windowHandle()) {
        m_handle = handle;
        handle->installEventFilter(this);
    }
}

// For example, with a border of 6 on an 800×600 window, point (2, 598) gives LeftEdge |
// BottomEdge, a corner.
Qt::Edges WindowResizer::edgesAt(const QPoint& point, const QSize& size, int border)
{
    Qt::Edges edges;
    if (point.x() < border)
        edges |= Qt::LeftEdge;
    if (point.x() >= size.width() - border)
        edges |= Qt::RightEdge;
    if (point.y() < border)
        edges |= Qt::TopEdge;
    if (point.y() >= size.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

void WindowResizer::setCursorFor(Qt::Edges edges)
{
    // Unchanged edges return early, so each override push is paired with exactly one restore.
    if (edges == m_edges)
        return;
    m_edges = edges;
    if (m_overriding) {
        QGuiApplication::restoreOverrideCursor();
        m_overriding = false;
    }
    if (!edges)
        return;
    Qt::CursorShape shape = Qt::SizeAllCursor;
    if (edges == Qt::LeftEdge || edges == Qt::RightEdge)
        shape = Qt::SizeHorCursor;
    else if (edges == Qt::TopEdge || edges == Qt::BottomEdge)
        shape = Qt::SizeVerCursor;
    else if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else
        shape = Qt::SizeBDiagCursor;
    QGuiApplication::setOverrideCursor(shape);
    m_overriding = true;
}

bool WindowResizer::eventFilter(QObject* watched, QEvent* event)
{
    // The native window appears when the widget is first shown: follow it from then on.
    if (watched == m_window && (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)) {
        if (QWindow* handle = m_window->windowHandle(); handle && handle != m_handle) {
            if (m_handle)
                m_handle->removeEventFilter(this);
            m_handle = handle;
            handle->installEventFilter(this);
        }
        // Returning false still delivers Show and WinIdChange to the widget.
        return false;
    }
    if (watched != m_handle)
        return false;

    // Equal minimum and maximum sizes mark a fixed-size window, which gets no resize edges.
    const bool resizable = !m_window->isMaximized() && !m_window->isFullScreen()
        && m_window->minimumSize() != m_window->maximumSize();
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The cursor only changes while no button is held, so it keeps its shape during other
        // drags.
        if (mouse->buttons() == Qt::NoButton)
            setCursorFor(resizable ? edgesAt(mouse->position().toPoint(), m_window->size()) : Qt::Edges());
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges
            = resizable ? edgesAt(mouse->position().toPoint(), m_window->size()) : Qt::Edges();
        // The press is consumed only when the system resize starts; otherwise it goes on to the
        // widget.
        if (edges && mouse->button() == Qt::LeftButton && m_handle->startSystemResize(edges)) {
            setCursorFor({});
            return true;
        }
        break;
    }
    // Leaving the window drops the edge cursor.
    case QEvent::Leave:
        setCursorFor({});
        break;
    default:
        break;
    }
    return false;
}

} // namespace Velmora
