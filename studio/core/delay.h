#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace Velmora {

/// Every wait of the studio (retry back-off, polling, tickers) goes through a Delay, so tests
/// can record the waits and skip them.
using Delay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

/// Waits on the event loop.
Delay realDelay();

} // namespace Velmora
