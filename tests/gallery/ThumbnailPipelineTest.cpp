#include "FakeGalleryEngine.h"
#include "support/EventLoopWait.h"

#include "gallery/GalleryLoading.h"
#include "gallery/GalleryModel.h"
#include "gallery/ThumbnailPassGate.h"
#include "gallery/ThumbnailRun.h"
#include "model/AppNavigation.h"
#include "platform/system/Clock.h"
#include "platform/system/ReadProgress.h"
#include "platform/system/WorkerPool.h"
#include "platform/system/WorkerRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFile>
#include <QThreadPool>

using namespace lunessa;
using namespace lunessa::test;
using namespace std::chrono_literals;

namespace {

// Pumps the event loop until the condition holds (the worker thread's reads
// are tiny; this never waits long).
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return processEventsUntil(condition, timeoutMs, 5);
}

// Reads by file name: "bad*" is unreadable, "slow*" waits until released,
// anything else gives a 960 x 600 picture. Records what it was asked for.
struct FakeReader {
    QMutex mutex;
    QStringList paths;
    QList<int> sizes;
    QSemaphore slowGate;
    std::atomic<int> slowWaiting{0};

    ThumbnailReader reader()
    {
        return [this](const QString& path, int maxPixelSize, bool) -> std::optional<QImage> {
            {
                QMutexLocker lock(&mutex);
                paths.append(path);
                sizes.append(maxPixelSize);
            }
            const QString name = path.section(u'/', -1);
            if (name.startsWith(u"slow")) {
                ++slowWaiting;
                slowGate.acquire();
            }
            if (name.startsWith(u"bad"))
                return std::nullopt;
            QImage image(960, 600, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            return image;
        };
    }
};

// Collects the gallery's log lines.
struct LogCapture {
    static inline QStringList lines;
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (QByteArray(context.category) == "gallery")
            lines.append(QStringLiteral("%1 %2").arg(type == QtCriticalMsg ? "error" : "info", message));
    }
    QtMessageHandler previous;
    LogCapture()
    {
        lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("gallery.info=true"));
        previous = qInstallMessageHandler(handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

class ThumbnailPipeline : public ::testing::Test {
protected:
    FakeGalleryEngine engine;
    AppNavigation navigation;
    ThumbnailPassGate gate;
    ManualClock clock;
    FakeReader reads;
    QThreadPool pool;

    // One thread: the reads run one after another in the order of the grid,
    // so a test can tell which read had begun when a run was cancelled.
    ThumbnailPipeline() { pool.setMaxThreadCount(1); }

    std::unique_ptr<GalleryModel> makeModel()
    {
        GalleryModel::Settings settings;
        settings.run.reader = reads.reader();
        settings.run.clock = &clock;
        settings.run.pool = &pool;
        settings.screenScale = 2.0;
        return std::make_unique<GalleryModel>(engine, navigation, gate, settings);
    }

    void TearDown() override
    {
        reads.slowGate.release(100);
        pool.waitForDone();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(ThumbnailPassGateTest, LetsOneProducerInAndRemembersRefusedStarts)
{
    ThumbnailPassGate gate;
    QSignalSpy outstanding(&gate, &ThumbnailPassGate::outstandingChanged);
    QSignalSpy holding(&gate, &ThumbnailPassGate::isHoldingChanged);

    EXPECT_TRUE(gate.tryEnter());
    EXPECT_EQ(gate.outstanding(), 1);
    EXPECT_FALSE(gate.tryEnter());
    EXPECT_FALSE(gate.tryEnter());
    EXPECT_TRUE(gate.isHolding());
    EXPECT_EQ(outstanding.size(), 1);
    EXPECT_EQ(holding.size(), 1); // storing the same value again tells nobody

    gate.leave();
    EXPECT_EQ(gate.outstanding(), 0);
    gate.leave();
    EXPECT_EQ(gate.outstanding(), 0); // never below 0
    EXPECT_TRUE(gate.tryEnter());
    EXPECT_FALSE(gate.isHolding());
}

TEST(GalleryLoadingTest, ChoosesThePreviewImageOfEachKindOfPreset)
{
    const QString lib = QStringLiteral("/lib");
    auto lightDark = [](const TimeVariant& a, const TimeVariant& b) {
        SavedPreset p = makePreset(QStringLiteral("LD"), QStringLiteral("own.jpg"), true, true);
        p.timeVariants = {a, b};
        return p;
    };
    struct Case {
        const char* what;
        SavedPreset preset;
        bool dark;
        QTime now;
        QString expected;
    };
    SavedPreset dyn = makePreset(QStringLiteral("D"), QStringLiteral("own.jpg"), true);
    dyn.timeVariants = {makeVariant(QStringLiteral("six.jpg"), 6), makeVariant(QStringLiteral("eighteen.jpg"), 18)};
    SavedPreset wrap = makePreset(QStringLiteral("W"), QStringLiteral("own.jpg"), true);
    wrap.timeVariants = {makeVariant(QStringLiteral("ten-past.jpg"), 0, 10), makeVariant(QStringLiteral("noon.jpg"), 12)};
    SavedPreset ldOne = makePreset(QStringLiteral("L1"), QStringLiteral("own.jpg"), true, true);
    ldOne.timeVariants = {makeVariant(QStringLiteral("only.jpg"), 12)};
    SavedPreset ldThree = ldOne;
    ldThree.timeVariants = {makeVariant(QStringLiteral("a.jpg"), 1), makeVariant(QStringLiteral("b.jpg"), 2),
                            makeVariant(QStringLiteral("c.jpg"), 3)};
    const QTime noon(12, 0);
    const std::vector<Case> cases{
        {"7/20 light", lightDark(makeVariant("seven.jpg", 7), makeVariant("twenty.jpg", 20)), false, noon, "twenty.jpg"},
        {"7/20 dark", lightDark(makeVariant("seven.jpg", 7), makeVariant("twenty.jpg", 20)), true, noon, "seven.jpg"},
        {"12/0 light", lightDark(makeVariant("day.jpg", 12), makeVariant("night.jpg", 0)), false, noon, "day.jpg"},
        {"12/0 dark", lightDark(makeVariant("day.jpg", 12), makeVariant("night.jpg", 0)), true, noon, "night.jpg"},
        {"same hour light", lightDark(makeVariant("first.jpg", 9), makeVariant("second.jpg", 9)), false, noon, "first.jpg"},
        {"same hour dark", lightDark(makeVariant("first.jpg", 9), makeVariant("second.jpg", 9)), true, noon, "second.jpg"},
        {"light/dark of one variant", ldOne, false, noon, "own.jpg"},
        {"light/dark of three variants", ldThree, true, noon, "own.jpg"},
        {"dynamic 11:59", dyn, false, QTime(11, 59), "six.jpg"},
        {"dynamic 12:00 tie", dyn, false, QTime(12, 0), "six.jpg"},
        {"dynamic 12:01", dyn, false, QTime(12, 1), "eighteen.jpg"},
        {"no wrap at 23:55", wrap, false, QTime(23, 55), "noon.jpg"},
        {"static", makePreset("S", "own.jpg"), true, noon, "own.jpg"},
    };
    for (const Case& c : cases) {
        const ThumbnailJob job = makeThumbnailJob(c.preset, c.dark, lib, c.now);
        EXPECT_EQ(job.imagePath, lib + u'/' + c.expected) << c.what;
        EXPECT_EQ(job.presetId, c.preset.id) << c.what;
    }

    // The flip comes from the chosen variant, or from the preset itself.
    SavedPreset flipped = lightDark(makeVariant("day.jpg", 12, 0, true), makeVariant("night.jpg", 0));
    EXPECT_TRUE(makeThumbnailJob(flipped, false, lib, noon).shouldFlip);
    EXPECT_FALSE(makeThumbnailJob(flipped, true, lib, noon).shouldFlip);
    SavedPreset own = makePreset("S", "own.jpg");
    own.isFlipped = true;
    EXPECT_TRUE(makeThumbnailJob(own, false, lib, noon).shouldFlip);

    // A name that leaves the library folder is never joined to it.
    EXPECT_TRUE(makeThumbnailJob(makePreset("X", "../../etc/passwd"), false, lib, noon).imagePath.isEmpty());
}

TEST(GalleryLoadingTest, SizesAndTexts)
{
    EXPECT_EQ(previewMaxPixelSize(1.0), 480);
    EXPECT_EQ(previewMaxPixelSize(2.0), 960);
    EXPECT_EQ(previewMaxPixelSize(1.25), 600);
    EXPECT_EQ(previewMaxPixelSize(1.0 + 1.0 / 960), 481); // a half pixel rounds away from zero

    EXPECT_EQ(stalledNotice(0), "Previews stopped loading. Your wallpapers are all still here.");
    EXPECT_EQ(stalledNotice(-1), stalledNotice(0));
    EXPECT_EQ(stalledNotice(1), "Previews stopped loading. One image is still being read, so trying again has to wait.");

    EXPECT_EQ(runSummary(2, 5, 0, true), std::pair(true, QStringLiteral("Thumbnail run stalled at 2 of 5 images")));
    EXPECT_EQ(runSummary(0, 3, 3, false),
              std::pair(false, QStringLiteral("Thumbnail run skipped 3 of 3 unreadable images")));
    EXPECT_EQ(runSummary(4, 0, 4, false), std::nullopt);

}

TEST_F(ThumbnailPipeline, RunWithoutPresetsEndsLoadedWithoutALogLine)
{
    LogCapture log;
    auto model = makeModel();
    model->startThumbnailLoad();
    ASSERT_TRUE(waitUntil([&] { return model->loadPhase() == GalleryPhase::loaded && gate.outstanding() == 0; }));
    EXPECT_TRUE(LogCapture::lines.isEmpty());
}

TEST_F(ThumbnailPipeline, DeliversPreviewsAtPointSizeAndCountsUnreadableImages)
{
    LogCapture log;
    engine.m_presets = {makePreset("A", "a.jpg"), makePreset("B", "bad.jpg"), makePreset("C", "c.jpg")};
    auto model = makeModel();
    model->startThumbnailLoad();
    EXPECT_EQ(model->contentState(), GalleryModel::ContentState::loading);
    ASSERT_TRUE(waitUntil([&] { return model->loadPhase() == GalleryPhase::loaded; }));

    EXPECT_EQ(reads.sizes, (QList<int>{960, 960, 960}));
    EXPECT_EQ(reads.paths, (QStringList{"/library/a.jpg", "/library/bad.jpg", "/library/c.jpg"}));
    ASSERT_EQ(model->thumbnailCache().size(), 2);
    const QPixmap preview = model->thumbnailCache().value(engine.m_presets[0].id).toPixmap();
    EXPECT_EQ(preview.deviceIndependentSize(), QSizeF(480, 300));
    EXPECT_EQ(model->reportedPresets().size(), 3);
    EXPECT_EQ(LogCapture::lines, QStringList{"info Thumbnail run skipped 1 of 3 unreadable images"});
    EXPECT_EQ(model->contentState(), GalleryModel::ContentState::grid);
    ASSERT_TRUE(waitUntil([&] { return gate.outstanding() == 0; }));

    // Every image unreadable: still loaded, one info line.
    LogCapture::lines.clear();
    engine.setPresets({makePreset("X", "bad1.jpg"), makePreset("Y", "bad2.jpg"), makePreset("Z", "bad3.jpg")});
    ASSERT_TRUE(waitUntil([&] { return model->loadPhase() == GalleryPhase::loaded && gate.outstanding() == 0; }));
    EXPECT_EQ(LogCapture::lines, QStringList{"info Thumbnail run skipped 3 of 3 unreadable images"});
    EXPECT_FALSE(model->showsFailureBanner());
}

TEST(ThumbnailRunTest, ReadsSideBySideAndDeliversInTheOrderOfTheJobs)
{
    FakeReader reads;
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    ThumbnailPassGate gate;
    ASSERT_TRUE(gate.tryEnter());
    const QList<ThumbnailJob> jobs{{QUuid::createUuid(), QStringLiteral("/l/slow.jpg"), false},
                                   {QUuid::createUuid(), QStringLiteral("/l/b.jpg"), false},
                                   {QUuid::createUuid(), QStringLiteral("/l/bad.jpg"), false}};
    ThumbnailRunSettings settings;
    settings.reader = reads.reader();
    settings.pool = &pool;
    ManualClock clock;
    settings.clock = &clock;
    ThumbnailRun run(QUuid::createUuid(), jobs, 960, gate, settings);
    QList<QUuid> delivered;
    QObject::connect(&run, &ThumbnailRun::eventDelivered,
                     [&](const QUuid&, const ThumbnailEvent& event) { delivered.append(event.presetId); });
    bool finished = false;
    QObject::connect(&run, &ThumbnailRun::finished, [&](const QUuid&, int rendered, int skipped, int total, bool stalled) {
        finished = true;
        EXPECT_EQ(rendered, 2);
        EXPECT_EQ(skipped, 1);
        EXPECT_EQ(total, 3);
        EXPECT_FALSE(stalled);
    });
    run.start();
    // The later images are read while the first one's read hangs, but wait for it.
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker lock(&reads.mutex);
        return reads.slowWaiting == 1 && reads.paths.size() == 3;
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.isEmpty());
    reads.slowGate.release();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(delivered, (QList<QUuid>{jobs[0].presetId, jobs[1].presetId, jobs[2].presetId}));
    pool.waitForDone();
    ASSERT_TRUE(waitUntil([&] { return gate.outstanding() == 0; }));
}

// A large picture read slowly (a busy machine, a 48-megapixel HEIC) ticks its
// progress as its tiles come in: the watchdog lets it go on however long it
// takes, and still ends the run once the read stops moving.
TEST(ThumbnailRunTest, WatchdogWaitsForASlowReadThatMovesAndStallsOneThatStops)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    ThumbnailPassGate gate;
    ManualClock clock;
    QSemaphore step;
    QSemaphore ticked;
    ThumbnailRunSettings settings;
    settings.pool = &pool;
    settings.clock = &clock;
    settings.reader = [&](const QString& path, int, bool) -> std::optional<QImage> {
        // "moving" ticks twice and returns; "stuck" ticks once and hangs.
        const int steps = path.endsWith(u"moving.heic") ? 2 : 1;
        for (int i = 0; i < steps; ++i) {
            step.acquire();
            noteReadProgress();
            ticked.release();
        }
        if (path.endsWith(u"stuck.heic"))
            step.acquire();
        QImage image(96, 64, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return image;
    };
    const QList<ThumbnailJob> jobs{{QUuid::createUuid(), QStringLiteral("/l/moving.heic"), false},
                                   {QUuid::createUuid(), QStringLiteral("/l/stuck.heic"), false}};
    ASSERT_TRUE(gate.tryEnter());
    ThumbnailRun run(QUuid::createUuid(), jobs, 960, gate, settings);
    int delivered = 0;
    std::optional<std::tuple<int, int, int, bool>> ending;
    QObject::connect(&run, &ThumbnailRun::eventDelivered, [&] { ++delivered; });
    QObject::connect(&run, &ThumbnailRun::finished, [&](const QUuid&, int rendered, int count, int total,
                                                        bool stalled) { ending = {rendered, count, total, stalled}; });
    run.start();

    // Two whole intervals pass during the first read; it ticks in each.
    for (int interval = 0; interval < 2; ++interval) {
        step.release();
        ASSERT_TRUE(ticked.tryAcquire(1, 5000));
        clock.advance(10s);
        QCoreApplication::processEvents();
        EXPECT_FALSE(ending) << "interval " << interval;
    }
    ASSERT_TRUE(waitUntil([&] { return delivered == 1; }));
    clock.advance(10s); // the preview arrived in this interval
    step.release();     // the second read ticks once, then hangs
    ASSERT_TRUE(ticked.tryAcquire(1, 5000));
    clock.advance(10s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ending);
    clock.advance(10s); // nothing moved in this one
    ASSERT_TRUE(waitUntil([&] { return ending.has_value(); }));
    EXPECT_EQ(*ending, std::make_tuple(1, 2, 0, true));
    step.release();
    pool.waitForDone();
    ASSERT_TRUE(waitUntil([&] { return gate.outstanding() == 0; }));
}

TEST_F(ThumbnailPipeline, StalledRunFailsAndTheHeldRunStartsOnceTheReadEnds)
{
    LogCapture log;
    engine.m_presets = {makePreset("A", "slow.jpg"), makePreset("B", "b.jpg")};
    auto model = makeModel();
    model->startThumbnailLoad();
    ASSERT_TRUE(waitUntil([&] { return reads.slowWaiting == 1; }));
    const QUuid firstRun = model->loadRun();

    clock.advance(9999ms);
    EXPECT_EQ(model->loadPhase(), GalleryPhase::loading);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return model->loadPhase() == GalleryPhase::failed; }));
    EXPECT_EQ(LogCapture::lines, QStringList{"error Thumbnail run stalled at 0 of 2 images"});
    EXPECT_TRUE(model->showsFailureBanner());
    EXPECT_EQ(gate.outstanding(), 1); // the hung read still holds the gate
    EXPECT_FALSE(model->canRetryThumbnails());

