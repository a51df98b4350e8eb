#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>

namespace Velmora {

/// Lets coroutines take turns: `auto turn = co_await queue.turn();` resumes once every earlier
/// turn has ended, in the order the turns were asked for. The turn ends when `turn` goes out of
/// scope, whatever happened meanwhile (an exception included).
///
/// The next waiter is resumed from the event loop, never from inside the ending turn, so a
/// turn that ends while its caller is still on the stack cannot re-enter it. The queue must
/// outlive every turn and every waiter.
class SerialQueue {
public:
    class Turn {
    public:
        explicit Turn(SerialQueue* queue)
            : m_queue(queue)
        { }
        Turn(Turn&& other) noexcept
            : m_queue(std::exchange(other.m_queue, nullptr))
        { }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn()
        {
            if (m_queue)
                m_queue->release();
        }

    private:
        SerialQueue* m_queue;
    };

    struct Awaiter {
        SerialQueue* queue;
        bool await_ready()
        {
            if (queue->m_taken)
                return false;
            queue->m_taken = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { queue->m_waiting.push_back(waiter); }
        Turn await_resume() { return Turn(queue); }
    };

    Awaiter turn() { return Awaiter { this }; }
    bool isIdle() const { return !m_taken; }

private:
    void release()
    {
        if (m_waiting.empty()) {
            m_taken = false;
            return;
        }
        // The turn passes straight to the next waiter; it resumes on the next turn of the loop.
        const std::coroutine_handle<> next = m_waiting.front();
        m_waiting.pop_front();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

    bool m_taken = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

} // namespace Velmora
