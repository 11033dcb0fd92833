/*
 * Exercises saving, updating and deleting presets in the wallpaper library, checking what callers
 * get back against three places: the engine's list in memory, the preset file on disk and the
 * image files in the library folder. Source pictures are made outside the library and handed to
 * the engine, whose save and image update are coroutines; QCoro::waitFor runs the event loop until
 * they finish, so the checks that follow see the settled result. Failure cases come after a
 * successful save or update in the same test and are compared with the state it left.
 */
#include "WallpaperEngineFixture.h"

#include "displays/DisplaySetup.h"
#include "platform/formats/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

class LibraryOperationsTest : public WallpaperEngineTest {
protected:
    // Builds a new PresetStore for each call, so the answer comes from the file and not from the
    // engine's memory. A file that can't be loaded counts as an empty list, so nullopt means
    // either no such preset or nothing readable.
    std::optional<SavedPreset> stored(const QUuid& id)
    {
        // The loop's reference to the presets member keeps the temporary from value_or alive until
        // the loop ends. The match must leave as a copy, since that list is gone on return.
        for (const SavedPreset& p : PresetStore(library()).load().value_or(PresetStore::Loaded{}).presets)
            if (p.id == id)
                return p;
        return std::nullopt;
    }
    // QFile::exists is true for folders too, so an empty name must be ruled out first: it could
    // resolve to the library folder and pass as a stored image.
    bool inLibrary(const QString& name) const { return !name.isEmpty() && QFile::exists(libraryFile(name)); }
};

} // namespace

TEST_F(LibraryOperationsTest, StaticSaveCopiesTheImageAndReturnsTheNewId)
{
    const QString source = sourceImage(QStringLiteral("Beach.png"), Qt::yellow);
    const std::optional<QUuid> id =
        QCoro::waitFor(engine().savePreset(QStringLiteral("Beach"), source, true, 10, -5, 2, 0.5));
    ASSERT_TRUE(id);
    // Must stop the test on failure, because last() on an empty list is undefined.
    ASSERT_EQ(engine().presets().size(), 1);
    const SavedPreset& preset = engine().presets().last();
    EXPECT_EQ(preset.id, *id);
    // Only the ending is compared: the stored name puts something before the underscore and keeps
    // the source's file name after it.
    EXPECT_TRUE(preset.imageFilename.endsWith(QStringLiteral("_Beach.png")));
    EXPECT_TRUE(inLibrary(preset.imageFilename));
    EXPECT_TRUE(preset.isFlipped);
    EXPECT_EQ(preset.offsetX, 10);
    EXPECT_EQ(preset.previewScale, 0.5);
    EXPECT_FALSE(preset.isDynamic);
    EXPECT_EQ(stored(*id), preset);

    // An unreadable source adds nothing and writes nothing.
    EXPECT_EQ(QCoro::waitFor(engine().savePreset(QStringLiteral("Gone"), dir.filePath(QStringLiteral("missing.png")), false, 0, 0,
                                  1, 1)),
              std::nullopt);
    EXPECT_EQ(engine().lastError(), QStringLiteral("The preset couldn't be saved."));
    EXPECT_EQ(engine().presets().size(), 1);
}