    // Starts asked for meanwhile change nothing visible.
    model->startThumbnailLoad();
    engine.setPresets(engine.m_presets + QList<SavedPreset>{makePreset("C", "c.jpg")});
    EXPECT_TRUE(gate.isHolding());
    EXPECT_EQ(model->loadRun(), firstRun);
    EXPECT_EQ(model->loadPhase(), GalleryPhase::failed);
    model->dismissFailure();
    EXPECT_FALSE(model->showsFailureBanner());

    // The read ends: the producer stops before its next image, releases the
    // gate, and exactly one new run starts.
    reads.slowGate.release(2); // the hung read, and the new run's read of the same file
    ASSERT_TRUE(waitUntil([&] { return model->loadRun() != firstRun; }));
    ASSERT_TRUE(waitUntil([&] { return model->loadPhase() == GalleryPhase::loaded && gate.outstanding() == 0; }));
    EXPECT_FALSE(gate.isHolding());
    EXPECT_EQ(model->thumbnailCache().size(), 3);
    EXPECT_EQ(reads.paths.count("/library/b.jpg"), 1); // the stalled producer never read it
    EXPECT_FALSE(model->hasDismissedFailure());
}

TEST_F(ThumbnailPipeline, RunThatEndsFailedKeepsItsPreviewsAndTheBannerComesBackNextFailure)
{
    engine.m_presets = {makePreset("A", "a.jpg"), makePreset("B", "slow.jpg")};
    auto model = makeModel();
    model->startThumbnailLoad();
    ASSERT_TRUE(waitUntil([&] { return reads.slowWaiting == 1 && model->thumbnailCache().size() == 1; }));
    clock.advance(10s); // one event arrived in the first interval: goes on
    EXPECT_EQ(model->loadPhase(), GalleryPhase::loading);
    clock.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return model->loadPhase() == GalleryPhase::failed; }));
    EXPECT_EQ(model->thumbnailCache().size(), 1);
    const auto pending = model->cardState(engine.m_presets[1]);
    EXPECT_FALSE(pending.isThumbnailPending); // shows "No preview" now
    EXPECT_TRUE(pending.thumbnail.isNull());
}

