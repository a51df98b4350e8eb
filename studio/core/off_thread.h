#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace Velmora {

namespace Internal {
/// What a piece of work gave: its value or its exception.
template<typename Result> struct Outcome {
    std::optional<Result> value;
    std::exception_ptr error;
};
template<> struct Outcome<void> {
    std::exception_ptr error;
};

template<typename Work> auto runCatching(Work& work)
{
    using Result = std::invoke_result_t<Work&>;
    Outcome<Result> outcome;
    try {
        if constexpr (std::is_void_v<Result>)
            work();
        else
            outcome.value.emplace(work());
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}
} // namespace Internal

/// Runs blocking work (database calls, disk walks, compression) on the thread pool and resumes
/// the awaiting coroutine on its own thread with the result. Exceptions thrown by the work are
/// rethrown to the awaiter unchanged.
///
/// Callers: g++ 12 destroys a lambda (or any brace-initialised temporary) that is created inside
/// a co_await expression twice. Name the lambda first: `auto work = [..] {..};
/// co_await offThread(std::move(work));`.
template<typename Work> auto offThread(Work work) -> QCoro::Task<std::invoke_result_t<Work&>>
{
    using Result = std::invoke_result_t<Work&>;
    QFuture<Internal::Outcome<Result>> future
        = QtConcurrent::run([job = std::move(work)]() mutable { return Internal::runCatching(job); });
    Internal::Outcome<Result> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome.value);
}

} // namespace Velmora
