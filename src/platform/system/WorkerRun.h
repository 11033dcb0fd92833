#pragma once

#include "platform/system/WorkerPool.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <functional>
#include <iterator>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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
// thread did before it handed the function over.
template <typename Function>
class HandedOver {
public:
    explicit HandedOver(Function function, bool toWorker = false)
        : m_function(std::move(function))
        , m_toWorker(toWorker)
    {
        handOffRelease(this);
    }
    HandedOver(HandedOver&& other) noexcept
        : m_function(taken(other))
        , m_toWorker(other.m_toWorker)
    {
        handOffRelease(this);
    }
    HandedOver(const HandedOver& other)
        : m_function(copied(other))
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
        const EngineWork working;
        return std::invoke(m_function, std::forward<Args>(args)...);
    }

private:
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
    bool m_toWorker;
};

// A QtConcurrent call whose own bookkeeping (the task's fields, written by
// the asking thread) is handed to the pool thread in sight of a thread
// checker: the asking thread releases the task once it is made, and the pool
// thread acquires it before Qt's code in run() reads any of it.
template <typename Function>
struct WorkerCall : QtConcurrent::StoredFunctionCall<Function> {
    using QtConcurrent::StoredFunctionCall<Function>::StoredFunctionCall;
    void run() override
    {
        handOffAcquire(this);
        QtConcurrent::StoredFunctionCall<Function>::run();
    }
};

// Starts `function` on a pool thread (the worker pool unless another is
// given). There is no priority to give: Qt 6.4's pool loses track of its
// queue when a task queued below the default is handed to an idle thread
// while a worker gives its place up (WorkerWait), and the process then dies
// in the pool's own code. Every task of ours queues at the default, in order.
template <typename Function>
void startOnWorker(Function function, QThreadPool* pool = workerPool())
{
    pool->start(HandedOver<Function>(std::move(function), true));
}

// QtConcurrent::run on a pool of ours. The result comes back through the
// future, whose result store Qt locks in code compiled into ours.
template <typename Function>
auto runOnPool(Function function, QThreadPool* pool)
{
    using Handed = HandedOver<Function>;
    auto* call = new WorkerCall<Handed>(std::tuple<Handed>(Handed(std::move(function), true)));
    handOffRelease(call);
    return call->start(pool);
}

// On the worker pool, which a quit waits for.
template <typename Function>
auto runOnWorker(Function function)
{
    return runOnPool(std::move(function), workerPool());
}

// On the reader pool, which a quit does not wait for: for reads whose result
// only the screen that asked uses (readerPool()).
template <typename Function>
auto runOnReader(Function function)
{
    return runOnPool(std::move(function), readerPool());
}

// Calls body(i) for every i in [0, count), on the calling thread and on the
// worker pool side by side, and returns when every call has returned, with
// what the calls wrote in sight of the caller. The caller takes calls itself,
// so a worker calling this never waits for pool threads that are all busy;
// it gives its place in the pool up meanwhile all the same (WorkerWait), for
// more of the calls to run at once. After a call threw, no further call
// starts, and the first exception is rethrown here once the running ones
// returned. The locks are standard ones, which thread checkers see through.
void forEachOnWorkers(qsizetype count, const std::function<void(qsizetype)>& body);

// Calls `function` for each element of a random-access sequence on the
// worker pool (forEachOnWorkers).
template <typename Sequence, typename Function>
void mapOnWorkers(Sequence& sequence, Function function)
{
    const auto first = std::begin(sequence);
    forEachOnWorkers(qsizetype(std::size(sequence)), [&](qsizetype i) { function(first[i]); });
}

// The results of `function` for each element of a random-access sequence,
// in its order, made on the worker pool (forEachOnWorkers).
template <typename Result, typename Sequence, typename Function>
Result mappedOnWorkers(const Sequence& sequence, Function function)
{
    using Item = typename Result::value_type;
    const auto first = std::cbegin(sequence);
    std::vector<std::optional<Item>> made(std::size(sequence));
    forEachOnWorkers(qsizetype(made.size()), [&](qsizetype i) { made[std::size_t(i)].emplace(function(first[i])); });
    Result result;
    result.reserve(qsizetype(made.size()));
    for (std::optional<Item>& item : made)
        result.push_back(std::move(*item));
    return result;
}

} // namespace lunessa
