#include "gallery/ThumbnailRun.h"

#include "gallery/ThumbnailPassGate.h"
#include "platform/system/ReadProgress.h"
#include "platform/system/WorkerPool.h"
#include "platform/system/WorkerRun.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace lunessa {

PreviewSource PreviewSource::of(const ThumbnailJob& job, int maxPixelSize)
{
    PreviewSource source;
    source.path = job.imagePath;
    source.flipped = job.shouldFlip;
    source.maxPixelSize = maxPixelSize;
    struct stat info {};
    if (!job.imagePath.isEmpty() && ::stat(QFile::encodeName(job.imagePath).constData(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
        source.size = qint64(info.st_size);
        source.modified = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec);
    }
    return source;
}

// The unbounded stream between the producer and the run. Pushes after the
// stream has terminated (finished or cancelled) are lost; terminating it also
// tells the producer to stop before its next image.
struct ThumbnailRun::Channel {
    QMutex mutex;
    std::deque<ThumbnailEvent> buffer;
    std::optional<int> readCount; // known once the files were checked
    bool terminated = false;
    bool wakePending = false;
    ThumbnailRun* receiver = nullptr;
    std::atomic<bool> producerCancelled{false};
    // Ticked by the check and the reads in progress as they get on.
    ReadProgress reading;

    void push(ThumbnailEvent event)
    {
        QMutexLocker lock(&mutex);
        if (terminated)
            return;
        buffer.push_back(std::move(event));
        wakeLocked();
    }

    // What the check found: the outdated previews, and how many images are to be read.
    void checked(std::vector<ThumbnailEvent> outdated, int reads)
    {
        QMutexLocker lock(&mutex);
        if (terminated)
            return;
        for (ThumbnailEvent& event : outdated)
            buffer.push_back(std::move(event));
        readCount = reads;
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

    struct Taken {
        std::deque<ThumbnailEvent> events;
        std::optional<int> readCount;
        bool terminated = false;
    };

    Taken take()
    {
        QMutexLocker lock(&mutex);
        wakePending = false;
        return {std::exchange(buffer, {}), readCount, terminated};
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

constexpr qsizetype kFilesPerTick = 256;

// The reading side of one run, shared by its readers: the jobs left after the
// check, taken in order by whichever reader is free; the events go out in the
// order of the jobs, each as soon as those before it are out.
struct Reads {
    QList<ThumbnailJob> jobs;
    std::vector<PreviewSource> sources;
    int maxPixelSize = 0;
    ThumbnailReader reader;
    std::chrono::milliseconds stepAside{0};
    std::shared_ptr<ThumbnailRun::Channel> channel;
    std::shared_ptr<ThumbnailPassGate::Releaser> releaser;
    std::atomic<qsizetype> next{0};

    QMutex mutex;
    std::vector<std::optional<ThumbnailEvent>> done;
    std::size_t flushed = 0;
    int readersLeft = 0;

    // One reader: reads jobs until none is left or the stream has ended. The
    // last reader to stop closes the stream and releases the gate.
    void read()
    {
        for (;;) {
            if (channel->producerCancelled)
                break;
            // The engine's work comes first: an apply started during a fill
            // takes about its time alone.
            previewsStepAside(stepAside);
            if (channel->producerCancelled)
                break;
            const qsizetype index = next++;
            if (index >= jobs.size())
                break;
            const ThumbnailJob& job = jobs.at(index);
            workerCheckpoint("thumbnail-read");
            std::optional<QImage> image;
            {
                const ReadProgressScope watched(&channel->reading);
                try {
                    image = reader(job.imagePath, maxPixelSize, job.shouldFlip);
                } catch (...) {
                    image.reset();
                }
            }
            ThumbnailEvent event = image && !image->isNull()
                ? ThumbnailEvent::rendered(job.presetId, *image, sources[std::size_t(index)])
                : ThumbnailEvent::skipped(job.presetId);
            image.reset();
            QMutexLocker lock(&mutex);
            done[std::size_t(index)] = std::move(event);
            while (flushed < done.size() && done[flushed]) {
                channel->push(std::move(*done[flushed]));
                done[flushed].reset();
                ++flushed;
            }
        }
        bool last = false;
        {
            QMutexLocker lock(&mutex);
            last = --readersLeft == 0;
        }
        if (last)
            end();
    }

    void end()
    {
        channel->finish();
        // The gate, not the gallery, is the context: the release arrives even
        // when the gallery that started this run is gone.
        releaser->release();
    }
};

// What the producer is given: values only, the GUI's lists shared as they were.
struct Producer {
    ThumbnailRunInputs inputs;
    std::optional<QList<ThumbnailJob>> jobs;
    int maxPixelSize = 0;
    ThumbnailReader reader;
    std::chrono::milliseconds stepAside{0};
    std::shared_ptr<ThumbnailRun::Channel> channel;
    std::shared_ptr<ThumbnailPassGate::Releaser> releaser;
    QThreadPool* pool = nullptr;

    // Makes the jobs, sets aside the cached previews that still stand for
    // their pictures, reports the others outdated, then reads the rest with
    // as many readers as the pool has threads, this one among them.
    void run()
    {
        workerCheckpoint("thumbnail-check");
        auto reads = std::make_shared<Reads>();
        reads->maxPixelSize = maxPixelSize;
        reads->reader = std::move(reader);
        reads->stepAside = stepAside;
        reads->channel = channel;
        reads->releaser = releaser;
        std::vector<ThumbnailEvent> outdated;
        {
            const ReadProgressScope watched(&channel->reading);
            QList<ThumbnailJob> all;
            if (jobs) {
                all = std::move(*jobs);
                jobs.reset();
            } else {
                all.reserve(inputs.presets.size());
                for (const SavedPreset& preset : std::as_const(inputs.presets))
                    all.append(makeThumbnailJob(preset, inputs.isDark, inputs.libraryFolder, inputs.now));
            }
            QSet<QUuid> listed;
            if (!inputs.cached.isEmpty())
                listed.reserve(all.size());
            qsizetype looked = 0;
            for (const ThumbnailJob& job : std::as_const(all)) {
                if (channel->producerCancelled)
                    break;
                PreviewSource source = PreviewSource::of(job, maxPixelSize);
                // A check of thousands of files on a slow disk moves; one
                // stuck in a file system that does not answer does not.
                if (++looked % kFilesPerTick == 0)
                    noteReadProgress();
                const auto held = inputs.cached.constFind(job.presetId);
                if (held != inputs.cached.cend()) {
                    listed.insert(job.presetId);
                    if (source.isKnown() && *held == source)
                        continue;
                    outdated.push_back(ThumbnailEvent::outdated(job.presetId, *held));
                }
                reads->jobs.append(job);
                reads->sources.push_back(std::move(source));
            }
            // Previews of presets that are gone.
            for (auto held = inputs.cached.cbegin(); held != inputs.cached.cend(); ++held) {
                if (!listed.contains(held.key()))
                    outdated.push_back(ThumbnailEvent::outdated(held.key(), held.value()));
            }
        }
        inputs = {};
        reads->done.resize(std::size_t(reads->jobs.size()));
        const int readers = int(std::clamp<qsizetype>(reads->jobs.size(), 1, std::max(1, pool->maxThreadCount())));
        reads->readersLeft = readers;
        channel->checked(std::move(outdated), int(reads->jobs.size()));
        for (int i = 1; i < readers; ++i)
            startOnWorker([reads] { reads->read(); }, pool);
        reads->read();
    }
};

// Ends the run as stalled when a whole interval passes without a new event
// and without the check or a read in progress getting any further: a large
// picture read slowly on a busy machine is not a hung one. Returns when
// cancelled or after declaring the stall.
QCoro::Task<void> watchForStall(std::shared_ptr<ThumbnailRun::Progress> progress,
                                std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep,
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

ThumbnailRun::ThumbnailRun(QUuid id, ThumbnailRunInputs inputs, int maxPixelSize, ThumbnailPassGate& gate,
                           ThumbnailRunSettings settings, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_inputs(std::move(inputs))
    , m_maxPixelSize(maxPixelSize)
    , m_gate(gate)
    , m_settings(std::move(settings))
    , m_channel(std::make_shared<Channel>())
    , m_progress(std::make_shared<Progress>())
    , m_presetCount(int(m_inputs.presets.size()))
{
    m_channel->receiver = this;
}

ThumbnailRun::ThumbnailRun(QUuid id, QList<ThumbnailJob> jobs, int maxPixelSize, ThumbnailPassGate& gate,
                           ThumbnailRunSettings settings, QObject* parent)
    : ThumbnailRun(id, ThumbnailRunInputs{}, maxPixelSize, gate, std::move(settings), parent)
{
    m_presetCount = int(jobs.size());
    m_jobs = std::move(jobs);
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

    auto producer = std::make_shared<Producer>();
    producer->inputs = std::exchange(m_inputs, {});
    producer->jobs = std::exchange(m_jobs, std::nullopt);
    producer->maxPixelSize = m_maxPixelSize;
    producer->reader = m_settings.reader;
    producer->stepAside = m_settings.stepAside;
    producer->channel = m_channel;
    producer->releaser = m_gate.releaser();
    producer->pool = m_settings.pool ? m_settings.pool : previewPool();
    startOnWorker([producer] { producer->run(); }, producer->pool);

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
    auto [events, readCount, terminated] = m_channel->take();
    const QPointer<ThumbnailRun> self(this);
    for (const ThumbnailEvent& event : events) {
        const bool read = event.kind != ThumbnailEvent::Kind::outdated;
        if (event.kind == ThumbnailEvent::Kind::rendered)
            ++m_progress->rendered;
        else if (event.kind == ThumbnailEvent::Kind::skipped)
            ++m_progress->skipped;
        Q_EMIT eventDelivered(m_id, event);
        if (!self || m_ended)
            return;
        if (read)
            ++m_progress->events;
    }
    if (!terminated)
        return;
    m_ended = true;
    m_progress->watchdogCancelled = true;
    // A run stalled in its check has not counted its images yet: all of them
    // were still to be looked at.
    const int total = readCount.value_or(m_presetCount);
    const bool stalled = m_progress->stalled && (!readCount || m_progress->events < total);
    if (stalled)
        Q_EMIT finished(m_id, m_progress->rendered, total, 0, true);
    else
        Q_EMIT finished(m_id, m_progress->rendered, m_progress->skipped, total, false);
}

} // namespace lunessa
