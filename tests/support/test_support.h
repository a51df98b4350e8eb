#pragma once

#include "core/toasts.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace Velmora::Test {

/// Runs a coroutine to its end on a local event loop. A task that never ends fails the test
/// with a message after the guard time instead of hanging the whole run.
template<typename T> T await(QCoro::Task<T> task, std::chrono::milliseconds guard = std::chrono::seconds(60))
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                result = true;
            } else {
                T value = co_await task;
                result.emplace(std::move(value));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(guard, &loop, [&loop] { loop.quit(); });
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("The awaited task did not finish within the guard time.");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

/// A private key-value store file and an in-memory credential store, for the life of a test.
class IsolatedStores {
public:
    IsolatedStores();
    ~IsolatedStores();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

/// The folder with the fakes and fixtures shared by the tests.
QString supportDir();

/// Runs the flutter stand-in's create in `folder` as the studio does, making `folder`/app with
/// every platform; the stand-in's error output when it failed, else empty.
QString createFlutterApp(const QString& folder);

/// A file's text (UTF-8); empty when it cannot be read.
QString readText(const QString& path);
/// Writes the text (UTF-8), making the file's folders first; whether it was written.
bool writeText(const QString& path, const QString& text);

/// The address of a test server that scripts/test started ("postgres://user:password@host:port").
/// Without one the test is skipped, unless VELMORA_REQUIRE_SERVERS is set, when it fails.
std::optional<QUrl> serverAddress(const char* variable);

/// Keeps every thread of the global pool busy until `release()` (or the end of the scope): work
/// handed to the pool waits meanwhile, so a test can look at the state shown while work is under
/// way, however fast the work itself would be (a refused connection, an empty folder).
class PoolHold {
public:
    PoolHold();
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    void release();

private:
    std::shared_ptr<QSemaphore> m_semaphore = std::make_shared<QSemaphore>();
    int m_threads = 0;
};

/// A toast as one line of a recorded log: "info: Saved", "error: Reading the database | Access
/// denied".
QString describeToast(Toasts::Kind kind, const QString& title, const QString& description);

} // namespace Velmora::Test

/// Skips or fails (under scripts/test) when the server is missing; else declares `url`.
/// `variable` may be a literal or any `const char*`.
#define VELMORA_REQUIRE_SERVER(url, variable)                                                                \
    const auto url##_opt = ::Velmora::Test::serverAddress(variable);                                         \
    if (!url##_opt) {                                                                                        \
        const QByteArray url##_why                                                                           \
            = QByteArray(variable) + " is not set: scripts/test starts the test servers.";                   \
        if (qEnvironmentVariableIsSet("VELMORA_REQUIRE_SERVERS"))                                            \
            QFAIL(url##_why.constData());                                                                    \
        QSKIP(url##_why.constData());                                                                        \
    }                                                                                                        \
    const QUrl url = *url##_opt
