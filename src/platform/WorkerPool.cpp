#include "platform/WorkerPool.h"

#include <QAtomicInt>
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
    QAtomicInt arrived;
    QSemaphore go;

    Pool()
    {
        const int threads = std::max(1, QThread::idealThreadCount());
        pool.setMaxThreadCount(threads);
        // Every thread is made now, lowers its own scheduling priority and is
        // kept for the life of the process: a pool thread has no start hook,
        // and a thread made later would run at the priority of the thread
        // that asked for it. Each first task holds its thread until all have
        // one, so that no thread is missed; the caller does not wait for
        // them (on a busy machine that takes a while).
        pool.setExpiryTimeout(-1);
        for (int i = 0; i < threads; ++i) {
            pool.start([this, threads] {
                setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kWorkerNice);
                if (arrived.fetchAndAddOrdered(1) + 1 == threads)
                    go.release(threads);
                go.acquire();
            });
        }
    }
};

Q_GLOBAL_STATIC(Pool, thePool)

} // namespace

QThreadPool* workerPool()
{
    return &thePool->pool;
}

} // namespace lunessa
