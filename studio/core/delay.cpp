/*
 * Supplies the Delay that waits on the event loop through a QCoro sleep.
 */
#include "core/delay.h"

#include <qcoro/qcorotimer.h>

namespace Velmora {

Delay realDelay()
{
    return [](std::chrono::milliseconds wait) -> QCoro::Task<> { co_await QCoro::sleepFor(wait); };
}

} // namespace Velmora
