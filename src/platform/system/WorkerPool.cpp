#include "platform/system/WorkerPool.h"

#include "platform/system/WorkerRun.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lunessa {

namespace {

// Below the GUI thread, so that a busy machine still gives the window its turn
// while the workers keep every other core busy.
constexpr int kWorkerNice = 10;
// Below the workers: a preview is never worth an apply's, an export's or an
// import's time, and it still gets the cores nothing else wants.
constexpr int kPreviewNice = 19;

thread_local bool settled = false;
// A thread of the worker pool: its tasks are the engine's work.
thread_local bool engineThread = false;

void lowerThisThread(int nice = kWorkerNice)
{
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
    settled = true;
}

// The engine's tasks running now, and the previews waiting for none to run.
// Standard locks, which thread checkers see through.
std::atomic<int> engineTasks{0};
std::mutex engineLock;
std::condition_variable engineIdle;
int steppingAside = 0; // under engineLock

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
                lowerThisThread();
                engineThread = true;
                if (arrived.fetchAndAddOrdered(1) + 1 == threads)
                    go.release(threads);
                go.acquire();
            });
        }
    }
};

Q_GLOBAL_STATIC(Pool, thePool)

// As many threads as cores; each lowers its priority with its first task
// (settleWorkerThread), as a thread made later takes its maker's.
Q_GLOBAL_STATIC(QThreadPool, theReaders)

// As many threads as cores, at the lowest priority (settleWorkerThread).
Q_GLOBAL_STATIC(QThreadPool, thePreviews)

} // namespace

void settleSharedPool(int threads)
{
    QThreadPool* shared = QThreadPool::globalInstance();
    threads = std::max(1, threads);
    shared->setExpiryTimeout(-1);
    shared->setMaxThreadCount(threads);
    // Each task holds its thread until every one has a thread, so that as
    // many threads are there, each made here by start() or already there.
    struct Arrivals {
        QAtomicInt arrived;
        QSemaphore go;
    };
    auto arrivals = std::make_shared<Arrivals>();
    for (int i = 0; i < threads; ++i) {
        shared->start(HandedOver([arrivals, threads] {
            if (arrivals->arrived.fetchAndAddOrdered(1) + 1 == threads)
                arrivals->go.release(threads);
            arrivals->go.acquire();
        }));
    }
}

QThreadPool* workerPool()
{
    return &thePool->pool;
}

QThreadPool* readerPool()
{
    return theReaders();
}

QThreadPool* previewPool()
{
    return thePreviews();
}

