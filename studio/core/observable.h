#pragma once

#include <QObject>

#include <functional>
#include <utility>

namespace Velmora {

/// The setter of an observable field: stores `value` and emits `changed` on `owner`, only when
/// the value differs from what the field holds. Returns whether it changed.
///
///     void Session::setBusy(bool busy) { setObserved(this, m_busy, busy, &Session::busyChanged); }
template<typename Owner, typename Field, typename Value>
bool setObserved(Owner* owner, Field& field, Value&& value, void (Owner::*changed)())
{
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    Q_EMIT(owner->*changed)();
    return true;
}

/// A call made once on the event loop, however often it was asked for before it ran: screens
/// rebuild on it when several observed values change together. A member of `context`, so a
/// pending call goes with it.
class CoalescedCall {
public:
    CoalescedCall(QObject* context, std::function<void()> call)
        : m_context(context)
        , m_call(std::move(call))
    { }
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;

    void schedule()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_pending = false;
                m_call();
            },
            Qt::QueuedConnection);
    }
    bool pending() const { return m_pending; }

private:
    QObject* m_context;
    std::function<void()> m_call;
    bool m_pending = false;
};

} // namespace Velmora
