#include "platform/system/WorkerPool.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QSemaphore>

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
    QSemaphore done;
    // Waited for with a semaphore: a waiting future could run a task on this thread.
    for (int i = 0; i < count; ++i) {
        workerPool()->start([&] {
            QThread::msleep(2);
            const int nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
            {
                const QMutexLocker locked(&lock);
                threads.insert(QThread::currentThread());
                nices.append(nice);
                inGlobalPool = inGlobalPool || QThreadPool::globalInstance()->contains(QThread::currentThread());
            }
            done.release();
        });
    }
    done.acquire(count);
    EXPECT_FALSE(inGlobalPool);
    EXPECT_GT(threads.size(), 1);
    for (int nice : nices)
        EXPECT_GT(nice, guiNice);
}

} // namespace
} // namespace lunessa
