#include "engine/WallpaperEngineFixture.h"

#include "gallery/ThumbnailPassGate.h"
#include "gallery/ThumbnailRun.h"
#include "platform/formats/Uuid.h"
#include "platform/system/WorkerPool.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QThreadPool>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

// The gallery's previews load while a time-based apply renders. The apply
// gives its pool places up while it waits for its slices (WorkerWait), which
// hands queued tasks to idle threads; when the previews shared that pool, a
// preview task queued at any priority but the pool's default broke the pool's
// queue there and the process died, often within a few rounds. The previews
// have threads of their own now; both pools are in play here.
class SharedWorkerPool : public WallpaperEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        screens->setScreens({test::screenInfo(11, {0, 0, 320, 180}, QStringLiteral("Left")),
                             test::screenInfo(22, {320, 0, 320, 180}, QStringLiteral("Right"))});
    }
};

TEST_F(SharedWorkerPool, PreviewsLoadWhileATimeBasedApplyRendersRoundAfterRound)
{
    ThumbnailPassGate gate;
    ManualClock watchdogClock;
    ThumbnailRunSettings run;
    run.clock = &watchdogClock;
    run.reader = [](const QString&, int, bool) -> std::optional<QImage> {
        QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkGreen);
        return image.scaled(120, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    ASSERT_EQ(run.pool, nullptr); // the previews' own threads
    // As on a machine with two cores, where the tasks queue most.
    const int threads = workerPool()->maxThreadCount();
    workerPool()->setMaxThreadCount(2);
    const auto restore = qScopeGuard([threads] { workerPool()->setMaxThreadCount(threads); });

    SavedPreset wallpaper;
    wallpaper.id = newUuid();
    wallpaper.isDynamic = true;
    QList<QImage> images;
    for (int hour : {6, 12, 18}) {
        TimeVariant v;
        v.id = newUuid();
        v.hour = hour;
        v.scale = 1;
        wallpaper.timeVariants.append(v);
        images.append(solidImage(QColor::fromHsv(hour * 10, 200, 200), {640, 180}));
    }

    // Each round one apply, and a gallery of one card loading its preview
    // again and again while it runs, as it does after each Duplicate or
    // Delete. A lone preview task is the one the pool's hand-off lost.
    int runs = 0;
    for (int round = 0; round < 30; ++round) {
        bool applied = false;
        QObject context;
        QCoro::connect(engine().applyDynamic(wallpaper, images, 1), &context, [&] { applied = true; });
        while (!applied) {
            ASSERT_TRUE(gate.tryEnter());
            ThumbnailRun thumbnails(newUuid(), {{newUuid(), QStringLiteral("/library/card.png"), false}}, 240, gate,
                                    run);
            int delivered = 0;
            bool finished = false;
            QObject::connect(&thumbnails, &ThumbnailRun::eventDelivered, [&] { ++delivered; });
            QObject::connect(&thumbnails, &ThumbnailRun::finished, [&] { finished = true; });
            thumbnails.start();
            ASSERT_TRUE(spinUntil([&] { return finished && gate.outstanding() == 0; })) << "round " << round;
            EXPECT_EQ(delivered, 1);
            ++runs;
        }
        EXPECT_EQ(engine().lastError(), std::nullopt) << "round " << round;
    }
    EXPECT_GT(runs, 30) << "runs";
    EXPECT_EQ(desktop->current.size(), 2);
}

} // namespace
