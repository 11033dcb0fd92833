/*
 * Exercises WallpaperManager from construction through saving, applying, pruning and clean-up,
 * with the desktop, screens, clock and settings supplied by the fixture and results read back from
 * them and from the library folder. What start-up is to find is prepared before the engine is
 * made, because the constructor loads the presets and sets off the clean-up; screens changed later
 * reach the engine through refreshScreens. Longer work starts on the GUI thread, moves to the
 * worker pool and ends on the event loop, so the tests wait with QCoro::waitFor or a QSignalSpy.
 * Where the order of the two sides matters, semaphores or a WorkerLatch hold the workers until the
 * GUI thread has acted.
 */
#include "EngineFixture.h"

#include "displays/LogCapture.h"
#include "engine/DynamicRendering.h"
#include "engine/DynamicWallpaper.h"
#include "model/PresetJson.h"
#include "model/WallpaperFilenames.h"
#include "platform/formats/Uuid.h"
#include "platform/system/WorkerPool.h"
#include "platform/system/WorkerRun.h"
#include "support/EventLoopWait.h"

#include <QCoro/QCoroTask>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

using namespace lunessa;
using namespace lunessa::test;

namespace {

QStringList folderNames(const QString& path)
{
    // Hidden entries are listed too, so a stray dot file makes an exact comparison fail, and
    // sorting by name lets callers compare with a fixed list.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class WallpaperManagerTest : public EngineFixture {};

// ---- Start-up ----

TEST_F(WallpaperManagerTest, FirstRunOfTheDefaultLibraryInstallsTheStarterWallpapers)
{
    // Starters are installed only when the default directory has no presets file, so anything an
    // earlier run left there must go first; the last line of the test clears it again for the next
    // one.
    QDir(PresetStore::defaultDirectory()).removeRecursively();
    twoScreens();
    SavedPreset starter;
    starter.id = newUuid();
    starter.name = QStringLiteral("Starter");
    starter.imageFilename = QStringLiteral("starter.jpg");
    starterPresets = {starter};
    // An id that does not parse must count as no active preset, which the activePresetId check
    // below confirms.
    defaults->set(QStringLiteral("activePresetId"), QStringLiteral("not a uuid"));

    WallpaperManager engine(services());
    EXPECT_TRUE(engine.usesDefaultLibrary());
    EXPECT_EQ(starterCalls, 1);
    EXPECT_EQ(engine.presets(), starterPresets);
    // Read through a separate store, this shows that the starters were written to disk and not
    // merely held in memory.
    EXPECT_EQ(PresetStore(PresetStore::defaultDirectory()).load()->presets, starterPresets);
    EXPECT_FALSE(engine.needsLegacyImport());
    EXPECT_FALSE(engine.activePresetId().has_value());
    EXPECT_EQ(engine.lastDisplaySetupKey(), std::optional<QString>(QStringLiteral("0-0-0+0-0-0")));

    // The second start finds the file and installs nothing.
    WallpaperManager again(services());
    EXPECT_EQ(starterCalls, 1);
    EXPECT_EQ(again.presets(), starterPresets);
    QDir(PresetStore::defaultDirectory()).removeRecursively();
}

// The rewrite happens during construction: the test itself never saves, so a field that was not in
// the file before can only have come from start-up.
TEST_F(WallpaperManagerTest, StartWithAPresetsFileOfAnOlderFormRewritesIt)
{
    const QUuid active = newUuid(); // no preset has it: it is made active all the same
    defaults->set(QStringLiteral("activePresetId"), uuidString(active));
    // A bare array whose entry has neither an id nor isAppearanceBased. The preset must still load
    // without an error, and the missing flag must be in the file afterwards with the value false.
    writeFile(libraryFile(QStringLiteral("lunessa_presets.json")),
              R"([{"name":"Old","imageFilename":"a.png","offsetX":0,"offsetY":0,"scale":1,"previewScale":1,"isFlipped":false}])");
    auto engine = makeEngine();
    ASSERT_EQ(engine->presets().size(), 1);
    EXPECT_FALSE(engine->lastError().has_value());
    EXPECT_EQ(starterCalls, 0); // a given store never installs starters
    EXPECT_EQ(engine->activePresetId(), std::optional<QUuid>(active));
    QFile file(libraryFile(QStringLiteral("lunessa_presets.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"isAppearanceBased\":false"));
}

// A file that can be read but not decoded is moved aside, the engine starts with an empty list,
// and both the user's message and the log name the backup.
TEST_F(WallpaperManagerTest, UndecodablePresetsFileIsBackedUpAndNamed)
{
    // The first backup name is already taken, so the broken file must become .bak.2 and leave the
    // earlier backup as it is.
    writeFile(libraryFile(QStringLiteral("lunessa_presets.json.bak")), "earlier backup");
    writeFile(libraryFile(QStringLiteral("lunessa_presets.json")), "[{broken");
    LogCapture log("wallpaper");
    auto engine = makeEngine();
    EXPECT_TRUE(engine->presets().isEmpty());
    EXPECT_EQ(engine->lastError(),
              std::optional<QString>(
                  QStringLiteral("Your presets couldn't be loaded. A backup was saved as lunessa_presets.json.bak.2.")));
    ASSERT_FALSE(log.messages().isEmpty());
    // Only the start is compared, since the decoder's own error text follows the colon.
    EXPECT_TRUE(log.messages().first().startsWith(QStringLiteral("Presets file corrupt, moved to lunessa_presets.json.bak.2: ")));

    // The backup is safe: saving a new list writes a new presets file.
    engine->setPresets({storedPreset(QStringLiteral("new.png"))});
    // Moving the corrupt file away leaves nothing to protect, so writes stay allowed here, unlike
    // after a file that could not be read at all.
    engine->writePresets();
    EXPECT_EQ(PresetStore(library()).load()->presets.size(), 1);
}

// A read failure says nothing about the content, which may be intact. The engine therefore blocks
// its own writes for the rest of the run instead of replacing the file with the empty list it
// started from.
TEST_F(WallpaperManagerTest, UnreadablePresetsFileIsNeverOverwrittenInThatRun)
{
    // A render folder of a deleted preset: no clean-up after a failed load.
    const QString orphan = libraryFile(QStringLiteral("dynamic/") + uuidString(newUuid()));
    QDir().mkpath(orphan);
    // A directory under the file's name gives a path that exists but cannot be opened for reading,
    // without depending on file permissions.
    QDir().mkpath(libraryFile(QStringLiteral("lunessa_presets.json"))); // exists, cannot be read
    LogCapture log("wallpaper");
    auto engine = makeEngine();
    EXPECT_EQ(engine->lastError(), std::optional<QString>(QStringLiteral("Your presets couldn't be loaded.")));
    EXPECT_TRUE(log.messages().first().startsWith(QStringLiteral("Reading presets file failed: ")));
    EXPECT_TRUE(engine->presetsWriteBlocked());

    engine->setPresets({storedPreset(QStringLiteral("p.png"))});
    engine->writePresets();
    // The refused write is reported to the user in place of the load error, and the new list stays
    // in memory only.
    EXPECT_EQ(engine->lastError(), std::optional<QString>(QStringLiteral("Your presets couldn't be saved.")));
    // Still a directory: the write neither replaced it nor moved it aside.
    EXPECT_TRUE(QFileInfo(libraryFile(QStringLiteral("lunessa_presets.json"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(orphan));
}

// Two writes are started in one order and reach the disk in the other. The later list must win,
// whichever write gets to run last.
TEST_F(WallpaperManagerTest, WriteOnTheGuiThreadNeverWaitsForOneQueuedOnAWorkerAndWinsOverIt)
{
    auto engine = makeEngine();
    // Every worker busy: the off-thread write waits in the queue. The
    // semaphores belong to the blocking tasks too, which may still be inside
    // them when the test has ended.
    const auto busy = std::make_shared<QSemaphore>();
    const auto release = std::make_shared<QSemaphore>();
    // One blocking task for each thread the pool may use; with one fewer, a free worker could take
    // up the write straight away and the test would prove nothing.
    const int threads = workerPool()->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        workerPool()->start(HandedOver([busy, release] {
            busy->release();
            release->acquire();
        }));
    // Each blocking task releases this once when it starts, so the line passes only when all the
    // workers are occupied.
    busy->acquire(threads);
    engine->setPresets({storedPreset(QStringLiteral("older.png"))});
    // Called while older.png is the current list; the task cannot get to a worker until the
    // release below.
    QCoro::Task<bool> queued = engine->writePresetsOffThread();
    engine->setPresets({storedPreset(QStringLiteral("newer.png"))});
    // The workers are freed further down on this same thread, so a write that waited for the
    // queued one would hang here for good.
    EXPECT_TRUE(engine->writePresets());  // returns at once, with the workers still busy
    EXPECT_EQ(PresetStore(library()).load()->presets.value(0).imageFilename, QStringLiteral("newer.png"));

    release->release(threads);
    // The overtaken write still reports success, because the list on disk is newer than the one it
    // carried.
    EXPECT_TRUE(QCoro::waitFor(std::move(queued)));
    // The queued write found a later one landed and left the file alone.
    EXPECT_EQ(PresetStore(library()).load()->presets.value(0).imageFilename, QStringLiteral("newer.png"));
    EXPECT_EQ(engine->presets().value(0).imageFilename, QStringLiteral("newer.png"));
}

// ---- Screens and the change rule ----

TEST_F(WallpaperManagerTest, RefreshPushesFramesApartAndAnnouncesOnlyChanges)
{
    auto engine = makeEngine();
    // No screens: from the zero start value to the null rectangle, announced.
    EXPECT_TRUE(engine->connectedScreens().isEmpty());
    EXPECT_FALSE(engine->totalCanvas().has_value());
    EXPECT_FALSE(engine->previewBounds().has_value());

    // The first two numbers are the bezel's width and height, the last is the display's ID.
    settings->setBezel(10, 5, 1);
    settings->setBezel(10, 5, 2);
    screens->setScreens({screenInfo(1, {0, 0, 1920, 1080}, QStringLiteral("A")),
                         screenInfo(2, {1920, 0, 1920, 1080}, QStringLiteral("B"))});
    QSignalSpy screensSpy(engine.get(), &WallpaperManager::connectedScreensChanged);
    QSignalSpy canvasSpy(engine.get(), &WallpaperManager::totalCanvasChanged);
    QSignalSpy boundsSpy(engine.get(), &WallpaperManager::previewBoundsChanged);
    engine->refreshScreens();
    ASSERT_EQ(engine->connectedScreens().size(), 2);
    // B moves right by A's right bezel and its own left one: 1920 + 10 + 10 = 1940.
    EXPECT_EQ(engine->connectedScreens()[1].frame, QRectF(1940, 0, 1920, 1080));
    EXPECT_EQ(engine->connectedScreens()[1].bezel, (Bezel{10, 5}));
    // From A's left edge at 0 to B's right edge at 1940 + 1920 = 3860; the outer bezels do not
    // count towards the canvas.
    EXPECT_EQ(engine->totalCanvas(), std::optional<QRectF>(QRectF(0, 0, 3860, 1080)));
    // The canvas widened by the outer bezels on all sides: it starts at -10, -5 and measures 3860
    // + 20 by 1080 + 10.
    EXPECT_EQ(engine->previewBounds(), std::optional<QRectF>(QRectF(-10, -5, 3880, 1090)));
    EXPECT_EQ(screensSpy.count(), 1);
    EXPECT_EQ(canvasSpy.count(), 1);
    EXPECT_EQ(boundsSpy.count(), 1);

    // Same screens again: the list is announced, the rectangles are not.
    engine->refreshScreens();
    EXPECT_EQ(screensSpy.count(), 2);
    EXPECT_EQ(canvasSpy.count(), 1);
    EXPECT_EQ(boundsSpy.count(), 1);

    // Losing all the screens takes the canvas from a rectangle to no value, which is a real change
    // and so is announced.
    screens->setScreens({});
    engine->refreshScreens();
    EXPECT_FALSE(engine->totalCanvas().has_value());
    EXPECT_EQ(canvasSpy.count(), 2);
}

// Each setter compares the new value with the stored one and signals only when they differ. The
// pairs of calls below fix what equal means for each kind of value.
TEST_F(WallpaperManagerTest, SettersAnnounceOnlyRealChanges)
{
    auto engine = makeEngine();
    QSignalSpy presets(engine.get(), &WallpaperManager::presetsChanged);
    QSignalSpy error(engine.get(), &WallpaperManager::lastErrorChanged);
    QSignalSpy active(engine.get(), &WallpaperManager::activePresetIdChanged);
    QSignalSpy watch(engine.get(), &WallpaperManager::displayWatchChanged);
    QSignalSpy notice(engine.get(), &WallpaperManager::importNoticeChanged);
    QSignalSpy dismissed(engine.get(), &WallpaperManager::hasDismissedLegacyImportChanged);

    const SavedPreset p = storedPreset(QStringLiteral("a.png"));
    engine->setPresets({p});
    SavedPreset copy = p; // equal field by field, another object
    engine->setPresets({copy});
    // Numbers are compared exactly, so even an offset of 1e-12 is a change. The two announcements
    // are the first list and this one; the equal copy between them is silent.
    copy.offsetX = 1e-12;
    engine->setPresets({copy});
    EXPECT_EQ(presets.count(), 2);

    engine->setLastError(QStringLiteral("x"));
    engine->setLastError(QStringLiteral("x"));
    engine->setLastError(std::nullopt);
    engine->setLastError(std::nullopt);
    // One signal for setting the text and one for clearing it; both repeats are silent.
    EXPECT_EQ(error.count(), 2);

    const QUuid id = newUuid();
    engine->setActivePresetIdValue(id);
    // An id rebuilt from its text is equal by value, so it is not announced.
    engine->setActivePresetIdValue(QUuid(id.toString()));
    EXPECT_EQ(active.count(), 1);

    const auto handle = std::make_shared<TaskHandle>();
    // Handles are compared by identity: the same pointer twice signals once, and a second handle
    // counts as a change although it was made in the same way.
    engine->setDisplayWatch(handle);
    engine->setDisplayWatch(handle);
    engine->setDisplayWatch(std::make_shared<TaskHandle>()); // another task
    EXPECT_EQ(watch.count(), 2);

    engine->setImportNotice(QString());
    engine->setImportNotice(QString()); // present and empty is not absent
    EXPECT_EQ(notice.count(), 1);

    // The flag starts as false, so setting false is silent and only the switch to true is
    // announced.
    engine->setHasDismissedLegacyImport(false);
    engine->setHasDismissedLegacyImport(true);
    EXPECT_EQ(dismissed.count(), 1);
}

// ---- Applying ----

TEST_F(WallpaperManagerTest, ApplyGuardRefusesASecondApply)
{
    // beginApply doubles as the lock. Success sets isApplying and clears the previous error; a
    // refused call returns false, logs one line and leaves the error of the running apply in
    // place.
    auto engine = makeEngine();
    LogCapture log("wallpaper");
    engine->setLastError(QStringLiteral("old"));
    EXPECT_TRUE(engine->beginApply());
    EXPECT_TRUE(engine->isApplying());
    EXPECT_FALSE(engine->lastError().has_value());
    engine->setLastError(QStringLiteral("during"));
    EXPECT_FALSE(engine->beginApply());
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Apply ignored: another apply is still running")});

    // applyPreset refuses at once, silently, changing nothing.
    twoScreens();
    engine->refreshScreens();
    const SavedPreset p = storedPreset(QStringLiteral("a.png"));
    // The guard is already held, so this must fail without touching it: a refused apply that reset
    // isApplying on its way out would let a third one in beside the first.
    EXPECT_FALSE(QCoro::waitFor(engine->applyPreset(p)));
    EXPECT_EQ(log.messages().size(), 1);
    EXPECT_EQ(engine->lastError(), std::optional<QString>(QStringLiteral("during")));
    EXPECT_TRUE(desktop->calls.isEmpty());
    EXPECT_TRUE(engine->isApplying());
}

// All displays are rendered first and handed to the desktop in one call. The file names carry the
// display's ID and a time shared by the whole apply.
TEST_F(WallpaperManagerTest, StaticApplySetsEveryDisplayWithOneTimestamp)
{
    twoScreens();
    auto engine = makeEngine();
    const SavedPreset p = storedPreset(QStringLiteral("a.png"));
    QSignalSpy applying(engine.get(), &WallpaperManager::isApplyingChanged);
    EXPECT_TRUE(QCoro::waitFor(engine->applyPreset(p)));
    EXPECT_FALSE(engine->isApplying());
    // Two signals, one as the apply starts and one as it ends.
    EXPECT_EQ(applying.count(), 2);
    EXPECT_FALSE(engine->lastError().has_value());

    // The test does not advance this clock during the apply, so reading it afterwards gives the
    // time used in the file names.
    const qint64 t = clock.nowMs();
    const QString folder = libraryFile(QStringLiteral("wallpapers"));
    EXPECT_EQ(folderNames(folder), (QStringList{QStringLiteral("lunessa_wall_1_%1.png").arg(t),
                                                QStringLiteral("lunessa_wall_2_%1.png").arg(t)}));
    ASSERT_EQ(desktop->calls.size(), 1);
    ASSERT_EQ(desktop->calls[0].size(), 2);
    EXPECT_EQ(desktop->calls[0][0].file, QDir(folder).filePath(QStringLiteral("lunessa_wall_1_%1.png").arg(t)));
    // The slice is rendered for its own display, so the desktop is told to stretch it over the
    // screen and not to crop or centre it.
    EXPECT_EQ(desktop->calls[0][0].options.scaling, PictureScaling::Stretch);
    const QImage right(desktop->current.value(2).file);
    EXPECT_EQ(right.size(), QSize(120, 90));
    EXPECT_EQ(right.pixel(60, 45), QColor(Qt::darkCyan).rgb());

    // A missing image, or a name that would leave the library: false, nothing
    // set, and the user is told which wallpaper and why.
    SavedPreset missing = p;
    missing.name = QStringLiteral("Beach");
    missing.imageFilename = QStringLiteral("gone.png");
    SavedPreset escaping = p;
    escaping.name = QStringLiteral("Escape");
    escaping.imageFilename = QStringLiteral("../a.png");
    EXPECT_FALSE(QCoro::waitFor(engine->applyPreset(missing)));
    EXPECT_EQ(engine->lastError(),
              std::optional<QString>(
                  QStringLiteral("'Beach' couldn't be applied because its picture is missing or can't be read.")));
    EXPECT_FALSE(QCoro::waitFor(engine->applyPreset(escaping)));
    EXPECT_EQ(engine->lastError(),
              std::optional<QString>(
                  QStringLiteral("'Escape' couldn't be applied because its picture is missing or can't be read.")));
    EXPECT_FALSE(engine->isApplying());
    // Still the single call of the first apply: both bad presets were turned down before the
    // desktop was asked for anything.
    EXPECT_EQ(desktop->calls.size(), 1);
    // The next apply that works clears the sentence.
    EXPECT_TRUE(QCoro::waitFor(engine->applyPreset(p)));
    EXPECT_FALSE(engine->lastError().has_value());
}

// Displays succeed or fail one by one. A single failure makes the whole apply return false, but
// the pictures that could be set stay set.
TEST_F(WallpaperManagerTest, AFailingDisplayAmongTwoIsNamedAndTheOtherIsSet)
{
    twoScreens();
    auto engine = makeEngine();
    desktop->refuse(2, QStringLiteral("no such output"));
    LogCapture log("wallpaper");
    EXPECT_FALSE(QCoro::waitFor(engine->applyPreset(storedPreset(QStringLiteral("a.png")))));
    // The user reads only the display's name; the reason given by the desktop goes to the log.
    EXPECT_EQ(engine->lastError(), std::optional<QString>(QStringLiteral("The wallpaper couldn't be set on Right.")));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Applying wallpaper to Right failed: no such output")));
    EXPECT_TRUE(desktop->current.contains(1));
    EXPECT_FALSE(desktop->current.contains(2));
    EXPECT_FALSE(engine->isApplying());

    // A slice that cannot be drawn (a display of zero width) fails the same way.
    screens->setScreens({screenInfo(1, {0, 0, 160, 90}, QStringLiteral("Left")),
                         screenInfo(3, {160, 0, 0, 90}, QStringLiteral("Thin"))});
    engine->refreshScreens();
    // File names contain the time in milliseconds, so moving the clock gives this apply names of
    // its own instead of those of the first one.
    clock.advance(std::chrono::milliseconds(5));
    EXPECT_FALSE(QCoro::waitFor(engine->applyPreset(storedPreset(QStringLiteral("b.png")))));
    EXPECT_EQ(engine->lastError(), std::optional<QString>(QStringLiteral("The wallpaper couldn't be set on Thin.")));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Applying wallpaper to Thin failed: Failed to create rendering context")));
}

// The displays rendered and the displays connected at the end are matched by ID, never by
// position. Rendered 1 and 2, connected 1 and 3: only 1 is set.
TEST_F(WallpaperManagerTest, DisplaysThatComeOrGoDuringTheRenderAreMatchedByID)
{
    twoScreens();
    auto engine = makeEngine();
    QImage image(280, 90, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    LogCapture log("wallpaper");
    auto task = engine->applyStatic(image, false, 0, 0, 1, 1);
    // The render runs on the pool; meanwhile display 2 leaves and 3 arrives.
    ASSERT_TRUE(engine->isApplying());
    // Changed on the GUI thread before the event loop runs again, so the apply sees the new
    // screens when it comes back from the pool.
    screens->setScreens({screenInfo(1, {0, 0, 160, 90}, QStringLiteral("Left")),
                         screenInfo(3, {160, 0, 200, 90}, QStringLiteral("Third"))});
    engine->refreshScreens();
    QCoro::waitFor(task);

    EXPECT_FALSE(engine->isApplying());
    // A display that left or arrived during the render is no failure, so the user is told nothing.
    EXPECT_FALSE(engine->lastError().has_value());
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Display Third connected during render, skipped")));
    ASSERT_EQ(desktop->calls.size(), 1);
    ASSERT_EQ(desktop->calls[0].size(), 1);
    EXPECT_EQ(desktop->calls[0][0].screen.displayID, 1u);
    // The departed display's file was written but not set, and stays.
    const qint64 t = clock.nowMs();
    EXPECT_TRUE(QFile::exists(libraryFile(QStringLiteral("wallpapers/lunessa_wall_2_%1.png").arg(t))));
}

// With no display there is nothing to draw and nothing that could fail, so the apply counts as
// done. The old render also stays, as no pruning takes place.
TEST_F(WallpaperManagerTest, NoScreensRendersNothingAndSucceeds)
{
    auto engine = makeEngine();
    writeFile(libraryFile(QStringLiteral("wallpapers/lunessa_wall_5_100.png")), "old");
    EXPECT_TRUE(QCoro::waitFor(engine->applyPreset(storedPreset(QStringLiteral("a.png")))));
    EXPECT_FALSE(engine->isApplying());
    EXPECT_TRUE(desktop->calls.isEmpty());
    EXPECT_EQ(folderNames(libraryFile(QStringLiteral("wallpapers"))), QStringList{QStringLiteral("lunessa_wall_5_100.png")});
}

// A connected display keeps its 16 newest renders and a display that is gone keeps only its
// newest. Names that begin like a render but do not parse are removed, and files with other names
// are left alone.
TEST_F(WallpaperManagerTest, PruningKeepsTheNewestRendersPerDisplay)
{
    twoScreens();
    auto engine = makeEngine();
    const QString folder = libraryFile(QStringLiteral("wallpapers"));
    // Times 1001 to 1020. With the file of this apply display 1 has 21, so the five oldest, 1001
    // to 1005, must go.
    for (int i = 1; i <= 20; ++i)
        writeFile(QDir(folder).filePath(QStringLiteral("lunessa_wall_1_%1.png").arg(1000 + i)), "x");
    writeFile(QDir(folder).filePath(QStringLiteral("lunessa_wall_9_500.png")), "x");  // display gone
    writeFile(QDir(folder).filePath(QStringLiteral("lunessa_wall_9_600.png")), "x");
    writeFile(QDir(folder).filePath(QStringLiteral("lunessa_wall_.png")), "x");       // malformed
    writeFile(QDir(folder).filePath(QStringLiteral("notes.txt")), "x");
    // A folder, and not an empty one: removing it takes more than deleting a file.
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("lunessa_wall_old.png/x")));  // a malformed folder

    ASSERT_TRUE(QCoro::waitFor(engine->applyPreset(storedPreset(QStringLiteral("a.png")))));
    const qint64 t = clock.nowMs();
    QStringList expected;
    for (int i = 6; i <= 20; ++i) // 15 older ones and this apply's file make 16
        expected << QStringLiteral("lunessa_wall_1_%1.png").arg(1000 + i);
    expected << QStringLiteral("lunessa_wall_1_%1.png").arg(t) << QStringLiteral("lunessa_wall_2_%1.png").arg(t)
             << QStringLiteral("lunessa_wall_9_600.png") << QStringLiteral("notes.txt");
    // The listing comes back in name order, so the expected names are sorted as text as well; the
    // order in which they were appended does not matter.
    expected.sort();
    EXPECT_EQ(folderNames(folder), expected);
}

// The same two files of display 9 as in the previous test, where 500 was swept. Here one display
// fails, and both must stay.
TEST_F(WallpaperManagerTest, PruningAfterAFailureLeavesOtherDisplaysAlone)
{
    twoScreens();
    auto engine = makeEngine();
    const QString folder = libraryFile(QStringLiteral("wallpapers"));
    writeFile(QDir(folder).filePath(QStringLiteral("lunessa_wall_9_500.png")), "x");
    writeFile(QDir(folder).filePath(QStringLiteral("lunessa_wall_9_600.png")), "x");
    desktop->refuse(2, QStringLiteral("busy"));
    EXPECT_FALSE(QCoro::waitFor(engine->applyPreset(storedPreset(QStringLiteral("a.png")))));
    // Not every display got its picture: no sweep of other displays' files.
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("lunessa_wall_9_500.png"))));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("lunessa_wall_9_600.png"))));
}

