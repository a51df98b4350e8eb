#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace Velmora::Internal {

/// The outcome of something several coroutines may wait on (an answer to a request, an
/// installation): settled once, with a value or an error. Waiters hold it by shared pointer, so
/// it outlives whoever settles it.
class LspOutcome : public QObject {
    Q_OBJECT
public:
    bool isSettled() const { return m_settled; }
    const QJsonValue& value() const { return m_value; }
    const std::optional<QString>& error() const { return m_error; }

    void succeed(QJsonValue value)
    {
        if (m_settled)
            return;
        m_value = std::move(value);
        settle();
    }
    void fail(QString error)
    {
        if (m_settled)
            return;
        m_error = std::move(error);
        settle();
    }

Q_SIGNALS:
    void settled();

private:
    void settle()
    {
        m_settled = true;
        Q_EMIT settled();
    }

    bool m_settled = false;
    QJsonValue m_value;
    std::optional<QString> m_error;
};

/// Waits until the outcome is settled (or the limit passes: a std::runtime_error saying
/// `lateMessage`) and gives its value; its error is thrown as a std::runtime_error.
inline QCoro::Task<QJsonValue> settledValue(std::shared_ptr<LspOutcome> outcome,
    std::optional<std::chrono::milliseconds> limit = std::nullopt, QString lateMessage = {})
{
    if (!outcome->isSettled()) {
        if (limit) {
            auto waited = qCoro(outcome.get(), &LspOutcome::settled, *limit);
            co_await waited;
            if (!outcome->isSettled())
                throw std::runtime_error(lateMessage.toStdString());
        } else {
            co_await qCoro(outcome.get(), &LspOutcome::settled);
        }
    }
    if (outcome->error())
        throw std::runtime_error(outcome->error()->toStdString());
    co_return outcome->value();
}

} // namespace Velmora::Internal