TEST_F(LibraryOperationsTest, DynamicSaveSortsByTimeAndFillsMissingSettings)
{
    // Deliberately out of time order: sorted by hour, the sources at indices 0, 1, 2 come back as
    // 1, 2, 0.
    const QStringList sources{sourceImage(QStringLiteral("evening.png"), Qt::red),
                              sourceImage(QStringLiteral("morning.png"), Qt::green),
                              sourceImage(QStringLiteral("noon.png"), Qt::blue)};
    // The lists run parallel to the sources: evening.png gets 18:00, morning.png 06:30 and
    // noon.png 12:00. The offset and scale lists hold one entry each, so just evening.png has
    // values of its own.
    const QUuid id = QCoro::waitFor(engine().saveDynamicPreset(QStringLiteral("Day"), sources, {18, 6, 12}, {0, 30, 0},
                                                {QPointF(7, 8)}, 0.25, {3}, {}, false, 60));
    const SavedPreset preset = engine().presets().last();
    EXPECT_EQ(preset.id, id);
    ASSERT_EQ(preset.timeVariants.size(), 3);
    EXPECT_EQ(preset.timeVariants[0].hour, 6);
    EXPECT_EQ(preset.timeVariants[0].minute, 30);
    EXPECT_EQ(preset.timeVariants[1].hour, 12);
    EXPECT_EQ(preset.timeVariants[2].hour, 18);
    EXPECT_TRUE(preset.timeVariants[0].imageFilename.endsWith(QStringLiteral("_morning.png")));
    // The preset's own image follows the sorted order, so it is the 06:30 picture, although its
    // placement is taken from evening.png.
    EXPECT_EQ(preset.imageFilename, preset.timeVariants[0].imageFilename);
    // The preset's placement is the first image given (18:00); missing entries take the defaults.
    EXPECT_EQ(preset.offsetX, 7);
    EXPECT_EQ(preset.scale, 3);
    EXPECT_EQ(preset.timeVariants[2].scale, 3);   // the 18:00 image
    // morning.png was second in the sources and the scale list ends after one entry, so it falls
    // back to scale 1 and, below, offset 0.
    EXPECT_EQ(preset.timeVariants[0].scale, 1);
    EXPECT_EQ(preset.timeVariants[0].offsetX, 0);
    EXPECT_EQ(preset.timeVariants[1].previewScale, 0.25);
    EXPECT_FALSE(preset.isFlipped || preset.timeVariants[1].isFlipped);
    EXPECT_TRUE(preset.isDynamic);
    EXPECT_EQ(preset.rotationMinutes, 60);
    for (const TimeVariant& v : preset.timeVariants)
        EXPECT_TRUE(inLibrary(v.imageFilename));
    EXPECT_EQ(stored(id), preset);

    // A failed copy adds nothing (not a preset short of a picture), and the
    // copies already made go again; the detail names the picture.
    const QStringList filesBefore = QDir(library()).entryList(QDir::Files);
    const qsizetype countBefore = engine().presets().size();
    // The readable picture comes first, which gives the clean-up a copy to undo when missing.png
    // fails.
    const QUuid broken = QCoro::waitFor(engine().saveDynamicPreset(QStringLiteral("Pair"),
        {sources[0], dir.filePath(QStringLiteral("missing.png"))}, {12, 0}, {0, 0}, {}, 1, {}, {true}, true, 60));
    // Failure shows as a null id here, where savePreset returns nullopt.
    EXPECT_TRUE(broken.isNull());
    EXPECT_EQ(engine().lastError(), QStringLiteral("One of the preset images couldn't be saved."));
    EXPECT_EQ(engine().lastErrorDetail(),
        QStringLiteral("The picture missing.png can't be read (No such file or directory)."));
    EXPECT_EQ(engine().presets().size(), countBefore);
    // entryList sorts by name by default, so the lists match when the same file names are present,
    // whatever order the copies were made in.
    EXPECT_EQ(QDir(library()).entryList(QDir::Files), filesBefore);

    // Light/dark stores no rotation.
    const QUuid pair = QCoro::waitFor(engine().saveDynamicPreset(
        QStringLiteral("Pair"), {sources[0], sources[1]}, {12, 0}, {0, 0}, {}, 1, {}, {true}, true, 60));
    const SavedPreset saved = *stored(pair);
    EXPECT_TRUE(saved.isAppearanceBased);
    EXPECT_EQ(saved.rotationMinutes, std::nullopt);
    EXPECT_EQ(saved.timeVariants.size(), 2);

    // No images at all.
    const QUuid empty = QCoro::waitFor(engine().saveDynamicPreset(QStringLiteral("Empty"), {}, {}, {}, {}, 1, {}, {}, false,
                                                   std::nullopt));
    // An empty image list is a valid save, not a failure: the id it returns is found on disk, with
    // no variants and no image name.
    EXPECT_TRUE(stored(empty)->timeVariants.isEmpty());
    EXPECT_TRUE(stored(empty)->imageFilename.isEmpty());
}

TEST_F(LibraryOperationsTest, UpdateCopiesOnlyImagesFromOutsideTheLibrary)
{
    TimeVariant kept;
    kept.imageFilename = libraryImage(QStringLiteral("kept.png"), Qt::red);
    TimeVariant added;
    added.imageFilename = QStringLiteral("old.png");
    TimeVariant noUrl;
    noUrl.imageFilename = QStringLiteral("untouched.png");

    const QString outside = sourceImage(QStringLiteral("new.png"), Qt::blue);
    // Variants and paths pair up by index. With three variants and two paths, noUrl has no path
    // and must come back unchanged.
    const auto updated =
        QCoro::waitFor(engine().updatePresetImages({kept, added, noUrl}, {libraryFile(QStringLiteral("kept.png")), outside}));
    ASSERT_TRUE(updated);
    // Equality of the whole variant shows that a path already inside the library keeps its name
    // instead of getting a second, prefixed copy.
    EXPECT_EQ((*updated)[0], kept);
    EXPECT_TRUE((*updated)[1].imageFilename.endsWith(QStringLiteral("_new.png")));
    EXPECT_TRUE(inLibrary((*updated)[1].imageFilename));
    EXPECT_EQ((*updated)[2], noUrl);
    // The new variants are only handed back; the engine's preset list is not touched.
    EXPECT_TRUE(engine().presets().isEmpty());

    // One failed image gives nullopt for the whole call, not a partly updated list.
    EXPECT_EQ(QCoro::waitFor(engine().updatePresetImages({added}, {dir.filePath(QStringLiteral("missing.png"))})), std::nullopt);
    EXPECT_EQ(engine().lastError(),
              QStringLiteral("One of the images couldn't be saved, so the wallpaper was left as it was."));
}

