// Faults from outside: paths that are no regular file, a presets file that
// cannot be written, work interrupted by a crash.
#include "WallpaperEngineFixture.h"

#include "displays/LogCapture.h"
#include "model/ImageFiles.h"
#include "model/WallpaperArchive.h"
#include "platform/formats/Uuid.h"
#include "platform/system/WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

class FaultsTest : public WallpaperEngineTest {
protected:
    QStringList libraryEntries() const
    {
        return QDir(library()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // From now on every write of the presets file fails: its place is taken by
    // a folder that a file cannot replace (root may write anywhere, so
    // permissions would not do).
    void breakPresetsFile()
    {
        const QString path = libraryFile(QStringLiteral("lunessa_presets.json"));
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path));
        writeFile(path + QStringLiteral("/keep"), "x");
    }
    void mendPresetsFile() { QDir(libraryFile(QStringLiteral("lunessa_presets.json"))).removeRecursively(); }
};

// Runs `work`, which must return at once; a call that blocks in open() on the
// FIFO is released by opening the FIFO's other end, and then fails the test.
template <typename Work>
void returnsWithoutWaitingOn(const QString& fifo, Work work)
{
    std::atomic<bool> done = false;
    std::atomic<bool> rescued = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            rescued = true;
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::close(fd);
        }
    });
    work();
    done = true;
    watchdog.join();
    EXPECT_FALSE(rescued) << "the call waited on the FIFO";
}

} // namespace