bool stopReaders()
{
    // Previews still queued are of use to nobody now: they never start.
    if (thePreviews.exists())
        thePreviews->clear();
    for (QThreadPool* pool : {theReaders.exists() ? theReaders() : nullptr,
                              thePreviews.exists() ? thePreviews() : nullptr}) {
        if (pool && !pool->waitForDone(0))
            return false;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
}

WorkerWait::WorkerWait()
    : m_gaveUp(workerPool()->contains(QThread::currentThread()))
{
    if (m_gaveUp)
        workerPool()->releaseThread();
}

WorkerWait::~WorkerWait()
{
    if (m_gaveUp)
        workerPool()->reserveThread();
}

bool stopWorkers(std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    // Short waits, so that a task waiting for the GUI thread is never kept waiting.
    while (!workerPool()->waitForDone(10)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
}

void settleWorkerThread()
{
    if (settled)
        return;
    QThread* thread = QThread::currentThread();
    if (thePreviews.exists() && thePreviews->contains(thread)) {
        lowerThisThread(kPreviewNice);
    } else if (workerPool()->contains(thread)) {
        lowerThisThread();
        engineThread = true;
    } else if (theReaders.exists() && theReaders->contains(thread)) {
        lowerThisThread();
    }
}

EngineWork::EngineWork()
    : m_counted(engineThread)
{
    if (m_counted)
        engineTasks.fetch_add(1, std::memory_order_acq_rel);
}

EngineWork::~EngineWork()
{
    if (!m_counted)
        return;
    if (engineTasks.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        const std::lock_guard locked(engineLock);
        engineIdle.notify_all();
    }
}

void previewsStepAside(std::chrono::milliseconds bound)
{
    if (engineTasks.load(std::memory_order_acquire) == 0)
        return;
    std::unique_lock locked(engineLock);
    ++steppingAside;
    engineIdle.wait_for(locked, bound, [] { return engineTasks.load(std::memory_order_acquire) == 0; });
    --steppingAside;
}

int previewsSteppingAside()
{
    const std::lock_guard locked(engineLock);
    return steppingAside;
}

namespace {

// One forEachOnWorkers call, shared with the pool threads that help; it
// outlives the caller for a helper that starts after every call was taken.
struct ForEach {
    qsizetype count = 0;
    const std::function<void(qsizetype)>* body = nullptr; // read only for a call taken
    std::atomic<qsizetype> next{0};
    std::mutex lock;
    std::condition_variable allReturned;
    qsizetype returned = 0;
    std::exception_ptr failure;

    // Takes calls and makes them until none is left.
    void work()
    {
        for (qsizetype i = next++; i < count; i = next++) {
            std::exception_ptr thrown;
            bool skip = false;
            {
                const std::lock_guard locked(lock);
                skip = bool(failure);
            }
            if (!skip) {
                try {
                    (*body)(i);
                } catch (...) {
                    thrown = std::current_exception();
                }
            }
            const std::lock_guard locked(lock);
            if (thrown && !failure)
                failure = thrown;
            if (++returned == count)
                allReturned.notify_all();
        }
    }
};

} // namespace

void forEachOnWorkers(qsizetype count, const std::function<void(qsizetype)>& body)
{
    if (count <= 0)
        return;
    const auto run = std::make_shared<ForEach>();
    run->count = count;
    run->body = &body;
    const WorkerWait waiting;
    const qsizetype helpers = std::min<qsizetype>(count - 1, workerPool()->maxThreadCount());
    for (qsizetype h = 0; h < helpers; ++h)
        startOnWorker([run] { run->work(); });
    run->work();
    std::unique_lock locked(run->lock);
    run->allReturned.wait(locked, [&run] { return run->returned == run->count; });
    if (run->failure)
        std::rethrow_exception(run->failure);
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
// pass after one atomic read. Standard locks, not Qt's: thread checkers see
// through them.
std::mutex latchLock;
std::condition_variable latchChanged;
std::vector<WorkerLatch::State*> latches;
std::atomic<int> latchCount{0};

} // namespace

void workerCheckpoint(const char* point)
{
    if (latchCount.load(std::memory_order_acquire) == 0)
        return;
    std::unique_lock locked(latchLock);
    for (WorkerLatch::State* state : latches) {
        if (std::strcmp(state->point, point) != 0 || state->open)
            continue;
        ++state->reached;
        ++state->waiting;
        latchChanged.notify_all();
        latchChanged.wait(locked, [state] { return state->open || state->passes > 0; });
        if (!state->open)
            --state->passes;
        --state->waiting;
        latchChanged.notify_all();
        return;
    }
}

WorkerLatch::WorkerLatch(const char* point)
    : m_state(new State{point})
{
    const std::lock_guard locked(latchLock);
    latches.push_back(m_state);
    latchCount.fetch_add(1, std::memory_order_release);
}

WorkerLatch::~WorkerLatch()
{
    std::unique_lock locked(latchLock);
    m_state->open = true;
    latchChanged.notify_all();
    // The workers let through leave the state alone before it goes.
    latchChanged.wait(locked, [this] { return m_state->waiting == 0; });
    latches.erase(std::find(latches.begin(), latches.end(), m_state));
    latchCount.fetch_sub(1, std::memory_order_release);
    delete m_state;
}

bool WorkerLatch::waitUntilReached(int count, int timeoutMs)
{
    std::unique_lock locked(latchLock);
    return latchChanged.wait_for(locked, std::chrono::milliseconds(timeoutMs),
                                 [this, count] { return m_state->reached >= count; });
}

int WorkerLatch::reached() const
{
    const std::lock_guard locked(latchLock);
    return m_state->reached;
}

void WorkerLatch::releaseOne()
{
    const std::lock_guard locked(latchLock);
    ++m_state->passes;
    latchChanged.notify_all();
}

void WorkerLatch::release()
{
    const std::lock_guard locked(latchLock);
    m_state->open = true;
    latchChanged.notify_all();
}

} // namespace lunessa
