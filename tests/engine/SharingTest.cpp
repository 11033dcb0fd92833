/*
 * Exercises the ways wallpapers leave and enter a gallery: export to an archive, import from one,
 * opening a document, and taking in or removing an earlier library. The fixture points the
 * engine's search for an earlier library at a folder below its own directory, and the tests that
 * need that folder create it. Asynchronous engine calls are waited for, then judged by their
 * return value, the last error and the preset list. Steps within a test build on the gallery and
 * error left by the steps before them, so their order matters.
 */
#include "WallpaperEngineFixture.h"

#include "model/LegacyDataMigration.h"
#include "model/PresetJson.h"
#include "model/WallpaperArchive.h"
#include "platform/formats/ArchiveWriter.h"
#include "platform/formats/Uuid.h"
#include "support/RecordingWorkspace.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

class SharingTest : public WallpaperEngineTest {
protected:
    void SetUp() override
    {
        WallpaperEngineTest::SetUp();
        // The lambda works out the path each time it is called and doesn't check that the folder
        // exists, so a test can create the folder later.
        adjustServices = [this](WallpaperManager::Services& s) {
            s.findLegacyLibrary = [this] { return std::optional<QString>(legacyFolder()); };
        };
    }

    QString legacyFolder() const { return dir.filePath(QStringLiteral("earlier")); }
    QString archivePath(const QString& name) const { return dir.filePath(name); }

    // Two saved presets with their images.
    QList<SavedPreset> savedTwo()
    {
        // The results of both saves are dropped, so a failed save shows only as a shorter list in
        // the caller. The order counts: callers expect "One" at index 0 and "Two" at index 1.
        QCoro::waitFor(engine().savePreset(QStringLiteral("One"), sourceImage(QStringLiteral("one.png"), Qt::red), false, 0, 0, 1,
                            1));
        QCoro::waitFor(engine().savePreset(QStringLiteral("Two"), sourceImage(QStringLiteral("two.png"), Qt::blue), false, 0, 0, 1,
                            1));
        return engine().presets();
    }
};

} // namespace