TEST_F(ThumbnailPipeline, ClosedGalleryNeverLeavesTheGateShut)
{
    engine.m_presets = {makePreset("A", "slow.jpg"), makePreset("B", "b.jpg")};
    auto model = makeModel();
    model->startThumbnailLoad();
    ASSERT_TRUE(waitUntil([&] { return reads.slowWaiting == 1; }));
    model.reset(); // the route changed: the gallery screen is gone
    EXPECT_EQ(gate.outstanding(), 1);
    reads.slowGate.release(2); // the hung read, and the next gallery's read of the same file
    ASSERT_TRUE(waitUntil([&] { return gate.outstanding() == 0; }));
    EXPECT_EQ(reads.paths.size(), 1); // the producer stopped before its next image

    // A new gallery shares the gate and starts at once.
    auto next = makeModel();
    next->appeared();
    ASSERT_TRUE(waitUntil([&] { return next->loadPhase() == GalleryPhase::loaded; }));
}

TEST_F(ThumbnailPipeline, NewGalleryWaitsForTheOldProducerThenStarts)
{
    engine.m_presets = {makePreset("A", "slow.jpg")};
    auto old = makeModel();
    old->startThumbnailLoad();
    ASSERT_TRUE(waitUntil([&] { return reads.slowWaiting == 1; }));
    old.reset();
    engine.m_presets = {makePreset("B", "b.jpg")};
    auto next = makeModel();
    next->appeared();
    EXPECT_TRUE(gate.isHolding());
    EXPECT_EQ(next->loadPhase(), GalleryPhase::loading);
    reads.slowGate.release();
    ASSERT_TRUE(waitUntil([&] { return next->loadPhase() == GalleryPhase::loaded; }));
    EXPECT_EQ(next->thumbnailCache().size(), 1);
}

