#include "platform/WorkerPool.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lunessa {

namespace {

// Below the GUI thread, so that a busy machine still gives the window its turn
// while the workers keep every other core busy.
constexpr int kWorkerNice = 10;

struct Pool {
    QThreadPool pool;
    Pool()
    {
        const int threads = std::max(1, QThread::idealThreadCount());
        pool.setMaxThreadCount(threads);
        // Every thread is made now, lowers its own scheduling priority and is
        // kept for the life of the process: a pool thread has no start hook,
        // and a thread made later would run at the GUI thread's priority.
        pool.setExpiryTimeout(-1);
        QSemaphore arrived, go, done;
        for (int i = 0; i < threads; ++i) {
            pool.start([&] {
                setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kWorkerNice);
                arrived.release();
                go.acquire();
                done.release();
            });
        }
        arrived.acquire(threads);
        go.release(threads);
        done.acquire(threads);
    }
};

Q_GLOBAL_STATIC(Pool, thePool)

} // namespace

QThreadPool* workerPool()
{
    return &thePool->pool;
}

} // namespace lunessa
