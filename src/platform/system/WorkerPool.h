#pragma once

#include <chrono>

class QThreadPool;

namespace lunessa {

// The threads that decode, render, encode, copy files and talk to the desktop.
// They are kept apart from Qt's global pool on purpose: the GUI thread's own
// painting borrows that pool (large fills, image conversions and smooth
// scaling are split into pieces there and the GUI thread waits for them), so
// work of seconds queued in it would freeze the window until a thread came
// free. Every QtConcurrent call of the application names this pool. Its
// threads run at a lower scheduling priority than the GUI thread.
QThreadPool* workerPool();

// Qt's global pool, which the GUI thread's painting borrows (see above), adds
// a thread when a task finds none free, and the thread takes the scheduling
// priority of the thread whose task made it: one made for a worker's or a
// preview's image conversion would run the window's fills below the window,
// behind every busy core. Makes the pool's threads, up to `threads`, from the
// calling thread (the GUI thread, at its priority) and keeps them for the
// life of the process, so that no other thread makes one. The caller does not
// wait for them. GUI thread, before the application's pools hand out work.
void settleSharedPool(int threads);

// At quit, once nothing hands the pool new work: waits until no task of the
// pool runs or is queued, running the GUI thread's events meanwhile (not the
// user's input) so that work finishing there can hand its results back, and
// ends the pool's threads. False when `bound` ran out first: a task still
// runs, and the application object must not go under it. GUI thread only.
bool stopWorkers(std::chrono::milliseconds bound);

// The threads that read pictures for a screen that may go before they are
// read (the editor's pictures and its schedule thumbnail). Such a read fills
// memory of its own and hands values back; once its screen has gone nobody
// waits for what it read, so a quit does not wait for it either
// (stopReaders). Its threads run at the workers' lowered priority.
QThreadPool* readerPool();

// The threads that read the gallery's previews, kept apart from the workers
// so that a fill of thousands never queues ahead of an apply, an export, an
// import or a time-of-day switch. They run below the workers' priority: the
// previews take the cores the engine leaves idle. A quit does not wait for a
// preview being read (stopReaders).
QThreadPool* previewPool();

// Called by a preview read before it begins: waits while work of the
// engine's workers runs (an apply, an export, an import, a time-of-day
// switch), so that previews never take the cores, the caches or the memory
// bandwidth that work needs; at most `bound` at a time, so that a long export
// still lets a preview through now and then. Returns at once when the workers
// are idle. A lower scheduling priority alone does not do this: with a
// preview thread on every core the engine's threads share each core with one.
void previewsStepAside(std::chrono::milliseconds bound = std::chrono::seconds(1));

// The preview reads waiting in previewsStepAside now. Tests only.
int previewsSteppingAside();

// While it lives on a thread of the worker pool, the engine's work counts as
// running (previewsStepAside). Every task handed to a pool thread makes one;
// on other threads it does nothing.
class EngineWork {
public:
    EngineWork();
    ~EngineWork();
    EngineWork(const EngineWork&) = delete;
    EngineWork& operator=(const EngineWork&) = delete;

private:
    bool m_counted;
};

// At quit, once no screen can start a read any more: true when no read of
// readerPool or previewPool runs or waits; what the last ones read is then handed back
// (their results are dropped) and the threads end. False while a read still
// runs, a long decode in an image library, say: the process must then end
// without its teardown (std::_Exit), which would unload the image readers
// under it; nothing of the user's waits for the read. GUI thread only.
bool stopReaders();

// Gives the calling worker's place in the pool up while it waits for other
// work of the pool (a nested map, a future's result, a thread that uses the
// pool), and takes it back when the wait ends. The pool has as many threads as
// cores: on a machine with two, an apply waiting for its slices and a slice
// waiting for its bands hold them all, and the bands never run. Nothing on a
// thread outside the pool.
class WorkerWait {
public:
    WorkerWait();
    ~WorkerWait();
    WorkerWait(const WorkerWait&) = delete;
    WorkerWait& operator=(const WorkerWait&) = delete;

private:
    bool m_gaveUp;
};

// Lowers the calling pool thread's (a worker's or a reader's) scheduling
// priority if it is not lowered yet: the pool starts further threads while
// workers wait, and a thread takes the priority of whichever thread made it,
// the GUI thread's included.
void settleWorkerThread();

// A named point inside work that finishes on a worker: the copies of a save,
// the decode of an editor's images, the reading of an import, the writing of
// an export, a presets write. Nothing happens there in the program; a test holds the worker at the
// point with a WorkerLatch to change the user's state in the meantime.
void workerCheckpoint(const char* point);

// Holds every worker that reaches the named checkpoint while the latch lives,
// until it is let through (release() lets all pass from then on, releaseOne()
// one that waits). The destructor releases everything. Tests only.
class WorkerLatch {
public:
    explicit WorkerLatch(const char* point);
    ~WorkerLatch();
    WorkerLatch(const WorkerLatch&) = delete;
    WorkerLatch& operator=(const WorkerLatch&) = delete;

    // Blocks the calling thread until `count` workers in all have reached the
    // point; false when timeoutMs ran out first.
    bool waitUntilReached(int count = 1, int timeoutMs = 30000);
    int reached() const;
    void releaseOne();
    void release();

    struct State;

private:
    State* m_state;
};

} // namespace lunessa
