// The engine's operations while their work is held on a worker (a
// WorkerLatch at the point that matters): imports that overlap, presets
// writes that overlap, and an engine destroyed while its work runs.

#include "WallpaperEngineFixture.h"

#include "platform/system/WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

template <typename T>
void finish(QCoro::Task<T>& task)
{
    ASSERT_TRUE(spinUntil([&] { return task.isReady(); }));
}

class WorkInFlightTest : public WallpaperEngineTest {
protected:
    QList<SavedPreset> onDisk() const
    {
        const std::optional<PresetStore::Loaded> loaded = PresetStore(library()).load();
        return loaded ? loaded->presets : QList<SavedPreset>();
    }

    QStringList libraryPictures() const
    {
        return QDir(library()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }

    // Every write of the presets file fails while a folder takes its place.
    void breakPresetsFile()
    {
        const QString path = libraryFile(QStringLiteral("lunessa_presets.json"));
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/keep")));
    }
    void mendPresetsFile() { QDir(libraryFile(QStringLiteral("lunessa_presets.json"))).removeRecursively(); }
};

} // namespace

// The same archive imported twice at once (the import panel and an opened
// document, or a document opened twice) adds its wallpapers once; the second
// import says they are there already.
TEST_F(WorkInFlightTest, OverlappingImportsOfOneArchiveAddItOnce)
{
    QCoro::waitFor(engine().savePreset(QStringLiteral("One"), sourceImage(QStringLiteral("one.png"), Qt::red), false, 0,
                                       0, 1, 1));
    QCoro::waitFor(engine().savePreset(QStringLiteral("Two"), sourceImage(QStringLiteral("two.png"), Qt::blue), false,
                                       0, 0, 1, 1));
    const QList<SavedPreset> shared = engine().presets();
    const QString archive = dir.filePath(QStringLiteral("shared.lunessawallpapers"));
    ASSERT_TRUE(QCoro::waitFor(engine().exportPresets(shared, archive)));
    engine().setPresets({});
    ASSERT_TRUE(engine().writePresets());

    QCoro::Task<std::optional<QString>> first = [&] {
        WorkerLatch reading("archive-import");
        QCoro::Task<std::optional<QString>> task = engine().importWallpapers(archive);
        EXPECT_TRUE(spinUntil([&] { return reading.reached() >= 1; }));
        engine().openDocument(archive);
        // The second waits for the first; it has not read anything yet.
        QCoreApplication::processEvents();
        EXPECT_EQ(reading.reached(), 1);
        return task;
    }();
    finish(first);
    EXPECT_EQ(QCoro::waitFor(std::move(first)), QStringLiteral("Imported 2 wallpapers."));
    ASSERT_TRUE(spinUntil([&] { return engine().importNotice().has_value(); }));
    EXPECT_EQ(engine().importNotice(), QStringLiteral("Those wallpapers are already in your gallery."));

    ASSERT_EQ(engine().presets().size(), 2);
    QSet<QUuid> ids;
    for (const SavedPreset& p : engine().presets())
        ids.insert(p.id);
    EXPECT_EQ(ids.size(), 2);
    EXPECT_EQ(onDisk(), engine().presets());
    EXPECT_EQ(libraryPictures().size(), 2);
}

// A presets write that fails while a later one is queued takes the later
// one's outcome: two saves overlap, the first one's write fails, the second
// one's (which holds both presets) succeeds. Both report success, no error
// stays, and both presets are in the file.
TEST_F(WorkInFlightTest, AFailedWriteFollowedBySuccessfulOneEndsWithTheSuccess)
{
    engine();
    ASSERT_TRUE(engine().writePresets());
    WorkerLatch write("presets-write");
    QCoro::Task<std::optional<QUuid>> first =
        engine().savePreset(QStringLiteral("First"), sourceImage(QStringLiteral("a.png"), Qt::red), false, 0, 0, 1, 1);
    ASSERT_TRUE(spinUntil([&] { return write.reached() >= 1; }));
    QCoro::Task<std::optional<QUuid>> second =
        engine().savePreset(QStringLiteral("Second"), sourceImage(QStringLiteral("b.png"), Qt::blue), false, 0, 0, 1, 1);
    ASSERT_TRUE(spinUntil([&] { return engine().presets().size() == 2; }));

    breakPresetsFile();
    write.releaseOne();  // the first write fails
    ASSERT_TRUE(write.waitUntilReached(2));
    mendPresetsFile();
    write.releaseOne();  // the second one succeeds
    finish(first);
    finish(second);

    EXPECT_TRUE(QCoro::waitFor(std::move(first)).has_value());
    EXPECT_TRUE(QCoro::waitFor(std::move(second)).has_value());
    EXPECT_EQ(engine().lastError(), std::nullopt);
    ASSERT_EQ(engine().presets().size(), 2);
    EXPECT_EQ(onDisk(), engine().presets());
    EXPECT_EQ(libraryPictures().size(), 2);
}

