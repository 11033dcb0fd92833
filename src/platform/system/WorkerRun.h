#pragma once

#include "platform/system/WorkerPool.h"

#include <QFuture>
#include <QtConcurrent>

#include <functional>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define LUNESSA_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUNESSA_THREAD_CHECKED 1
#endif
#endif

#ifdef LUNESSA_THREAD_CHECKED
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace lunessa {

// Tells a thread checker about an ordering it cannot see: everything this
// thread did before handOffRelease(token) happens before what a thread does
// after a later handOffAcquire(token). Nothing outside a thread-checked build.
inline void handOffRelease([[maybe_unused]] const void* token)
{
#ifdef LUNESSA_THREAD_CHECKED
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void handOffAcquire([[maybe_unused]] const void* token)
{
#ifdef LUNESSA_THREAD_CHECKED
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// A function on its way to a pool thread. The pool and the futures order the
// hand-offs with locks inside Qt's libraries, where a thread checker does not
// look; this marks them where our code makes them. Each copy of the function
// acquires the address of the one it is made from and releases its own, so
// the copy a pool thread makes and calls has seen everything the asking
// thread did before it handed the function over. When a call returns it
// releases `returned`, which the thread waiting for all the calls acquires.
template <typename Function>
class HandedOver {
public:
    explicit HandedOver(Function function, const void* returned = nullptr, bool toWorker = false)
        : m_function(std::move(function))
        , m_returned(returned)
        , m_toWorker(toWorker)
    {
        handOffRelease(this);
    }
    HandedOver(HandedOver&& other)
        : m_function(taken(other))
        , m_returned(other.m_returned)
        , m_toWorker(other.m_toWorker)
    {
        handOffRelease(this);
    }
    HandedOver(const HandedOver& other)
        : m_function(copied(other))
        , m_returned(other.m_returned)
        , m_toWorker(other.m_toWorker)
    {
        handOffRelease(this);
    }
    HandedOver& operator=(const HandedOver&) = delete;
    HandedOver& operator=(HandedOver&&) = delete;

    template <typename... Args>
    std::invoke_result_t<Function&, Args...> operator()(Args&&... args)
    {
        handOffAcquire(this);
        if (m_toWorker)
            settleWorkerThread();
        const Returned returned{m_returned};
        return std::invoke(m_function, std::forward<Args>(args)...);
    }

private:
    struct Returned {
        const void* token;
        ~Returned()
        {
            if (token)
                handOffRelease(token);
        }
    };

    static Function&& taken(HandedOver& other)
    {
        handOffAcquire(&other);
        return std::move(other.m_function);
    }
    static const Function& copied(const HandedOver& other)
    {
        handOffAcquire(&other);
        return other.m_function;
    }

    Function m_function;
    const void* m_returned;
    bool m_toWorker;
};

// QtConcurrent::run on the worker pool. The result comes back through the
// future, whose result store Qt locks in code compiled into ours.
template <typename Function>
auto runOnWorker(Function function)
{
    return QtConcurrent::run(workerPool(), HandedOver<Function>(std::move(function), nullptr, true));
}

// QtConcurrent::blockingMap on the worker pool: returns when `function` ran
// for every element, with what the calls wrote in sight of the caller. A
// worker calling it gives its place up meanwhile (WorkerWait).
template <typename Sequence, typename Function>
void mapOnWorkers(Sequence& sequence, Function function)
{
    const char returned = 0;
    const WorkerWait waiting;
    QtConcurrent::blockingMap(workerPool(), sequence, HandedOver<Function>(std::move(function), &returned, true));
    handOffAcquire(&returned);
}

// QtConcurrent::blockingMapped on the worker pool.
template <typename Result, typename Sequence, typename Function>
Result mappedOnWorkers(const Sequence& sequence, Function function)
{
    const char returned = 0;
    const WorkerWait waiting;
    Result result = QtConcurrent::blockingMapped<Result>(workerPool(), sequence,
                                                         HandedOver<Function>(std::move(function), &returned, true));
    handOffAcquire(&returned);
    return result;
}

} // namespace lunessa
