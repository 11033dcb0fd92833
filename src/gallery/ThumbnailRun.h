#pragma once

#include "gallery/GalleryLoading.h"
#include "gallery/ThumbnailEvent.h"
#include "gallery/ThumbnailJob.h"
#include "model/SavedPreset.h"
#include "platform/system/Clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTime>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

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
    // The longest a read waits for the engine's work to end (previewsStepAside).
    std::chrono::milliseconds stepAside{1000};
};

// What a run starts from: the gallery's state at the start, taken as it is
// (the lists are shared, not walked), so that starting a run costs the GUI
// thread the same at any size of library. The run makes the jobs from it and
// looks at the files on the preview threads.
struct ThumbnailRunInputs {
    QList<SavedPreset> presets; // in stored order
    bool isDark = true;
    QString libraryFolder;
    QTime now; // for choosing a dynamic preset's image
    // Where each preview the gallery holds was read from, by preset id: one
    // whose picture, mirroring and size are unchanged is not read again.
    QHash<QUuid, PreviewSource> cached;
};

// One thumbnail run. On the preview threads (previewPool) it first makes the
// jobs and compares each file with the preview the gallery holds for it: an
// unchanged one is left alone, a changed one (or one of a preset that is
// gone) is reported outdated, all at once and before any read. Then the
// images left are read several at once, and one event per image is sent, in
// the order of the jobs, to this object on the GUI thread, which hands them
// on (eventDelivered) and ends with finished(). A watchdog ends the run as
// stalled when a whole interval passes without a new event and without the
// check or a read in progress ticking its progress (ReadProgress); the events
// already buffered are still delivered.
//
// A reader sees cancellation only before its read: a read that has begun
// runs to its end, and none begins after. When the last reader ends, it
// releases the gate itself, whatever became of this object, so the gate is
// never left shut by a closed gallery. Cancelling (or destroying) the run
// stops delivery at once. Nothing waits for a read in progress: a quit leaves
// it behind. The reads step aside while the engine's workers are busy
// (previewsStepAside).
class ThumbnailRun : public QObject {
    Q_OBJECT

public:
    // The gate must already have let this run in (tryEnter() returned true).
    ThumbnailRun(QUuid id, ThumbnailRunInputs inputs, int maxPixelSize, ThumbnailPassGate& gate,
                 ThumbnailRunSettings settings = {}, QObject* parent = nullptr);
    // A run of these jobs, with nothing cached.
    ThumbnailRun(QUuid id, QList<ThumbnailJob> jobs, int maxPixelSize, ThumbnailPassGate& gate,
                 ThumbnailRunSettings settings = {}, QObject* parent = nullptr);
    ~ThumbnailRun() override;

    QUuid id() const { return m_id; }

    void start();
    void cancel();

    struct Channel;
    struct Progress;

Q_SIGNALS:
    void eventDelivered(const QUuid& run, const lunessa::ThumbnailEvent& event);
    // rendered previews; for a stalled run count = the images to read and
    // total = 0, otherwise count = the skipped images and total = the images
    // read. Previews left alone as unchanged are not counted.
    void finished(const QUuid& run, int rendered, int count, int total, bool stalled);

private:
    void deliver();

    QUuid m_id;
    ThumbnailRunInputs m_inputs;
    std::optional<QList<ThumbnailJob>> m_jobs; // given instead of made from the presets
    int m_maxPixelSize;
    ThumbnailPassGate& m_gate;
    ThumbnailRunSettings m_settings;
    std::shared_ptr<Channel> m_channel;
    std::shared_ptr<Progress> m_progress;
    int m_presetCount = 0;
    bool m_started = false;
    bool m_ended = false;
};

} // namespace lunessa