TEST_F(ThumbnailPipeline, EventsAndEndingsOfAnEarlierRunChangeNothing)
{
    engine.m_presets = {makePreset("A", "a.jpg")};
    auto model = makeModel();
    model->startThumbnailLoad();
    ASSERT_TRUE(waitUntil([&] { return model->loadPhase() == GalleryPhase::loaded; }));
    const QUuid stale = QUuid::createUuid();
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    model->applyThumbnailEvent(ThumbnailEvent::rendered(QUuid::createUuid(), image), stale, 2);
    model->finishThumbnailRun(stale, 0, 1, 0, true);
    EXPECT_EQ(model->thumbnailCache().size(), 1);
    EXPECT_EQ(model->reportedPresets().size(), 1);
    EXPECT_EQ(model->loadPhase(), GalleryPhase::loaded);
}

// A new run reads only the previews whose picture, mirroring or size changed
// since they were read; the others stay on their cards meanwhile.
TEST_F(ThumbnailPipeline, AChangeOfTheListReadsOnlyWhatChanged)
{
    QTemporaryDir library;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(library.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        write(QString::fromLatin1(name), "picture");
    engine.m_library = library.path();
    const SavedPreset a = makePreset("A", "a.jpg");
    const SavedPreset b = makePreset("B", "b.jpg");
    SavedPreset c = makePreset("C", "c.jpg");
    engine.m_presets = {a, b};
    auto model = makeModel();
    auto settle = [&] {
        return waitUntil([&] { return model->loadPhase() == GalleryPhase::loaded && gate.outstanding() == 0; });
    };
    auto readNames = [&] {
        QMutexLocker lock(&reads.mutex);
        QStringList names;
        for (const QString& path : std::exchange(reads.paths, {}))
            names.append(path.section(u'/', -1));
        return names;
    };
    model->startThumbnailLoad();
    ASSERT_TRUE(settle());
    EXPECT_EQ(readNames(), (QStringList{"a.jpg", "b.jpg"}));
    const GalleryThumbnail aPreview = model->thumbnailCache().value(a.id);
    ASSERT_FALSE(aPreview.isNull());

    // A wallpaper added: the others stay on their cards, reported at once.
    engine.setPresets({a, b, c});
    EXPECT_EQ(model->loadPhase(), GalleryPhase::loading);
    EXPECT_EQ(model->contentState(), GalleryModel::ContentState::grid);
    EXPECT_EQ(model->cardState(a).thumbnail, aPreview);
    EXPECT_FALSE(model->cardState(b).isThumbnailPending);
    EXPECT_TRUE(model->cardState(c).isThumbnailPending);
    ASSERT_TRUE(settle());
    EXPECT_EQ(readNames(), QStringList{"c.jpg"});
    EXPECT_EQ(model->thumbnailCache().size(), 3);

    // A picture changed on disk, a wallpaper mirrored, one deleted.
    write("b.jpg", "another picture");
    c.isFlipped = true;
    engine.setPresets({b, c});
    ASSERT_TRUE(settle());
    EXPECT_EQ(readNames(), (QStringList{"b.jpg", "c.jpg"}));
    EXPECT_EQ(model->thumbnailCache().size(), 2);
    EXPECT_FALSE(model->thumbnailCache().contains(a.id));
}

// The start of a run hands the gallery's list and cache over as they are:
// which cached previews are still good is found out on the preview threads,
// after the start has returned. The cards keep their previews meanwhile.
TEST_F(ThumbnailPipeline, TheStartLooksAtNoFileAndTheProducerFindsWhatChanged)
{
    QTemporaryDir library;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(library.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        write(QString::fromLatin1(name), "picture");
    engine.m_library = library.path();
    const SavedPreset a = makePreset("A", "a.jpg");
    const SavedPreset b = makePreset("B", "b.jpg");
    const SavedPreset c = makePreset("C", "c.jpg");
    engine.m_presets = {a, b};
    auto model = makeModel();
    model->startThumbnailLoad();
    ASSERT_TRUE(waitUntil([&] { return model->loadPhase() == GalleryPhase::loaded && gate.outstanding() == 0; }));
    {
        QMutexLocker lock(&reads.mutex);
        reads.paths.clear();
    }
    const GalleryThumbnail bPreview = model->thumbnailCache().value(b.id);

    WorkerLatch check("thumbnail-check");
    engine.setPresets({a, b, c});
    ASSERT_TRUE(check.waitUntilReached(1, 5000)) << "the files are looked at by the producer";
    // b's picture changes after the start has returned: the producer sees it.
    write("b.jpg", "another picture");
    EXPECT_EQ(model->cardState(b).thumbnail, bPreview);
    EXPECT_FALSE(model->cardState(b).isThumbnailPending);
    EXPECT_TRUE(model->cardState(c).isThumbnailPending);
    check.release();
    ASSERT_TRUE(waitUntil([&] { return model->loadPhase() == GalleryPhase::loaded && gate.outstanding() == 0; }));
    QStringList names;
    for (const QString& path : reads.paths)
        names.append(path.section(u'/', -1));
    EXPECT_EQ(names, (QStringList{"b.jpg", "c.jpg"}));
    EXPECT_EQ(model->thumbnailCache().size(), 3);
    EXPECT_EQ(model->reportedPresets().size(), 3);
}

// While the producer looks at the files, the list changes again or the
// gallery closes: the run it looked for is dropped, the next one reads what
// the list holds now, and the gate opens again either way.
TEST_F(ThumbnailPipeline, AListChangedOrAGalleryClosedWhileTheProducerLooksIsFollowed)
{
    QTemporaryDir library;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QFile file(library.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
    }
    engine.m_library = library.path();
    const SavedPreset a = makePreset("A", "a.jpg");
    const SavedPreset b = makePreset("B", "b.jpg");
    const SavedPreset c = makePreset("C", "c.jpg");
    engine.m_presets = {a};
    auto model = makeModel();
    model->startThumbnailLoad();
    ASSERT_TRUE(waitUntil([&] { return model->loadPhase() == GalleryPhase::loaded && gate.outstanding() == 0; }));

    {
        WorkerLatch check("thumbnail-check");
        engine.setPresets({a, b});
        ASSERT_TRUE(check.waitUntilReached(1, 5000));
        engine.setPresets({a, c}); // b gone, c new, before the first look has ended
        check.release();
    }
    ASSERT_TRUE(waitUntil([&] {
        return model->loadPhase() == GalleryPhase::loaded && gate.outstanding() == 0
            && model->thumbnailCache().contains(c.id);
    }));
    EXPECT_FALSE(model->thumbnailCache().contains(b.id));
    EXPECT_EQ(model->thumbnailCache().size(), 2);
    EXPECT_FALSE(model->cardState(c).isThumbnailPending);

    {
        WorkerLatch check("thumbnail-check");
        engine.setPresets({a, b, c});
        ASSERT_TRUE(check.waitUntilReached(1, 5000));
        model.reset(); // the gallery closes
        check.release();
    }
    ASSERT_TRUE(waitUntil([&] { return gate.outstanding() == 0; }));
    auto next = makeModel();
    next->startThumbnailLoad();
    ASSERT_TRUE(waitUntil([&] { return next->loadPhase() == GalleryPhase::loaded && gate.outstanding() == 0; }));
    EXPECT_EQ(next->thumbnailCache().size(), 3);
}

// An apply, an export or an import started during a fill gets the cores: a
// preview read waits to begin until the engine's work has ended.
TEST(ThumbnailRunTest, PreviewReadsWaitForTheEnginesWork)
{
    FakeReader reads;
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    ThumbnailPassGate gate;
    ASSERT_TRUE(gate.tryEnter());
    ThumbnailRunSettings settings;
    settings.reader = reads.reader();
    settings.pool = &pool;
    settings.stepAside = std::chrono::hours(1); // a wait that ends only with the engine's work
    ManualClock clock;
    settings.clock = &clock;

    WorkerLatch engine("engine-work");
    startOnWorker([] { workerCheckpoint("engine-work"); });
    ASSERT_TRUE(engine.waitUntilReached(1, 5000));
    const QList<ThumbnailJob> jobs{{QUuid::createUuid(), QStringLiteral("/l/a.jpg"), false},
                                   {QUuid::createUuid(), QStringLiteral("/l/b.jpg"), false}};
    ThumbnailRun run(QUuid::createUuid(), jobs, 960, gate, settings);
    bool finished = false;
    QObject::connect(&run, &ThumbnailRun::finished, [&] { finished = true; });
    run.start();
    ASSERT_TRUE(waitUntil([] { return previewsSteppingAside() == 2; }));
    {
        QMutexLocker lock(&reads.mutex);
        EXPECT_TRUE(reads.paths.isEmpty());
    }
    engine.release();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(reads.paths.size(), 2);
    pool.waitForDone();
    ASSERT_TRUE(waitUntil([&] { return gate.outstanding() == 0; }));
}