// ---- Render folders ----

TEST_F(WallpaperManagerTest, StartUpCleanUpRemovesOnlyFoldersOfDeletedPresets)
{
    const SavedPreset kept = storedPreset(QStringLiteral("a.png"));
    // Saved before the engine is made, as the clean-up decides by the list loaded at start-up.
    PresetStore(library()).save({kept});
    const QString root = libraryFile(QStringLiteral("dynamic"));
    const QString keptFolder = QDir(root).filePath(uuidString(kept.id));
    const QString orphan = QDir(root).filePath(uuidString(newUuid()));
    // A folder named by an id in lower case still counts as a render folder and goes with the
    // others, even when empty.
    const QString lowerOrphan = QDir(root).filePath(uuidString(newUuid()).toLower());
    writeFile(QDir(keptFolder).filePath(QStringLiteral("1_1700000000000.heic")), "x");
    writeFile(QDir(orphan).filePath(QStringLiteral("1_1700000000000.heic")), "x");
    QDir().mkpath(lowerOrphan);
    writeFile(QDir(root).filePath(QStringLiteral("unsaved/1_1700000000000.heic")), "x"); // shown by a desktop
    // The name is no id, so the folder is not the engine's to remove.
    QDir().mkpath(QDir(root).filePath(QStringLiteral("notes")));

    auto engine = makeEngine();
    // The clean-up finishes on the event loop, which has not run since the engine was made, so a
    // spy attached here still catches the signal.
    QSignalSpy done(engine.get(), &WallpaperManager::renderFolderCleanupFinished);
    ASSERT_TRUE(done.wait(30000));
    // The clean-up signal alone is not enough for the check below: removal of leftovers is run to
    // its end too before the folder is listed.
    ASSERT_TRUE(removeLeftovers(*engine));
    EXPECT_EQ(folderNames(root), (QStringList{uuidString(kept.id), QStringLiteral("notes"), QStringLiteral("unsaved")}));
    EXPECT_TRUE(QFile::exists(QDir(root).filePath(QStringLiteral("unsaved/1_1700000000000.heic"))));
}