// deletePreset may be handed an element of presets() itself.
TEST_F(WorkInFlightTest, DeleteTakesAPresetOfTheListItReplaces)
{
    QCoro::waitFor(engine().savePreset(QStringLiteral("Gone"), sourceImage(QStringLiteral("gone.png"), Qt::red), false,
                                       0, 0, 1, 1));
    const QString file = engine().presets().first().imageFilename;
    ASSERT_TRUE(engine().deletePreset(engine().presets().first()));
    EXPECT_TRUE(engine().presets().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(libraryFile(file)));
    EXPECT_TRUE(onDisk().isEmpty());
}

// Work still running when the engine is destroyed (the application quits)
// resumes without touching it.
TEST_F(WorkInFlightTest, WorkOutlivingTheEngineLeavesItAlone)
{
    const QString stored = libraryImage(QStringLiteral("still.png"), Qt::green, {128, 48});
    const QString archive = dir.filePath(QStringLiteral("one.lunessawallpapers"));
    {
        auto exporter = makeEngine();
        SavedPreset p;
        p.id = QUuid::createUuid();
        p.name = QStringLiteral("Still");
        p.imageFilename = stored;
        ASSERT_TRUE(QCoro::waitFor(exporter->exportPresets({p}, archive)));
    }
    TimeVariant light;
    light.id = QUuid::createUuid();
    light.hour = 12;
    TimeVariant dark = light;
    dark.id = QUuid::createUuid();
    dark.hour = 0;
    SavedPreset still;
    still.id = QUuid::createUuid();
    still.imageFilename = stored;
    SavedPreset pair = still;
    pair.isDynamic = true;
    pair.isAppearanceBased = true;
    pair.timeVariants = {light, dark};
    SavedPreset day = pair;
    day.isAppearanceBased = false;

    struct Case {
        const char* what;
        const char* point;
        std::function<QCoro::Task<void>(WallpaperManager&)> start;
    };
    const QImage image = solidImage(Qt::cyan, {128, 48});
    const QString source = sourceImage(QStringLiteral("source.png"), Qt::red);
    const QList<Case> cases = {
        {"static apply of a preset", "render",
         [&](WallpaperManager& e) -> QCoro::Task<void> {
             QCoro::Task<bool> t = e.applyPreset(still);
             co_await std::move(t);
         }},
        {"static apply from the editor", "render",
         [&](WallpaperManager& e) -> QCoro::Task<void> {
             QCoro::Task<void> t = e.applyStatic(image, false, 0, 0, 1, 1);
             co_await std::move(t);
         }},
        {"light/dark apply", "render",
         [&](WallpaperManager& e) -> QCoro::Task<void> {
             QCoro::Task<void> t = e.applyAppearance(pair, image, image, light, dark);
             co_await std::move(t);
         }},
        {"time-based apply", "render",
         [&](WallpaperManager& e) -> QCoro::Task<void> {
             QCoro::Task<void> t = e.applyDynamic(day, {image, image}, 1);
             co_await std::move(t);
         }},
        {"save", "library-copy",
         [&](WallpaperManager& e) -> QCoro::Task<void> {
             QCoro::Task<std::optional<QUuid>> t = e.savePreset(QStringLiteral("S"), source, false, 0, 0, 1, 1);
             co_await std::move(t);
         }},
        {"update", "library-copy",
         [&](WallpaperManager& e) -> QCoro::Task<void> {
             QCoro::Task<std::optional<SavedPreset>> t = e.updatePreset(day, {source, source});
             co_await std::move(t);
         }},
        {"import", "archive-import",
         [&](WallpaperManager& e) -> QCoro::Task<void> {
             QCoro::Task<std::optional<QString>> t = e.importWallpapers(archive);
             co_await std::move(t);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doomed = makeEngine();
        doomed->refreshScreens();
        desktop->calls.clear();
        QCoro::Task<void> task = [&] {
            WorkerLatch latch(c.point);
            QCoro::Task<void> started = c.start(*doomed);
            EXPECT_TRUE(spinUntil([&] { return latch.reached() >= 1; }));
            doomed.reset();
            return started;
        }();
        finish(task);
        EXPECT_TRUE(desktop->calls.isEmpty());
    }
}
