#pragma once

#include <QObject>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace Velmora::Test {

/// A gate the test opens to let a waiting action go on: the action awaits `wait()`, the test
/// checks what shows meanwhile, then calls `open()`.
class Gate : public QObject {
    Q_OBJECT
public:
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }
    QCoro::Task<> wait()
    {
        if (!m_open)
            co_await qCoro(this, &Gate::opened);
    }

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

} // namespace Velmora::Test
