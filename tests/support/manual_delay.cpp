#include "manual_delay.h"

#include <QCoreApplication>
#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace Velmora::Test {

struct ManualDelay::Wait {
    std::chrono::milliseconds length;
    ManualDelayTrigger trigger;
};

ManualDelay::ManualDelay(QObject* parent)
    : QObject(parent)
{ }

ManualDelay::~ManualDelay() = default;

Delay ManualDelay::delay()
{
    QPointer<ManualDelay> self(this);
    return [self](std::chrono::milliseconds length) -> QCoro::Task<> {
        if (!self)
            co_return;
        auto wait = std::make_shared<Wait>();
        wait->length = length;
        self->m_pending.append(wait);
        self->m_requested.append(length);
        Q_EMIT self->waitRequested(length);
        co_await qCoro(&wait->trigger, &ManualDelayTrigger::fired);
    };
}

QList<std::chrono::milliseconds> ManualDelay::pending() const
{
    QList<std::chrono::milliseconds> lengths;
    for (const auto& wait : m_pending)
        lengths.append(wait->length);
    return lengths;
}

bool ManualDelay::fire()
{
    if (m_pending.isEmpty())
        return false;
    const std::shared_ptr<Wait> wait = m_pending.takeFirst();
    Q_EMIT wait->trigger.fired();
    // QCoro resumes signal waits through a queued call: deliver it, so the waiter has run on
    // when fire returns.
    QCoreApplication::sendPostedEvents(&wait->trigger, QEvent::MetaCall);
    return true;
}

void ManualDelay::fireAll()
{
    while (fire()) { }
}

} // namespace Velmora::Test
