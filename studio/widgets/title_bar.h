#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QToolButton;

namespace Velmora {

class StudioMenuBar;

/// The window's own title bar (36 high, on the brand gradient): the logo, the menus, a drag
/// area with the centred title "Velmora", and the window buttons. Dragging moves the window,
/// a double-click maximises or restores it. While the window is not focused the bar fades to
/// 75 % opacity.
///
/// On Linux the window is frameless and the bar draws minimise, maximise and close at its right.
/// On macOS the system's buttons stay, and the bar keeps 78 free at the left for them.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr qreal kInactiveOpacity = 0.75;

    TitleBar(StudioMenuBar* menuBar, QWidget* parent = nullptr);

    StudioMenuBar* menuBar() const { return m_menuBar; }
    /// The opacity the bar is at or heading for.
    qreal targetOpacity() const { return m_targetOpacity; }
    void setActive(bool active);

    static bool drawsWindowButtons();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void toggleMaximised();
    void refreshMaximiseButton();

    StudioMenuBar* m_menuBar;
    QToolButton* m_maximise = nullptr;
    QGraphicsOpacityEffect* m_opacity;
    QPropertyAnimation* m_fade;
    qreal m_targetOpacity = 1.0;
    QWidget* m_watchedWindow = nullptr;
    QPoint m_pressedAt;
    bool m_dragging = false;
};

} // namespace Velmora
