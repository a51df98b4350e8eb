#pragma once

#include "themes/studio_palette.h"

#include <QWidget>

class QTimer;

namespace Velmora {

/// A round dot of a given size, filled with a colour or hollow (a ring in that colour).
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(ColorRef color, int size = 8, bool hollow = false, QWidget* parent = nullptr);

    void setColor(ColorRef color);
    void setHollow(bool hollow);
    bool isHollow() const { return m_hollow; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRef m_color;
    bool m_hollow = false;
};

/// A turning arc in the accent colour; turns only while visible, and not with reduced motion.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 28, QWidget* parent = nullptr);

    void setColor(ColorRef color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer;
    ColorRef m_color { "accent" };
    int m_angle = 0;
};

/// The studio's logo at a given size.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    explicit AppLogo(int size = 28, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Velmora