// A FIFO named like an archive (or a picture) used to block the worker in
// open() for ever, and with it quitting. Now it is refused at once like any
// file that cannot be read.
TEST_F(FaultsTest, NonRegularFilesAreRefusedAtOnce)
{
    const QString fifo = dir.filePath(QStringLiteral("Shared.lunessawallpapers"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    returnsWithoutWaitingOn(fifo, [&] {
        EXPECT_EQ(QCoro::waitFor(engine().importWallpapers(fifo)), std::nullopt);
    });
    EXPECT_EQ(engine().lastError(), QStringLiteral("That file couldn't be read."));

    // A picture added in the editor and saved.
    returnsWithoutWaitingOn(fifo, [&] {
        EXPECT_EQ(QCoro::waitFor(engine().savePreset(QStringLiteral("Pipe"), fifo, false, 0, 0, 1, 1)), std::nullopt);
    });
    EXPECT_EQ(engine().lastError(), QStringLiteral("The preset couldn't be saved."));
    EXPECT_TRUE(engine().presets().isEmpty());

    // The image helpers behind the editor and the gallery; a folder and a
    // device are refused the same way.
    for (const QString& path : {fifo, dir.path(), QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        returnsWithoutWaitingOn(fifo, [&] {
            EXPECT_TRUE(loadImage(path).isNull());
            EXPECT_EQ(orientedPixelSize(path), std::nullopt);
            EXPECT_EQ(makeThumbnail(path, 64, false), std::nullopt);
        });
    }
}

// When the presets file cannot be written, no operation reports success, the
// list in memory stays what the file holds, and the pictures the operation
// copied are removed again.
TEST_F(FaultsTest, AFailedPresetsWriteIsReportedAndUndone)
{
    const std::optional<QUuid> first = QCoro::waitFor(
        engine().savePreset(QStringLiteral("Kept"), sourceImage(QStringLiteral("kept.png"), Qt::red), false, 0, 0, 1, 1));
    ASSERT_TRUE(first);
    const QList<SavedPreset> before = engine().presets();
    const QString archive = dir.filePath(QStringLiteral("other.lunessawallpapers"));
    {
        SavedPreset other;
        other.id = newUuid();
        other.name = QStringLiteral("Other");
        other.imageFilename = libraryImage(QStringLiteral("other.png"), Qt::green);
        WallpaperArchive::exportArchive({other}, library(), archive);
        QFile::remove(libraryFile(other.imageFilename));
    }
    const QString saved = QStringLiteral("Your presets couldn't be saved.");
    breakPresetsFile();
    const QStringList files = libraryEntries();

    const struct {
        const char* name;
        std::function<bool()> run; // true when the operation reported success
        const char* sentence;
    } cases[] = {
        {"save",
         [&] {
             return QCoro::waitFor(engine().savePreset(QStringLiteral("New"),
                                                       sourceImage(QStringLiteral("new.png"), Qt::blue), false, 0,
                                                       0, 1, 1))
                 .has_value();
         },
         "Your presets couldn't be saved."},
        {"dynamic save",
         [&] {
             return !QCoro::waitFor(engine().saveDynamicPreset(QStringLiteral("Day"),
                                                               {sourceImage(QStringLiteral("a.png"), Qt::blue),
                                                                sourceImage(QStringLiteral("b.png"), Qt::cyan)},
                                                               {6, 18}, {0, 0}, {}, 1, {}, {}, false, std::nullopt))
                         .isNull();
         },
         "Your presets couldn't be saved."},
        {"rename",
         [&] {
             QList<SavedPreset> renamed = engine().presets();
             renamed[0].name = QStringLiteral("Renamed");
             engine().setPresets(renamed);
             return engine().writePresets();
         },
         "Your presets couldn't be saved."},
        {"duplicate",
         [&] {
             SavedPreset copy = engine().presets()[0];
             copy.id = newUuid();
             engine().setPresets(engine().presets() + QList<SavedPreset>{copy});
             return engine().writePresets();
         },
         "Your presets couldn't be saved."},
        {"delete", [&] { return engine().deletePreset(engine().presets()[0]); }, "Your presets couldn't be saved."},
        {"import", [&] { return QCoro::waitFor(engine().importWallpapers(archive)).has_value(); },
         "Your presets couldn't be saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine().setLastError(std::nullopt);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(engine().lastError(), QString::fromUtf8(c.sentence));
        EXPECT_EQ(engine().presets(), before);
        EXPECT_EQ(libraryEntries(), files) << "files of the failed operation stay behind, or a kept one went";
    }

    // Once the file can be written again, the same list is what a restart reads.
    mendPresetsFile();
    EXPECT_TRUE(engine().writePresets());
    EXPECT_EQ(PresetStore(library()).load()->presets, before);
}

// Runs `work` with writes limited to files of `bytes` (a full disk, as a
// write that takes only part and then fails shows it).
template <typename Work>
void withFileSizeLimit(rlim_t bytes, Work work)
{
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit capped = saved;
    capped.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    work();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
}

// An import that cannot store its pictures is a failure to write, not a file
// that could not be read, and not a presets file that could not be saved:
// the sentence says so and the log gives the system's reason.
TEST_F(FaultsTest, ALibraryThatCannotBeWrittenIsNoUnreadableArchive)
{
    SavedPreset other;
    other.id = newUuid();
    other.name = QStringLiteral("Other");
    other.imageFilename = libraryImage(QStringLiteral("other.png"), Qt::green);
    const QString archive = dir.filePath(QStringLiteral("other.lunessawallpapers"));
    WallpaperArchive::exportArchive({other}, library(), archive);
    QFile::remove(libraryFile(other.imageFilename));
    engine();
    const QString sentence =
        QStringLiteral("Those wallpapers couldn't be imported because their pictures couldn't be saved in your library.");

    // The picture is larger than a file may grow.
    {
        test::LogCapture log("sharing");
        withFileSizeLimit(16, [&] { EXPECT_EQ(QCoro::waitFor(engine().importWallpapers(archive)), std::nullopt); });
        EXPECT_EQ(engine().lastError(), sentence);
        const QString logged = log.messages().join(QLatin1Char('\n'));
        EXPECT_TRUE(logged.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << logged.toStdString();
        EXPECT_TRUE(engine().presets().isEmpty());
    }

    // The library folder is a file now: nothing can be created in it.
    QDir(library()).removeRecursively();
    writeFile(library(), "not a folder");
    EXPECT_EQ(QCoro::waitFor(engine().importWallpapers(archive)), std::nullopt);
    EXPECT_EQ(engine().lastError(), sentence);
    EXPECT_TRUE(engine().presets().isEmpty());
}

// Start-up removes what a save or an import killed half-way left in the
// library: the temporary files and the pictures no preset names, under the
// names the program gives them. Everything else stays.
TEST_F(FaultsTest, StartUpRemovesLeftoversOfInterruptedWork)
{
    SavedPreset kept = storedPreset(uuidString(newUuid()) + QStringLiteral("_kept.png"));
    ASSERT_NO_THROW(PresetStore(library()).save({kept}));
    const QStringList leftovers{
        QStringLiteral("lunessa_presets.json.Ab12Cd"),
        QLatin1String(WallpaperArchive::importTemporaryPrefix) + uuidString(newUuid()),
        uuidString(newUuid()) + QStringLiteral("_copied.png"),
    };
    const QStringList others{
        QStringLiteral("holiday.png"),                   // a file the user put there
        QStringLiteral("lunessa_presets.json.keep"),     // not a temporary name
        QStringLiteral("abc_def.png"),
    };
    for (const QString& name : leftovers + others)
        writeFile(libraryFile(name), "bytes");

    ASSERT_TRUE(removeLeftovers(engine()));
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFile::exists(libraryFile(name))) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(libraryFile(name))) << name.toStdString();
    EXPECT_TRUE(QFile::exists(libraryFile(kept.imageFilename)));
}

// With a damaged presets file kept aside, or none at all, no picture counts
// as unused.
TEST_F(FaultsTest, StartUpKeepsPicturesWhenThePresetsAreUnknown)
{
    const QString picture = uuidString(newUuid()) + QStringLiteral("_mine.png");
    writeFile(libraryFile(picture), "bytes");
    // An import's temporary file is never anything else: it goes all the same.
    const QString staged = QLatin1String(WallpaperArchive::importTemporaryPrefix) + uuidString(newUuid());
    writeFile(libraryFile(staged), "bytes");
    ASSERT_TRUE(removeLeftovers(engine()));
    EXPECT_TRUE(QFile::exists(libraryFile(picture)));
    EXPECT_FALSE(QFile::exists(libraryFile(staged)));

    writeFile(libraryFile(QStringLiteral("lunessa_presets.json.bak")), "[{damaged");
    ASSERT_NO_THROW(PresetStore(library()).save({}));
    const auto second = makeEngine();
    ASSERT_TRUE(removeLeftovers(*second));
    EXPECT_TRUE(QFile::exists(libraryFile(picture)));
}

// A presets file that cannot be read is moved aside; the starts after it
// never take what it named for unused: not the next one, which finds no
// presets file, and not one after the backup was moved away (it looks like
// a leftover) and a new library has been saved meanwhile.
TEST_F(FaultsTest, APresetsFileMovedAsideNeverCostsItsPicturesOrRenderFolders)
{
    SavedPreset lost = storedPreset(uuidString(newUuid()) + QStringLiteral("_lost.png"));
    lost.isDynamic = true;
    TimeVariant variant;
    variant.id = newUuid();
    variant.imageFilename = uuidString(newUuid()) + QStringLiteral("_noon.png");
    lost.timeVariants = {variant};
    writeFile(libraryFile(variant.imageFilename), "bytes");
    const QString renders = libraryFile(QStringLiteral("dynamic/") + uuidString(lost.id));
    writeFile(QDir(renders).filePath(QStringLiteral("11_1700000000000.heic")), "bytes");
    const QStringList kept{libraryFile(lost.imageFilename), libraryFile(variant.imageFilename), renders};
    ASSERT_NO_THROW(PresetStore(library()).save({lost}));
    const QString presetsFile = libraryFile(QStringLiteral("lunessa_presets.json"));
    writeFile(presetsFile, "[{damaged");

    const auto keepsEverything = [&](const char* when) {
        for (const QString& path : kept)
            EXPECT_TRUE(QFileInfo::exists(path)) << when << ": " << path.toStdString();
    };
    const auto start = [&] {
        auto engine = makeEngine();
        EXPECT_TRUE(removeLeftovers(*engine));
        EXPECT_TRUE(spinUntil([] { return workerPool()->activeThreadCount() == 0; }));
        QCoreApplication::processEvents();
        return engine;
    };
    {
        const auto moving = start();
        EXPECT_EQ(moving->lastError(),
                  QStringLiteral("Your presets couldn't be loaded. A backup was saved as lunessa_presets.json.bak."));
    }
    keepsEverything("the start that moved the file aside");
    {
        // No presets file now: this start writes a new library (the starter wallpapers).
        const auto empty = start();
        const SavedPreset starter = storedPreset(uuidString(newUuid()) + QStringLiteral("_starter.png"));
        empty->setPresets({starter});
        empty->writePresets();
    }
    keepsEverything("the start after it");
    ASSERT_TRUE(QFile::rename(libraryFile(QStringLiteral("lunessa_presets.json.bak")), dir.filePath("moved-away.bak")));
    // What interrupted work leaves is still removed.
    const QString staged = libraryFile(QLatin1String(WallpaperArchive::importTemporaryPrefix) + uuidString(newUuid()));
    writeFile(staged, "bytes");
    start();
    keepsEverything("a start with the backup moved away");
    EXPECT_FALSE(QFileInfo::exists(staged));
}

// The earlier program's library cannot be merged in when nothing can be
// written (a full disk, here a file-size limit of a few bytes).
TEST_F(FaultsTest, EarlierLibraryImportThatCannotBeWrittenSaysSo)
{
    const QString earlier = dir.filePath(QStringLiteral("earlier"));
    SavedPreset old;
    old.id = newUuid();
    old.name = QStringLiteral("Old");
    old.imageFilename = QStringLiteral("old.png");
    QDir().mkpath(earlier);
    ASSERT_TRUE(solidImage(Qt::yellow).save(earlier + QStringLiteral("/old.png")));
    ASSERT_NO_THROW(PresetStore(earlier).save({old}));
    QDir().mkpath(library());
    ASSERT_NO_THROW(PresetStore(library()).save({}));  // an import merges into a library in use
    engine();

    test::LogCapture log("migration");
    std::optional<QString> notice;
    withFileSizeLimit(16, [&] { notice = QCoro::waitFor(engine().importWallpapers(earlier)); });

    EXPECT_EQ(notice, std::nullopt);
    EXPECT_FALSE(log.messages().join(QLatin1Char('\n')).contains(QStringLiteral("Unknown error")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(engine().lastError(), QStringLiteral("Your presets couldn't be saved."));
    EXPECT_TRUE(engine().presets().isEmpty());
}
