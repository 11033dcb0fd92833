#include "platform/WorkerPool.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSemaphore>
#include <QWaitCondition>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <vector>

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

struct WorkerLatch::State {
    const char* point;
    int reached = 0;
    int passes = 0;        // waiting workers allowed through
    int waiting = 0;
    bool open = false;
};

namespace {

// The latches live only in tests; the program's workers see an empty list and
// pass after one atomic read.
QMutex latchLock;
QWaitCondition latchChanged;
std::vector<WorkerLatch::State*> latches;
QAtomicInt latchCount;

} // namespace

void workerCheckpoint(const char* point)
{
    if (latchCount.loadAcquire() == 0)
        return;
    QMutexLocker locked(&latchLock);
    for (WorkerLatch::State* state : latches) {
        if (std::strcmp(state->point, point) != 0 || state->open)
            continue;
        ++state->reached;
        ++state->waiting;
        latchChanged.wakeAll();
        while (!state->open && state->passes == 0)
            latchChanged.wait(&latchLock);
        if (!state->open)
            --state->passes;
        --state->waiting;
        latchChanged.wakeAll();
        return;
    }
}

WorkerLatch::WorkerLatch(const char* point)
    : m_state(new State{point})
{
    QMutexLocker locked(&latchLock);
    latches.push_back(m_state);
    latchCount.fetchAndAddOrdered(1);
}

WorkerLatch::~WorkerLatch()
{
    QMutexLocker locked(&latchLock);
    m_state->open = true;
    latchChanged.wakeAll();
    // The workers let through leave the state alone before it goes.
    while (m_state->waiting > 0)
        latchChanged.wait(&latchLock);
    latches.erase(std::find(latches.begin(), latches.end(), m_state));
    latchCount.fetchAndSubOrdered(1);
    delete m_state;
}

bool WorkerLatch::waitUntilReached(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locked(&latchLock);
    while (m_state->reached < count) {
        if (!latchChanged.wait(&latchLock, deadline))
            return m_state->reached >= count;
    }
    return true;
}

int WorkerLatch::reached() const
{
    QMutexLocker locked(&latchLock);
    return m_state->reached;
}

void WorkerLatch::releaseOne()
{
    QMutexLocker locked(&latchLock);
    ++m_state->passes;
    latchChanged.wakeAll();
}

void WorkerLatch::release()
{
    QMutexLocker locked(&latchLock);
    m_state->open = true;
    latchChanged.wakeAll();
}

} // namespace lunessa