TEST_F(LibraryOperationsTest, DeleteKeepsFilesAnotherPresetNamesAndPrunesTheRecords)
{
    const QString source = sourceImage(QStringLiteral("shared.png"), Qt::green);
    const QUuid first = *QCoro::waitFor(engine().savePreset(QStringLiteral("First"), source, false, 0, 0, 1, 1));
    // A copy, because the deletion below takes this preset out of the engine's list while its
    // image name is still needed for later checks.
    SavedPreset original = engine().presets().last();
    // A duplicate names the same image file.
    SavedPreset duplicate = original;
    duplicate.id = newUuid();
    duplicate.name = QStringLiteral("Copy");
    engine().setPresets(engine().presets() + QList<SavedPreset>{duplicate});
    engine().writePresets();

    // The original is active and assigned to this setup; a stale assignment lingers too.
    engine().setActivePreset(first);
    ASSERT_EQ(settings->displaySetupAssignments().entries.size(), 1);
    // The new id belongs to no preset. With the entry made by setActivePreset there are now two,
    // and deleting the first preset must clear both.
    settings->modifyDisplaySetupAssignments([](DisplaySetupAssignments& a) {
        a.entries.append({QStringLiteral("9-9-9"), QStringLiteral("Old"), newUuid()});
    });
    const QString renders = QDir(library()).filePath(QStringLiteral("dynamic/") + uuidString(first));
    // Nothing is applied in this test, so the preset's render folder is made by hand to give the
    // deletion something to remove.
    QDir().mkpath(renders);

    engine().deletePreset(original);
    EXPECT_TRUE(inLibrary(original.imageFilename)) << "the duplicate still shows it";
    EXPECT_FALSE(QFileInfo::exists(renders));
    EXPECT_EQ(engine().presets(), QList<SavedPreset>{duplicate});
    EXPECT_EQ(stored(first), std::nullopt);
    EXPECT_EQ(engine().activePresetId(), std::nullopt);
    // The active preset must go from the settings as well as from memory, or a later start could
    // read back an id that no longer exists.
    EXPECT_FALSE(defaults->contains(QStringLiteral("activePresetId")));
    EXPECT_TRUE(settings->displaySetupAssignments().entries.isEmpty());

    // The last preset naming the file takes it along; the library folder stays.
    engine().setActivePreset(duplicate.id);
    engine().deletePreset(SavedPreset{});  // not in the list, empty name: nothing written, nothing removed
    EXPECT_EQ(engine().activePresetId(), duplicate.id);
    // An empty image name joined to the library path would give the folder itself, so this checks
    // that the library was not taken for the preset's file.
    EXPECT_TRUE(QFileInfo(library()).isDir());
    engine().deletePreset(duplicate);
    EXPECT_FALSE(inLibrary(original.imageFilename));
    EXPECT_TRUE(engine().presets().isEmpty());
    EXPECT_TRUE(QFileInfo(library()).isDir());
}

TEST_F(LibraryOperationsTest, DeletingAPresetNotInTheListDoesNotWriteTheFile)
{
    const QUuid id = *QCoro::waitFor(engine().savePreset(QStringLiteral("A"), sourceImage(QStringLiteral("a.png"), Qt::red), false,
                                          0, 0, 1, 1));
    const QString file = QDir(library()).filePath(QStringLiteral("lunessa_presets.json"));
    const QDateTime before = QFileInfo(file).lastModified();
    // With the file gone, any write during the deletion would create it again, so its absence
    // afterwards proves that none happened. The engine still holds the preset in memory.
    QFile::remove(file);
    SavedPreset stranger;
    stranger.id = newUuid();
    // Climbs one level out of the library; the file created next is there to show that deletion
    // doesn't follow such a name.
    stranger.imageFilename = QStringLiteral("../outside.png");
    QFile outside(dir.filePath(QStringLiteral("outside.png")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    engine().deletePreset(stranger);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(outside.exists()) << "a name that leaves the library names no file";
    EXPECT_EQ(engine().presets().size(), 1);
    EXPECT_EQ(engine().presets()[0].id, id);
    Q_UNUSED(before);
}
