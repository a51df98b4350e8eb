/*
 * Three small painted widgets: a filled or ring-shaped dot, a spinner whose arc is turned by a 16
 * ms timer, and the logo pixmap. Colours are ColorRef values resolved against the current
 * StudioPalette at paint time, so a palette change shows on the next repaint. The spinner's timer
 * runs only between show and hide, and it stops whenever StudioMotion reports reduced motion.
 */
#include "widgets/studio/indicators.h"

#include "themes/studio_icons.h"
#include "themes/studio_motion.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>

namespace Velmora {

// --- StatusDot ---

StatusDot::StatusDot(ColorRef color, int size, bool hollow, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
    , m_hollow(hollow)
{
    setFixedSize(size, size);
}

void StatusDot::setColor(ColorRef color)
{
    m_color = std::move(color);
    update();
}

void StatusDot::setHollow(bool hollow)
{
    m_hollow = hollow;
    update();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.resolve(StudioPalette::current().muted);
    // Example: size 8 gives max(1.5, 1.33) = 1.5. The ring is inset by half the stroke so the pen
    // stays inside the widget.
    const qreal stroke = std::max(1.5, width() / 6.0);
    if (m_hollow) {
        painter.setPen(QPen(color, stroke));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = stroke / 2;
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(rect()));
    }
}

// --- Spinner ---

Spinner::Spinner(int size, QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // At 8 degrees every 16 ms, one full turn takes 45 ticks, about 720 ms.
        m_angle = (m_angle + 8) % 360;
        update();
    });
    // With reduced motion the arc stands still.
    connect(&StudioMotion::instance(), &StudioMotion::changed, this, [this] {
        if (StudioMotion::reduced())
            m_timer->stop();
        else if (isVisible())
            m_timer->start();
    });
}

void Spinner::setColor(ColorRef color)
{
    m_color = std::move(color);
    update();
}

void Spinner::paintEvent(QPaintEvent*)
{
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(2.0, width() / 10.0);
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    painter.setPen(QPen(palette.border, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(box);
    painter.setPen(QPen(m_color.resolve(palette.accent), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree. The arc starts at twelve o'clock, moved
    // clockwise by the angle, and the negative span sweeps 100 degrees clockwise.
    painter.drawArc(box, (90 - m_angle) * 16, -100 * 16);
}

void Spinner::showEvent(QShowEvent* event)
{
    // Under reduced motion showing does not start the timer; the changed handler starts it later,
    // and only if the widget is visible.
    if (!StudioMotion::reduced())
        m_timer->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

// --- AppLogo ---

AppLogo::AppLogo(int size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Velmora"));
}

void AppLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, StudioIcons::logo(width(), devicePixelRatioF()));
}

} // namespace Velmora