// An apply killed while it rendered leaves the plain pictures of a HEIC file
// that was never put in place, and the temporary files of its writes; no
// desktop shows them, as pictures are set only once every file is done.
// Start-up removes them from the preset's folder and the folder of unsaved
// work, and leaves every finished render.
TEST_F(WallpaperManagerTest, StartUpRemovesWhatInterruptedRendersLeft)
{
    const SavedPreset preset = storedPreset(QStringLiteral("a.png"));
    PresetStore(library()).save({preset});
    const QString root = libraryFile(QStringLiteral("dynamic"));
    QStringList finished;
    QStringList interrupted;
    for (const QString& name : {uuidString(preset.id), QStringLiteral("unsaved")}) {
        const QDir folder(QDir(root).filePath(name));
        const QString heic = folder.filePath(WallpaperFilenames::dynamicRenderName(7, 1700000000000));
        // Another render for the same display, ten minutes later. Its HEIC file is never written,
        // and that absence is what marks its pictures as unfinished.
        const QString killed = folder.filePath(WallpaperFilenames::dynamicRenderName(7, 1700000600000));
        const QString killedLight = folder.filePath(WallpaperFilenames::dynamicRenderName(8, 1700000600000));
        // The same kind of plain pictures as in the interrupted set, but next to an existing HEIC
        // file, so they belong to a finished render and stay.
        finished << heic << timeBasedPictures(heic, 3) << folder.filePath(QStringLiteral("notes.txt"));
        // The unfinished forms are pictures without their HEIC file, the temporary file of a HEIC
        // write, the light picture of an appearance pair, and a picture's temporary file with a
        // random ending.
        interrupted << timeBasedPictures(killed, 2) << temporaryFileFor(killed)
                    << appearanceFiles(killedLight).light << timeBasedPictures(killed, 3).last() + ".Ab12Cd";
    }
    for (const QString& path : finished + interrupted)
        writeFile(path, "x");

    auto engine = makeEngine();
    QSignalSpy done(engine.get(), &WallpaperManager::renderFolderCleanupFinished);
    ASSERT_TRUE(done.wait(30000));
    for (const QString& path : finished)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : interrupted)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
}