TEST_F(SharingTest, ExportThenImportWithItsNotices)
{
    const QList<SavedPreset> presets = savedTwo();
    const QString archive = archivePath(QStringLiteral("mine.lunessawallpapers"));

    // A leftover error is planted first, so that finding none afterwards proves the export cleared
    // it.
    engine().setLastError(QStringLiteral("older"));
    EXPECT_TRUE(QCoro::waitFor(engine().exportPresets(presets, archive)));
    EXPECT_EQ(engine().lastError(), std::nullopt);

    // Everything is in the gallery already.
    engine().setLastError(QStringLiteral("older"));
    // An import that finds only duplicates still counts as a success: it returns a notice rather
    // than nothing, and clears the planted error.
    EXPECT_EQ(QCoro::waitFor(engine().importWallpapers(archive)),
              QStringLiteral("Those wallpapers are already in your gallery."));
    EXPECT_EQ(engine().lastError(), std::nullopt);

    // A gallery without them gets them appended, and the file written once.
    SavedPreset other;
    other.id = newUuid();
    other.name = QStringLiteral("Other");
    other.imageFilename = libraryImage(QStringLiteral("other.png"), Qt::green);
    // Replacing the list drops the two exported ids from the gallery, so the same archive now has
    // something to add.
    engine().setPresets({other});
    EXPECT_EQ(QCoro::waitFor(engine().importWallpapers(archive)), QStringLiteral("Imported 2 wallpapers."));
    ASSERT_EQ(engine().presets().size(), 3);
    // What was there keeps its place and the imports follow in archive order: "Other" at 0, then
    // "One" at 1 and "Two" at 2.
    EXPECT_EQ(engine().presets()[0], other);
    EXPECT_EQ(engine().presets()[1].id, presets[0].id);
    EXPECT_EQ(engine().presets()[2].id, presets[1].id);
    // Reading through a separate store shows that the import reached the disk and not just the
    // engine's memory.
    EXPECT_EQ(PresetStore(library()).load()->presets, engine().presets());

    // Export failures.
    SavedPreset missing = other;
    missing.imageFilename = QStringLiteral("gone.png");
    EXPECT_FALSE(QCoro::waitFor(engine().exportPresets({missing}, archivePath(QStringLiteral("x.lunessawallpapers")))));
    EXPECT_EQ(engine().lastError(),
              QStringLiteral("A picture this wallpaper uses is missing, so it couldn't be exported."));
    // An empty selection is a failure too, with the general sentence because no picture is to
    // blame.
    EXPECT_FALSE(QCoro::waitFor(engine().exportPresets({}, archivePath(QStringLiteral("y.lunessawallpapers")))));
    EXPECT_EQ(engine().lastError(), QStringLiteral("The wallpapers couldn't be exported."));

    // A file that is no archive.
    QFile junk(archivePath(QStringLiteral("junk.lunessawallpapers")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an archive");
    // Closing flushes the bytes, so the import finds the text on disk rather than an empty file.
    junk.close();
    EXPECT_EQ(QCoro::waitFor(engine().importWallpapers(junk.fileName())), std::nullopt);
    EXPECT_EQ(engine().lastError(), QStringLiteral("That file couldn't be read."));
    EXPECT_EQ(engine().presets().size(), 3);
}

TEST_F(SharingTest, AnImportThatTakesNothingSaysWhatIsWrong)
{
    SavedPreset missingPicture;
    missingPicture.id = newUuid();
    missingPicture.name = QStringLiteral("Missing");
    missingPicture.imageFilename = QStringLiteral("absent.png");
    SavedPreset flat;
    flat.id = newUuid();
    flat.name = QStringLiteral("Flat");
    flat.imageFilename = QStringLiteral("present.png");
    // The picture for this one is put in the archive, which leaves the zero scale as the only
    // reason to refuse it.
    flat.scale = 0;

    struct Case {
        const char* what;
        QList<SavedPreset> presets;
        QString sentence;
    };
    const Case cases[] = {
        {"pictures missing", {missingPicture},
         QStringLiteral("Those wallpapers couldn't be imported because their pictures are missing.")},
        {"impossible placement", {flat},
         QStringLiteral("Those wallpapers couldn't be imported because their position or size settings are damaged.")},
        {"both", {missingPicture, flat},
         QStringLiteral("Those wallpapers couldn't be imported because their pictures are missing or their position "
                        "or size settings are damaged.")},
    };
    // A real picture: an entry that is no readable image counts as missing.
    QByteArray picture;
    {
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(&buffer, "PNG");
    }
    for (const Case& c : cases) {
        const QString archive = archivePath(QStringLiteral("refused.lunessawallpapers"));
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The archive is put together by hand because exportPresets refuses a wallpaper whose
        // picture is missing. No entry is written for absent.png.
        ArchiveWriter writer(&file);
        WallpaperArchive::writeEntry(QStringLiteral("lunessa_presets.json"), encodePresetList(c.presets), writer);
        WallpaperArchive::writeEntry(QStringLiteral("present.png"), picture, writer);
        // The writer works on the open file, so it has to finish before the file is closed.
        writer.finish();
        file.close();
        EXPECT_EQ(QCoro::waitFor(engine().importWallpapers(archive)), std::nullopt) << c.what;
        EXPECT_EQ(engine().lastError(), c.sentence) << c.what;
        // The gallery has to stay empty in each round, which also keeps one case from affecting
        // the next.
        EXPECT_TRUE(engine().presets().isEmpty()) << c.what;
    }
}

TEST_F(SharingTest, OpenedDocumentsByExtensionOnly)
{
    const QList<SavedPreset> presets = savedTwo();
    // The upper-case extension checks that letter case doesn't matter when a document is opened.
    const QString archive = archivePath(QStringLiteral("Shared.LUNESSAWALLPAPERS"));
    ASSERT_TRUE(QCoro::waitFor(engine().exportPresets(presets, archive)));
    engine().setPresets({});

    const QString renamed = archivePath(QStringLiteral("Shared.zip"));
    // The copy has the same bytes as the archive, so only its name can explain why it is ignored.
    ASSERT_TRUE(QFile::copy(archive, renamed));
    engine().setLastError(QStringLiteral("kept"));
    engine().openDocument(renamed);
    // The condition is never true, so this waits out the full 200 and gives a wrongly started
    // import time to show itself.
    spinUntil([] { return false; }, 200);
    EXPECT_TRUE(engine().presets().isEmpty());
    EXPECT_EQ(engine().lastError(), QStringLiteral("kept"));
    EXPECT_EQ(engine().importNotice(), std::nullopt);

    engine().openDocument(archive);
    // openDocument gives the test nothing to wait on; the outcome arrives later as importNotice,
    // so the test spins until one appears.
    ASSERT_TRUE(spinUntil([&] { return engine().importNotice().has_value(); }));
    EXPECT_EQ(engine().importNotice(), QStringLiteral("Imported 2 wallpapers."));
    EXPECT_EQ(engine().presets().size(), 2);
}

TEST_F(SharingTest, SuppressedBannerIsKeptInTheEnginesStore)
{
    // The folder stays empty: its presence, with no presets in the gallery, is enough here for the
    // import to be called for.
    QDir().mkpath(legacyFolder());
    engine().refreshLegacyState();
    ASSERT_TRUE(engine().needsLegacyImport()) << "an earlier library and none of our own";
    engine().suppressLegacyImportBanner();
    EXPECT_FALSE(engine().needsLegacyImport());
    EXPECT_TRUE(engine().canOfferLegacyImport()) << "the import stays on offer in Settings";
    EXPECT_TRUE(defaults->boolean(QStringLiteral("legacyImportBannerSuppressed")));
}

TEST_F(SharingTest, EarlierLibraryImportFlagsAndRemoval)
{
    // An earlier library with one preset and its image.
    QDir().mkpath(legacyFolder());
    SavedPreset earlier;
    earlier.id = newUuid();
    earlier.name = QStringLiteral("Earlier");
    earlier.imageFilename = QStringLiteral("earlier.png");
    ASSERT_TRUE(solidImage(Qt::magenta).save(QDir(legacyFolder()).filePath(earlier.imageFilename)));
    // Saving doesn't create a missing folder, so the folder has to be made before this.
    PresetStore(legacyFolder()).save({earlier});

    QCoro::waitFor(engine().savePreset(QStringLiteral("Mine"), sourceImage(QStringLiteral("mine.png"), Qt::red), false, 0, 0, 1,
                        1));
    engine().refreshLegacyState();
    EXPECT_FALSE(engine().needsLegacyImport()) << "the library has presets of its own";
    EXPECT_TRUE(engine().canOfferLegacyImport());
    // Removal isn't on offer until the earlier library has been imported.
    EXPECT_FALSE(engine().canRemoveLegacyLibrary());

    // The library in use, and a folder without presets, are refused.
    EXPECT_EQ(QCoro::waitFor(engine().importLegacyLibrary(library())), std::nullopt);
    EXPECT_EQ(engine().lastError(), QStringLiteral("Those are the wallpapers Lunessa uses now."));
    EXPECT_FALSE(engine().acceptsLegacyFolder(dir.filePath(QStringLiteral("sources"))));
    EXPECT_EQ(engine().lastError(), QStringLiteral("That folder doesn't have Lunessa wallpapers in it."));

    // A folder handed to the import is an earlier library.
    EXPECT_EQ(QCoro::waitFor(engine().importWallpapers(legacyFolder())), QStringLiteral("Imported 1 wallpaper."));
    EXPECT_EQ(engine().lastError(), std::nullopt);
    ASSERT_EQ(engine().presets().size(), 2);
    EXPECT_EQ(engine().presets()[1].id, earlier.id);
    // The import updates these flags itself, with no refreshLegacyState in between: completion is
    // stored, the offer ends and removal becomes possible.
    EXPECT_TRUE(defaults->boolean(QStringLiteral("legacyDataMigrationCompleted")));
    EXPECT_FALSE(engine().canOfferLegacyImport());
    EXPECT_TRUE(engine().canRemoveLegacyLibrary());

    // Makes the move to the Trash fail for this folder until the null string below lifts it. The
    // user sees the engine's own sentence, not the "no" given here.
    workspace->failTrash(legacyFolder(), QStringLiteral("no"));
    EXPECT_FALSE(QCoro::waitFor(engine().removeLegacyLibrary(legacyFolder())));
    EXPECT_EQ(engine().lastError(), QStringLiteral("Those wallpapers couldn't be moved to the Trash."));
    workspace->failTrash(legacyFolder(), QString());
    EXPECT_TRUE(QCoro::waitFor(engine().removeLegacyLibrary(legacyFolder())));
    EXPECT_EQ(engine().lastError(), std::nullopt);
}
