#include "core/detach.h"

#include "core/toasts.h"

#include <exception>

namespace Velmora {

namespace {

QCoro::Task<> reportFailures(QCoro::Task<> task, std::function<void(const QString&)> report)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        report(QString::fromUtf8(error.what()));
    } catch (...) {
        report(QStringLiteral("Something went wrong."));
    }
}

} // namespace

void detach(QCoro::Task<> task, std::function<void(const QString& failure)> report)
{
    // The wrapping task is let go on purpose: its frame lives until the flow has ended.
    [[maybe_unused]] QCoro::Task<> running = reportFailures(std::move(task), std::move(report));
}

void detach(QCoro::Task<> task, QString failureTitle)
{
    if (failureTitle.isEmpty())
        failureTitle = QStringLiteral("Something went wrong");
    detach(std::move(task), [failureTitle](const QString& failure) { Toasts::error(failureTitle, failure); });
}

} // namespace Velmora
