#include "platform/system/WorkerPool.h"
#include "platform/system/WorkerRun.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <latch>
#include <mutex>
#include <numeric>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lunessa {
namespace {

// Qt's painting on the GUI thread hands pieces of large fills to the global
// pool and waits for them: the application's work must never sit there, and
// its threads yield to the GUI thread on a busy machine.
TEST(WorkerPool, EveryThreadIsOutsideQtsPoolAndBelowTheGuiThread)
{
    const int guiNice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    const int count = 4 * std::max(1, workerPool()->maxThreadCount());
    QMutex lock;
    QSet<QThread*> threads;
    QList<int> nices;
    bool inGlobalPool = false;
    // Waited for with a latch: a waiting future could run a task on this thread.
    std::latch done(count);
    for (int i = 0; i < count; ++i) {
        workerPool()->start(HandedOver([&] {
            QThread::msleep(2);
            const int nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
            {
                const QMutexLocker locked(&lock);
                threads.insert(QThread::currentThread());
                nices.append(nice);
                inGlobalPool = inGlobalPool || QThreadPool::globalInstance()->contains(QThread::currentThread());
            }
            done.count_down();
        }));
    }
    done.wait();
    EXPECT_FALSE(inGlobalPool);
    EXPECT_EQ(threads.size() > 1, workerPool()->maxThreadCount() > 1);
    for (int nice : nices)
        EXPECT_GT(nice, guiNice);
}

// Every thread of the pool busy with work that waits for more work of the
// pool: an apply waiting for its slices, each slice for its bands. With as
// many threads as cores (two on a small machine) that is the usual case, and
// the waits must leave room for what they wait for.
// The GUI thread's fills wait for Qt's global pool; a thread added to that
// pool takes the priority of the thread whose task made it. Work asked for by
// a thread at the lowest priority (a preview's scaling) must not leave the
// pool a thread that runs the window's fills below the window.
TEST(WorkerPool, QtsPoolKeepsThreadsAtThePriorityOfTheThreadThatSettledIt)
{
    QThreadPool* shared = QThreadPool::globalInstance();
    const int maxThreads = shared->maxThreadCount();
    const int expiry = shared->expiryTimeout();
    ASSERT_TRUE(shared->waitForDone(30000)); // and the threads earlier tests left go
    const int guiNice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    settleSharedPool(4);

    // Standard locks and a latch, which a thread checker sees through.
    std::mutex lock;
    std::vector<int> nices;
    std::latch done(16);
    std::thread asker([&] {
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);
        for (int i = 0; i < 16; ++i) {
            shared->start(HandedOver([&] {
                QThread::msleep(10);
                {
                    const std::lock_guard locked(lock);
                    nices.push_back(getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))));
                }
                done.count_down();
            }));
        }
    });
    asker.join();
    done.wait();
    {
        const std::lock_guard locked(lock);
        EXPECT_EQ(nices, std::vector<int>(16, guiNice));
    }
    ASSERT_TRUE(shared->waitForDone(30000));
    shared->setExpiryTimeout(expiry);
    shared->setMaxThreadCount(maxThreads);
}

TEST(WorkerPool, WorkersWaitingForWorkOfThePoolLeaveItRoom)
{
    const int outer = std::max(1, workerPool()->maxThreadCount());
    std::latch allBusy(outer);
    std::atomic<int> inner{0};
    std::counting_semaphore<> done(0);
    for (int i = 0; i < outer; ++i) {
        workerPool()->start(HandedOver([&] {
            allBusy.arrive_and_wait();
            std::vector<int> bands(4);
            mapOnWorkers(bands, [&](int&) { ++inner; });
            QFuture<int> next = runOnWorker([] { return 1; });
            {
                const WorkerWait waiting;
                inner += next.result();
            }
            done.release();
        }));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int i = 0; i < outer; ++i)
        ASSERT_TRUE(done.try_acquire_until(deadline)) << "the pool's threads all wait for one another";
    EXPECT_EQ(inner.load(), outer * 5);
}

// The maps on the pool: each element once, results in the sequence's order,
// and the caller back only when every call has returned, a throwing one
// included, with its exception.
TEST(WorkerPool, MapsCallEachElementOnceAndReturnAfterTheLastCall)
{
    for (const int size : {0, 1, 7, 200}) {
        SCOPED_TRACE(size);
        QList<int> values(size);
        std::iota(values.begin(), values.end(), 0);
        const QList<int> squares = mappedOnWorkers<QList<int>>(values, [](int v) { return v * v; });
        ASSERT_EQ(squares.size(), size);
        for (int i = 0; i < size; ++i)
            EXPECT_EQ(squares[i], i * i);
        std::vector<std::atomic<int>> calls(static_cast<std::size_t>(size));
        mapOnWorkers(values, [&](int& v) { ++calls[std::size_t(v)]; });
        for (const std::atomic<int>& c : calls)
            EXPECT_EQ(c.load(), 1);
    }

    std::atomic<int> running{0};
    std::vector<int> items(64);
    std::iota(items.begin(), items.end(), 0);
    EXPECT_THROW(mapOnWorkers(items,
                              [&](int& v) {
                                  ++running;
                                  QThread::yieldCurrentThread();
                                  --running;
                                  if (v == 5)
                                      throw std::runtime_error("five");
                              }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 0);
}

} // namespace
} // namespace lunessa
