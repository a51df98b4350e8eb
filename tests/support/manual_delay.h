#pragma once

#include "core/delay.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <memory>

namespace Velmora::Test {

/// A Delay that waits until the test says so. Every wait is recorded with its length; `fire`
/// ends the oldest wait still pending (or all of them), resuming whatever awaited it.
///
///     ManualDelay delays;
///     host.setDelay(delays.delay());
///     ... QCOMPARE(delays.pending(), QList { 3000ms }); delays.fire(); ...
class ManualDelay : public QObject {
    Q_OBJECT
public:
    explicit ManualDelay(QObject* parent = nullptr);
    ~ManualDelay() override;

    Delay delay();

    /// The lengths of the waits not yet ended, oldest first.
    QList<std::chrono::milliseconds> pending() const;
    /// The lengths of every wait asked for so far, oldest first.
    QList<std::chrono::milliseconds> requested() const { return m_requested; }
    /// Ends the oldest pending wait; its waiter has resumed when this returns. Returns false
    /// when none is pending.
    bool fire();
    void fireAll();

Q_SIGNALS:
    void waitRequested(std::chrono::milliseconds length);

private:
    struct Wait;
    QList<std::shared_ptr<Wait>> m_pending;
    QList<std::chrono::milliseconds> m_requested;
};

/// One pending wait's trigger.
class ManualDelayTrigger : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void fired();
};

} // namespace Velmora::Test
