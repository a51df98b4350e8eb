/*
 * A bare screen: a styled background and a 32-pixel spinner centred between two equal stretches.
 */
#include "pages/gate_page.h"

#include "widgets/layouting.h"
#include "widgets/studio/indicators.h"

namespace Velmora {

using namespace Layouting;

GatePage::GatePage(QWidget* parent)
    : QWidget(parent)
{
    setProperty("role", QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);
    Column { Stretch {}, aligned(new Spinner(32), Qt::AlignHCenter), Stretch {} }.attachTo(this);
}

} // namespace Velmora
