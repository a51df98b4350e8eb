/*
 * Draws a page's 14-pixel status mark and decides which state it shows. stateOf() picks a state
 * from the page's status, review flag and problem counts. setState() stores it, shows the child
 * spinner only while generating, takes the tooltip and accessible name from tooltipOf() and
 * repaints. paintEvent() draws every other state itself: a sparkle pixmap, a hollow ring or a
 * coloured dot.
 */
#include "pages/workspace/page_status_dot.h"

#include "themes/studio_icons.h"
#include "themes/studio_palette.h"
#include "widgets/studio/indicators.h"

#include <QPainter>

namespace Velmora {

PageStatusDot::PageStatusDot(PageDotState state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_spinner(new Spinner(kSize - 2, this))
{
    setFixedSize(kSize, kSize);
    // The spinner is two pixels smaller than the widget and offset by one, which centres it in the
    // square.
    m_spinner->move(1, 1);
    setState(state);
}

PageDotState PageStatusDot::stateOf(PageStatus status, bool reviewPending, int errors, int problems)
{
    // A pending review outranks every status, so a page that is generating or failed still shows
    // the sparkle.
    if (reviewPending)
        return PageDotState::review;
    switch (status) {
    case PageStatus::generating:
        return PageDotState::generating;
    case PageStatus::failed:
        return PageDotState::failed;
    case PageStatus::planned:
        return PageDotState::planned;
    // Only written pages reach the counts, and errors come before warnings: 2 errors and 5
    // problems give errors, 0 errors and 3 problems give warnings.
    case PageStatus::generated:
        break;
    }
    if (errors > 0)
        return PageDotState::errors;
    if (problems > 0)
        return PageDotState::warnings;
    return PageDotState::written;
}

QString PageStatusDot::tooltipOf(PageDotState state)
{
    switch (state) {
    case PageDotState::review:
        return QStringLiteral("AI edit waiting for review");
    case PageDotState::generating:
        return QStringLiteral("Writing");
    case PageDotState::failed:
        return QStringLiteral("Writing failed");
    case PageDotState::planned:
        return QStringLiteral("Planned, no code yet");
    case PageDotState::errors:
        return QStringLiteral("Has errors");
    case PageDotState::warnings:
        return QStringLiteral("Has warnings");
    case PageDotState::written:
        break;
    }
    return QStringLiteral("Written");
}

void PageStatusDot::setState(PageDotState state)
{
    m_state = state;
    m_spinner->setVisible(state == PageDotState::generating);
    setToolTip(tooltipOf(state));
    // The accessible name repeats the tooltip, so the state can be read without hovering.
    setAccessibleName(toolTip());
    update();
}

void PageStatusDot::paintEvent(QPaintEvent*)
{
    // The spinner child draws this state, so nothing is painted under it.
    if (m_state == PageDotState::generating)
        return;
    const StudioPalette& palette = StudioPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_state == PageDotState::review) {
        painter.drawPixmap(0, 0,
            StudioIcons::pixmap(QStringLiteral("sparkle"), palette.accentBright, kSize, devicePixelRatioF()));
        return;
    }
    const QPointF centre = QRectF(rect()).center();
    // A 4-pixel radius makes an 8-pixel dot in the middle of the 14-pixel square.
    constexpr qreal radius = 4;
    if (m_state == PageDotState::planned) {
        painter.setPen(QPen(palette.muted, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Drawing the ring half of its 1.5 pen width inside the radius gives the hollow dot the
        // same outer size as a filled one.
        painter.drawEllipse(centre, radius - 0.75, radius - 0.75);
        return;
    }
    // Failed and errors share the error colour, warnings get the warning colour, and written keeps
    // the success colour.
    QColor fill = palette.success;
    if (m_state == PageDotState::failed || m_state == PageDotState::errors)
        fill = palette.error;
    else if (m_state == PageDotState::warnings)
        fill = palette.warning;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace Velmora