// The start-up clean-up lists the unfinished files on a worker and removes
// them once back. Meanwhile an apply may begin, whose own files are
// unfinished for a while too, or the engine may go (the application quits):
// then the files are left for the next start.
TEST_F(WallpaperManagerTest, StartUpCleanUpLeavesTheFilesWhenAnApplyBeginsOrTheEngineGoesMeanwhile)
{
    twoScreens();
    const SavedPreset preset = storedPreset(QStringLiteral("a.png"));
    PresetStore(library()).save({preset});
    const QString killed = QDir(libraryFile(QStringLiteral("dynamic/unsaved")))
                               .filePath(WallpaperFilenames::dynamicRenderName(7, 1700000600000));
    const QStringList interrupted = timeBasedPictures(killed, 2) << temporaryFileFor(killed);
    for (const bool applyBegins : {true, false}) {
        SCOPED_TRACE(applyBegins ? "an apply begins" : "the engine goes");
        // Written anew for each case, so that both start from the same files.
        for (const QString& path : interrupted)
            writeFile(path, "x");
        // Set up before the engine, whose constructor starts the clean-up: the worker must find
        // the latch when it arrives.
        WorkerLatch latch("render-cleanup");
        auto engine = makeEngine();
        ASSERT_TRUE(latch.waitUntilReached());
        if (applyBegins) {
            QSignalSpy done(engine.get(), &WallpaperManager::renderFolderCleanupFinished);
            // The call itself begins the apply, so one is already running when the latch opens and
            // the clean-up returns to the GUI thread.
            QCoro::Task<bool> apply = engine->applyPreset(preset);
            latch.release();
            // The signal comes even when the clean-up gives way to an apply and removes nothing.
            ASSERT_TRUE(done.wait(30000));
            EXPECT_TRUE(QCoro::waitFor(std::move(apply)));
        } else {
            // The engine goes while the worker is still held, so the worker finishes its listing
            // with nobody left to take the result.
            engine.reset();
            latch.release();
            ASSERT_TRUE(test::processEventsUntil([] { return workerPool()->activeThreadCount() == 0; }, 30000, 10));
            // The worker may have posted its result just before the pool fell idle. Delivering it
            // now makes sure that a late removal would show in the checks below.
            QCoreApplication::processEvents();
        }
        for (const QString& path : interrupted)
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
}

// Pictures left by interrupted work go once the window shows, on a worker and
// in batches of 256, and the start itself removes none. Before each batch the
// GUI thread takes out what a preset names by then; a quit (the engine gone)
// leaves what is not yet removed for the next start.
TEST_F(WallpaperManagerTest, LeftoversGoAfterTheStartInBatchesButNeverWhatAPresetNamesMeanwhile)
{
    const SavedPreset kept = storedPreset(QStringLiteral("kept.png"));
    PresetStore(library()).save({kept});
    QStringList leftovers;
    const auto leave = [&] {
        leftovers.clear();
        for (int i = 0; i < 600; ++i) {  // more than two batches
            // Pictures in the library that no preset names, each with an id of its own: 600 files
            // make batches of 256, 256 and 88.
            leftovers.append(libraryFile(uuidString(newUuid()) + QStringLiteral("_%1.png").arg(i)));
            writeFile(leftovers.last(), "x");
        }
    };
    const auto remaining = [&] {
        return std::count_if(leftovers.cbegin(), leftovers.cend(), [](const QString& p) { return QFile::exists(p); });
    };

    leave();
    {
        // Stops the worker with the first batch already handed to it, after the GUI thread has
        // checked that batch against the presets.
        WorkerLatch latch("leftover-removal");
        auto engine = makeEngine();
        EXPECT_EQ(remaining(), 600);
        QSignalSpy done(engine.get(), &WallpaperManager::leftoverRemovalFinished);
        engine->startLeftoverRemoval();
        ASSERT_TRUE(latch.waitUntilReached());
        // Meanwhile a preset comes to name every one of them: the first
        // batch is under way, the later ones stay.
        SavedPreset saved = kept;
        saved.id = newUuid();
        saved.isDynamic = true;
        for (const QString& path : std::as_const(leftovers)) {
            // One variant for each leftover, so the new preset names them all, including the 256
            // already on their way out.
            TimeVariant variant;
            variant.id = newUuid();
            variant.imageFilename = QFileInfo(path).fileName();
            saved.timeVariants.append(variant);
        }
        engine->setPresets({kept, saved});
        latch.release();
        ASSERT_TRUE(done.wait(30000));
        // The first batch was past its check and goes; the check before the next one finds all the
        // rest named, so 344 files stay.
        EXPECT_EQ(remaining(), 600 - 256);
        EXPECT_TRUE(QFile::exists(libraryFile(kept.imageFilename)));
    }

    // A fresh set of 600; remaining() counts only these, not the 344 still lying in the library
    // from the first part.
    leave();
    {
        WorkerLatch latch("leftover-removal");
        auto engine = makeEngine();
        engine->startLeftoverRemoval();
        ASSERT_TRUE(latch.waitUntilReached());
        engine.reset();
        latch.release();
        ASSERT_TRUE(test::processEventsUntil([] { return workerPool()->activeThreadCount() == 0; }, 30000, 10));
        QCoreApplication::processEvents();
        // None is gone, not even from the batch the worker was holding: it looks again whether the
        // engine still exists before it removes anything.
        EXPECT_EQ(remaining(), 600);
    }
}

// Asking for a folder creates it, along with the library above it. An apply therefore works even
// if the user deleted the folders while the program was running.
TEST_F(WallpaperManagerTest, RenderFoldersAreMadeOnDemand)
{
    auto engine = makeEngine();
    // Removed after construction, so that only the calls below can have brought the folders back.
    QDir(library()).removeRecursively();
    EXPECT_EQ(engine->staticRenderFolder(), libraryFile(QStringLiteral("wallpapers")));
    EXPECT_TRUE(QFileInfo(libraryFile(QStringLiteral("wallpapers"))).isDir());

    const SavedPreset saved = storedPreset(QStringLiteral("a.png"));
    engine->setPresets({saved});
    const QUuid unsavedId = newUuid();
    // Gives the folder of the id whether or not a preset has it; only the variant for an apply
    // sends an unknown id to the shared folder of unsaved work.
    EXPECT_EQ(engine->dynamicRenderFolder(unsavedId), libraryFile(QStringLiteral("dynamic/") + uuidString(unsavedId)));
    EXPECT_EQ(engine->dynamicRenderFolderForApply(saved.id), libraryFile(QStringLiteral("dynamic/") + uuidString(saved.id)));
    EXPECT_EQ(engine->dynamicRenderFolderForApply(newUuid()), libraryFile(QStringLiteral("dynamic/unsaved")));
    EXPECT_TRUE(QFileInfo(libraryFile(QStringLiteral("dynamic/unsaved"))).isDir());
}

// Three states in turn: no active id, an id no preset has, and a valid one. Only the last reaches
// the desktop.
TEST_F(WallpaperManagerTest, RefreshAndReapplyAppliesOnlyAnExistingActivePreset)
{
    twoScreens();
    auto engine = makeEngine();
    const SavedPreset p = storedPreset(QStringLiteral("a.png"));
    engine->setPresets({p});

    QCoro::waitFor(engine->refreshAndReapply()); // nothing active
    engine->setActivePresetIdValue(newUuid());
    QCoro::waitFor(engine->refreshAndReapply()); // active id of no preset
    EXPECT_TRUE(desktop->calls.isEmpty());
    // The id without a preset is ignored but not cleared.
    EXPECT_TRUE(engine->activePresetId().has_value());

    engine->setActivePresetIdValue(p.id);
    QCoro::waitFor(engine->refreshAndReapply());
    EXPECT_EQ(desktop->calls.size(), 1);
}

} // namespace
