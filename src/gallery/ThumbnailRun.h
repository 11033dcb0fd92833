#pragma once

#include "gallery/GalleryLoading.h"
#include "gallery/ThumbnailEvent.h"
#include "gallery/ThumbnailJob.h"
#include "platform/system/Clock.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <memory>

class QThreadPool;

namespace lunessa {

class ThumbnailPassGate;

// How a thumbnail run reads and watches; tests replace the reader, the clock
// and the thread pool.
struct ThumbnailRunSettings {
    ThumbnailReader reader = defaultThumbnailReader();
    Clock* clock = &systemClock();
    std::chrono::milliseconds watchdogInterval{10'000};
    QThreadPool* pool = nullptr; // previewPool() when none
};

// One thumbnail run: the jobs' images are read on the preview threads
// (previewPool), one task per image and several at once, and one event per
// image is sent, in the order of the jobs, to this object on the GUI thread,
// which hands them on (eventDelivered) and ends with finished(). A watchdog
// ends the run as stalled when a whole interval passes without a new event
// and without a read in progress ticking its progress (ReadProgress); the
// events already buffered are still delivered.
//
// A task sees cancellation only before its read: a read that has begun runs
// to its end, and none begins after. When the last task ends, it releases the
// gate itself, whatever became of this object, so the gate is never left shut
// by a closed gallery. Cancelling (or destroying) the run stops delivery at
// once. Nothing waits for a read in progress: a quit leaves it behind.
class ThumbnailRun : public QObject {
    Q_OBJECT

public:
    // The gate must already have let this run in (tryEnter() returned true).
    ThumbnailRun(QUuid id, QList<ThumbnailJob> jobs, int maxPixelSize, ThumbnailPassGate& gate,
                 ThumbnailRunSettings settings = {}, QObject* parent = nullptr);
    ~ThumbnailRun() override;

    QUuid id() const { return m_id; }
    int jobCount() const { return int(m_jobs.size()); }

    void start();
    void cancel();

    struct Channel;
    struct Progress;

Q_SIGNALS:
    void eventDelivered(const QUuid& run, const lunessa::ThumbnailEvent& event);
    // rendered previews; for a stalled run count = the number of jobs and
    // total = 0, otherwise count = the skipped images and total = the jobs.
    void finished(const QUuid& run, int rendered, int count, int total, bool stalled);

private:
    void deliver();

    QUuid m_id;
    QList<ThumbnailJob> m_jobs;
    int m_maxPixelSize;
    ThumbnailPassGate& m_gate;
    ThumbnailRunSettings m_settings;
    std::shared_ptr<Channel> m_channel;
    std::shared_ptr<Progress> m_progress;
    bool m_started = false;
    bool m_ended = false;
};

} // namespace lunessa
