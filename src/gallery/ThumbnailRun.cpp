#include "gallery/ThumbnailRun.h"

#include "gallery/ThumbnailPassGate.h"
#include "platform/system/ReadProgress.h"
#include "platform/system/WorkerRun.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace lunessa {

// The unbounded stream between the producer and the run. Pushes after the
// stream has terminated (finished or cancelled) are lost; terminating it also
// tells the producer to stop before its next image.
struct ThumbnailRun::Channel {
    QMutex mutex;
    std::deque<ThumbnailEvent> buffer;
    bool terminated = false;
    bool wakePending = false;
    ThumbnailRun* receiver = nullptr;
    std::atomic<bool> producerCancelled{false};
    // Ticked by the reads in progress as their pictures come in.
    ReadProgress reading;

    void push(ThumbnailEvent event)
    {
        QMutexLocker lock(&mutex);
        if (terminated)
            return;
        buffer.push_back(std::move(event));
        wakeLocked();
    }

    void finish()
    {
        QMutexLocker lock(&mutex);
        if (terminated)
            return;
        terminated = true;
        producerCancelled = true;
        wakeLocked();
    }

    void cancel()
    {
        QMutexLocker lock(&mutex);
        terminated = true;
        producerCancelled = true;
        buffer.clear();
        receiver = nullptr;
    }

    std::pair<std::deque<ThumbnailEvent>, bool> take()
    {
        QMutexLocker lock(&mutex);
        wakePending = false;
        return {std::exchange(buffer, {}), terminated};
    }

private:
    void wakeLocked()
    {
        if (!receiver || wakePending)
            return;
        wakePending = true;
        ThumbnailRun* run = receiver;
        QMetaObject::invokeMethod(run, HandedOver([run] { run->deliver(); }), Qt::QueuedConnection);
    }
};

// Counters of one run, shared by its delivery and its watchdog (GUI thread only).
struct ThumbnailRun::Progress {
    int rendered = 0;
    int skipped = 0;
    int events = 0;
    bool stalled = false;
    bool watchdogCancelled = false;
};

namespace {

using SleepOperation = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

// Ends the run as stalled when a whole interval passes without a new event
// and without a read in progress getting any further: a large picture read
// slowly on a busy machine is not a hung one. Returns when cancelled or after
// declaring the stall.
QCoro::Task<void> watchForStall(std::shared_ptr<ThumbnailRun::Progress> progress, SleepOperation sleep,
                                std::chrono::milliseconds interval, std::shared_ptr<ThumbnailRun::Channel> channel)
{
    const auto now = [&] { return std::pair{progress->events, channel->reading.ticks.load(std::memory_order_relaxed)}; };
    auto noted = now();
    for (;;) {
        co_await sleep(interval);
        if (progress->watchdogCancelled)
            co_return;
        if (now() == noted) {
            progress->stalled = true;
            channel->finish();
            co_return;
        }
        noted = now();
    }
}

} // namespace

ThumbnailRun::ThumbnailRun(QUuid id, QList<ThumbnailJob> jobs, int maxPixelSize, ThumbnailPassGate& gate,
                           ThumbnailRunSettings settings, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_jobs(std::move(jobs))
    , m_maxPixelSize(maxPixelSize)
    , m_gate(gate)
    , m_settings(std::move(settings))
    , m_channel(std::make_shared<Channel>())
    , m_progress(std::make_shared<Progress>())
{
    m_channel->receiver = this;
}

ThumbnailRun::~ThumbnailRun()
{
    cancel();
}

void ThumbnailRun::start()
{
    if (m_started)
        return;
    m_started = true;

    QThreadPool* pool = m_settings.pool ? m_settings.pool : previewPool();
    // One task per image, so every core decodes; the events still go out in
    // the order of the jobs (the grid's), each as soon as those before it
    // are out. The last task to end closes the stream and releases the gate.
    struct Fanout {
        QMutex mutex;
        std::vector<std::optional<ThumbnailEvent>> done;
        std::size_t next = 0;
        int left = 0;
    };
    auto fanout = std::make_shared<Fanout>();
    fanout->done.resize(std::size_t(m_jobs.size()));
    fanout->left = int(m_jobs.size());
    const auto end = [channel = m_channel, releaser = m_gate.releaser()] {
        channel->finish();
        // The gate, not the gallery, is the context: the release arrives even
        // when the gallery that started this run is gone.
        releaser->release();
    };
    if (m_jobs.isEmpty())
        startOnWorker(end, pool);
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        startOnWorker(
            [job = m_jobs[i], index = std::size_t(i), maxPixelSize = m_maxPixelSize, reader = m_settings.reader,
             channel = m_channel, fanout, end] {
                std::optional<ThumbnailEvent> event;
                if (!channel->producerCancelled) {
                    workerCheckpoint("thumbnail-read");
                    const ReadProgressScope watched(&channel->reading);
                    std::optional<QImage> image;
                    try {
                        image = reader(job.imagePath, maxPixelSize, job.shouldFlip);
                    } catch (...) {
                        image.reset();
                    }
                    if (image && !image->isNull())
                        event = ThumbnailEvent::rendered(job.presetId, std::move(*image));
                    else
                        event = ThumbnailEvent::skipped(job.presetId);
                }
                bool last = false;
                {
                    QMutexLocker lock(&fanout->mutex);
                    fanout->done[index] = std::move(event);
                    while (fanout->next < fanout->done.size() && fanout->done[fanout->next]) {
                        channel->push(std::move(*fanout->done[fanout->next]));
                        fanout->done[fanout->next].reset();
                        ++fanout->next;
                    }
                    last = --fanout->left == 0;
                }
                if (last)
                    end();
            },
            pool);
    }

    Clock* clock = m_settings.clock;
    watchForStall(m_progress, [clock](std::chrono::milliseconds d) { return clock->sleep(d); },
                  m_settings.watchdogInterval, m_channel);
}

void ThumbnailRun::cancel()
{
    m_channel->cancel();
    m_progress->watchdogCancelled = true;
    m_ended = true;
}

void ThumbnailRun::deliver()
{
    if (m_ended)
        return;
    auto [events, terminated] = m_channel->take();
    const QPointer<ThumbnailRun> self(this);
    for (const ThumbnailEvent& event : events) {
        if (event.kind == ThumbnailEvent::Kind::rendered)
            ++m_progress->rendered;
        else
            ++m_progress->skipped;
        Q_EMIT eventDelivered(m_id, event);
        if (!self || m_ended)
            return;
        ++m_progress->events;
    }
    if (!terminated)
        return;
    m_ended = true;
    m_progress->watchdogCancelled = true;
    const int total = jobCount();
    const bool stalled = m_progress->stalled && m_progress->events < total;
    if (stalled)
        Q_EMIT finished(m_id, m_progress->rendered, total, 0, true);
    else
        Q_EMIT finished(m_id, m_progress->rendered, m_progress->skipped, total, false);
}

} // namespace lunessa
