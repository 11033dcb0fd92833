/*
 * Saves, updates and applies wallpapers through the editor model, then checks what that left in
 * the engine's preset list, the library folder, the navigation route and the calls the desktop
 * recorded. A test adds images first, then runs save, finishSave or applyFromEditor to its end.
 * The apply that finishSave(true) starts is still running when that call returns, so its results
 * are read only after a further wait. Blocks and rounds within one test share the engine and its
 * folders, so presets and files from earlier steps are still there unless a step clears them.
 */
#include "EditorFixture.h"

#include "model/AppRoute.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace lunessa;
using namespace lunessa::test;

namespace {

// Adds the wait needed after finishSave(true), polling for up to 30 seconds. A timeout is recorded
// as a failure of the test but returns only from the helper, so the caller's next lines still run.
class EditorSaveTest : public EditorFixture {
protected:
    // `engineToo` false for a test that holds the engine busy itself.
    void waitForApply(EditorModel& m, bool engineToo = true)
    {
        // The editor lets go of its apply before the engine's ends; the next
        // apply would be refused as one still running if only the first ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isApplying() && !(engineToo && engine->isApplying()); }, 30000));
    }
};

} // namespace

// A new wallpaper's first save gives the editor an id in savedPresetId, and later saves must
// update that preset. The list therefore stays at one entry while name and scale change.
TEST_F(EditorSaveTest, SecondSaveOfANewWallpaperUpdatesTheFirst)
{
    auto m = editor();
    QCoro::waitFor(m->addImages({userImage(QStringLiteral("sea.png"))}, true));
    // The preview scale belongs to the canvas until a save. The checks below expect 0.4 both on
    // the preset and on the editor's own variant.
    m->setCurrentPreviewScale(0.4);
    m->setPresetName(QStringLiteral("Sea"));
    QCoro::waitFor(m->finishSave(false));
    EXPECT_EQ(m->toastMessage(), QStringLiteral("Saved"));
    ASSERT_EQ(engine->presets().size(), 1);
    const SavedPreset first = engine->presets().first();
    EXPECT_EQ(first.name, QStringLiteral("Sea"));
    EXPECT_FALSE(first.isDynamic);
    EXPECT_EQ(first.previewScale, 0.4);
    EXPECT_EQ(m->variants().first().previewScale, 0.4);
    EXPECT_EQ(m->savedPresetId(), first.id);
    // Saving does not turn this into an editor opened on a preset: presetId stays empty and only
    // savedPresetId is set.
    EXPECT_FALSE(m->presetId());

    m->setPresetName(QStringLiteral("Sea again"));
    m->setSelectedScale(2);
    ASSERT_TRUE(QCoro::waitFor(m->save()));
    ASSERT_EQ(engine->presets().size(), 1);
    const SavedPreset updated = engine->presets().first();
    EXPECT_EQ(updated.id, first.id);
    EXPECT_EQ(updated.name, QStringLiteral("Sea again"));
    EXPECT_EQ(updated.scale, 2);
    // The image was not copied a second time.
    EXPECT_EQ(updated.imageFilename, first.imageFilename);
    EXPECT_EQ(updated.timeVariants.size(), 1);
    EXPECT_FALSE(updated.isDynamic);
    // Counting the files also catches a stray second copy that the preset does not name, which
    // comparing imageFilename alone would miss.
    EXPECT_EQ(QDir(library()).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 1);
}

// Once saved, the editor's originalUrls point at library copies, yet the user's own files must
// still be recognised as duplicates.
TEST_F(EditorSaveTest, AfterASaveTheImagesHeldAreStillAlreadyAdded)
{
    auto m = editor(std::nullopt, WallpaperType::dynamic);
    const QUrl first = userImage(QStringLiteral("first.png"));
    const QUrl second = userImage(QStringLiteral("second.png"));
    QCoro::waitFor(m->addImages({first, second}, true));
    ASSERT_TRUE(QCoro::waitFor(m->save()));
    QCoro::waitFor(m->addImages({first}, false));
    EXPECT_EQ(m->toastMessage(), QStringLiteral("Already added"));
    EXPECT_EQ(m->variants().size(), 2);

    // An image added after the Save and saved by the update is held too, and
    // a further Save does not copy it again.
    const QUrl third = userImage(QStringLiteral("third.png"));
    QCoro::waitFor(m->addImages({third}, false));
    ASSERT_EQ(m->variants().size(), 3);
    ASSERT_TRUE(QCoro::waitFor(m->save()));
    ASSERT_TRUE(QCoro::waitFor(m->save()));
    // One file was stored by the first save and the other by the update, so both ways of becoming
    // a stored copy are tried in one call.
    QCoro::waitFor(m->addImages({third, second}, false));
    EXPECT_EQ(m->toastMessage(), QStringLiteral("Already added"));
    EXPECT_EQ(m->variants().size(), 3);
    EXPECT_EQ(QDir(library()).entryList({QStringLiteral("*third*")}, QDir::Files).size(), 1);

    // A removed image can be added again.
    const int index = int(m->originalUrls().size()) - 1;
    // The third image was added last, so it has the highest index. Removing it leaves two
    // variants, and the count of three below shows that its file is no longer taken for a
    // duplicate.
    m->removeVariant(index);
    QCoro::waitFor(m->addImages({third}, false));
    EXPECT_EQ(m->variants().size(), 3);
}

// The blocks share one engine and their presets pile up, so each block reads its own result with
// last(), relying on a new preset being appended.
TEST_F(EditorSaveTest, SaveChoosesTheOperationByEffectiveType)
{
    {   // A dynamic wallpaper of one image is a static one.
        auto m = editor(std::nullopt, WallpaperType::dynamic);
        // The rotation is set although one image has nothing to rotate through: the save must drop
        // the 60 minutes, not store them on a static wallpaper.
        m->setRotationMinutes(60);
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("solo.png"))}, true));
        ASSERT_TRUE(QCoro::waitFor(m->save()));
        EXPECT_EQ(engine->presets().last().wallpaperType(), WallpaperType::standard);
        EXPECT_FALSE(engine->presets().last().rotationMinutes);
    }
    {   // Light/dark: marked so, no rotation; an update keeps that.
        auto m = editor(std::nullopt, WallpaperType::appearance);
        m->setRotationMinutes(60);
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("day.png")), userImage(QStringLiteral("night.png"))}, true));
        ASSERT_TRUE(QCoro::waitFor(m->save()));
        SavedPreset saved = engine->presets().last();
        EXPECT_TRUE(saved.isAppearanceBased);
        EXPECT_TRUE(saved.isDynamic);
        EXPECT_FALSE(saved.rotationMinutes);
        EXPECT_EQ(saved.timeVariants.size(), 2);

        // A rotation is planted in the stored preset so that the update has something to clear.
        // Without it, the last check of this block would also pass if the update merely kept the
        // old value.
        saved.rotationMinutes = 30;
        // Swaps the last preset for the altered one and keeps those before it: with two in the
        // list, the first stays and the second is replaced.
        engine->setPresets(engine->presets().mid(0, engine->presets().size() - 1) + QList<SavedPreset>{saved});
        auto reopened = editor(saved.id, WallpaperType::appearance);
        QCoro::waitFor(reopened->onAppearLoad());
        ASSERT_EQ(reopened->variants().size(), 2);
        ASSERT_TRUE(QCoro::waitFor(reopened->save()));
        const SavedPreset again = engine->presets().last();
        EXPECT_EQ(again.id, saved.id);
        EXPECT_TRUE(again.isAppearanceBased);
        EXPECT_FALSE(again.rotationMinutes);
    }
    {   // Time-based keeps its rotation.
        auto m = editor(std::nullopt, WallpaperType::dynamic);
        m->setRotationMinutes(60);
        QCoro::waitFor(m->addImages(userImages(3, QStringLiteral("t")), true));
        ASSERT_TRUE(QCoro::waitFor(m->save()));
        const SavedPreset saved = engine->presets().last();
        EXPECT_EQ(saved.wallpaperType(), WallpaperType::dynamic);
        EXPECT_EQ(saved.rotationMinutes, 60);
        // A second Save updates it with the stored copies, adding no files.
        ASSERT_TRUE(QCoro::waitFor(m->save()));
        EXPECT_EQ(engine->presets().last().id, saved.id);
        // Stored copies do not begin with the user's file name, so this pattern finds none. The
        // next one, with a leading star, finds three after two saves, one per image.
        EXPECT_EQ(QDir(library()).entryList({QStringLiteral("t-*")}, QDir::Files).size(), 0);
        EXPECT_EQ(int(QDir(library()).entryList({QStringLiteral("*t-*")}, QDir::Files).size()), 3);
    }
}

// A save that fails says so in the editor, with the reason, and keeps the
// work there: nothing is applied or marked active, the editor does not
// leave, and once the cause is gone the same editor saves it. The gallery's
// banner (the engine's lastError) still tells of the failure until then.
TEST_F(EditorSaveTest, AFailedSaveIsReportedInTheEditorAndKeepsTheWork)
{
    const QString presetsFile = library() + QStringLiteral("/lunessa_presets.json");
    struct Case {
        const char* what;
        WallpaperType type;
        int images;
        bool existing; // edits a saved preset (a picture added to it)
        // Makes the save fail; returns the words the report must hold, and
        // sets `undo` to what takes the cause away again.
        std::function<QString(const QList<QUrl>&, std::function<void()>&)> breakIt;
    };
    // The whole folder is renamed after the images were added, so the editor still holds its
    // previews but the save cannot read the files. The undo keeps its own copy of the new path
    // because it runs after this lambda has returned.
    const auto removeFolder = [this](const QList<QUrl>&, std::function<void()>& undo) {
        // The pictures' folder is gone (an unplugged drive, a folder deleted).
        const QString moved = userDir.path() + QStringLiteral("-away");
        EXPECT_TRUE(QDir().rename(userDir.path(), moved));
        undo = [this, moved] { EXPECT_TRUE(QDir().rename(moved, userDir.path())); };
        return QStringLiteral("No such file or directory");
    };
    const auto blockLibrary = [this](const QList<QUrl>&, std::function<void()>& undo) {
        // Nothing can be created in the library: a file stands where it was.
        const QString aside = library() + QStringLiteral("-aside");
        EXPECT_TRUE(QDir().rename(library(), aside));
        writeFile(library(), "not a folder");
        undo = [this, aside] {
            QFile::remove(library());
            EXPECT_TRUE(QDir().rename(aside, library()));
        };
        return QStringLiteral("Not a directory");
    };
    const auto blockPresetsFile = [&](const QList<QUrl>&, std::function<void()>& undo) {
        const QString aside = presetsFile + QStringLiteral("-aside");
        QFile::rename(presetsFile, aside);
        // A folder at the file's path can neither be opened for writing nor have a file renamed
        // onto it, so writing the presets fails while pictures can still be copied into the
        // library.
        QDir().mkpath(presetsFile + QStringLiteral("/blocked"));
        undo = [presetsFile, aside] {
            QDir(presetsFile).removeRecursively();
            QFile::rename(aside, presetsFile);
        };
        return QStringLiteral("lunessa_presets.json");
    };
    // Each row runs twice, as Save and as Save & Apply, which makes twelve rounds.
    const QList<Case> cases{
        {"static, picture's folder gone", WallpaperType::standard, 1, false, removeFolder},
        {"time-based, pictures' folder gone", WallpaperType::dynamic, 2, false, removeFolder},
        {"light/dark, library not writable", WallpaperType::appearance, 2, false, blockLibrary},
        {"saved preset, added picture's folder gone", WallpaperType::dynamic, 1, true, removeFolder},
        {"static, presets file not writable", WallpaperType::standard, 1, false, blockPresetsFile},
        {"saved preset, presets file not writable", WallpaperType::dynamic, 1, true, blockPresetsFile},
    };
    // The number goes into the picture names, so a round's files do not collide with those that
    // earlier rounds left in the shared folders.
    int round = 0;
    for (const Case& c : cases) {
        for (const bool apply : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (apply ? ", Save & Apply" : ", Save"));
            ++round;
            engine->setPresets({});
            // Writing the empty list also makes sure that a presets file exists for
            // blockPresetsFile to move aside.
            ASSERT_TRUE(engine->writePresets());
            std::optional<QUuid> presetId;
            if (c.existing) {
                // The picture must be in the library before the preset that names it is opened,
                // because onAppearLoad reads it from there.
                libraryImage(QStringLiteral("S_kept-%1.png").arg(round));
                SavedPreset kept;
                kept.id = QUuid::createUuid();
                kept.name = QStringLiteral("Kept");
                kept.imageFilename = QStringLiteral("S_kept-%1.png").arg(round);
                engine->setPresets({kept});
                ASSERT_TRUE(engine->writePresets());
                presetId = kept.id;
            }
            const QList<SavedPreset> before = engine->presets();
            navigation.openNewEditor(c.type);
            auto m = editor(presetId, c.type);
            QCoro::waitFor(m->onAppearLoad());
            QCoro::waitFor(m->addImages(userImages(c.images, QStringLiteral("r%1-").arg(round)), true));
            m->setPresetName(QStringLiteral("Shore"));
            m->setSelectedScale(2.5);
            // Taken after the edits and before the failure. A save that stopped halfway, with some
            // addresses already changed to library copies, would show up as a difference.
            const QList<QUrl> urls = m->originalUrls();
            const QList<TimeVariant> variants = m->variants();
            const AppRoute route = navigation.route();
            // Cleared so that an error found after the save can only come from this round.
            engine->setLastError(std::nullopt);
            desktop->calls.clear();

            std::function<void()> undo;
            // The cause is set up only now: loading and adding have to succeed, so that the save
            // alone meets it.
            const QString reason = c.breakIt(urls, undo);
            QCoro::waitFor(m->finishSave(apply));

            ASSERT_TRUE(m->saveFailure());
            EXPECT_TRUE(m->saveFailure()->contains(QStringLiteral("Shore"))) << m->saveFailure()->toStdString();
            EXPECT_TRUE(m->saveFailure()->contains(reason)) << m->saveFailure()->toStdString();
            EXPECT_NE(m->toastMessage(), QStringLiteral("Saved"));
            EXPECT_FALSE(m->isApplying());
            EXPECT_FALSE(m->isSaving());
            EXPECT_EQ(navigation.route(), route);
            EXPECT_EQ(m->originalUrls(), urls);
            EXPECT_EQ(m->variants(), variants);
            EXPECT_EQ(engine->presets(), before);
            EXPECT_EQ(engine->activePresetId(), std::nullopt);
            EXPECT_TRUE(desktop->calls.isEmpty());
            EXPECT_TRUE(engine->lastError()) << "the gallery's banner tells of it too";

            // Retried once the cause is gone, the same editor saves it all.
            undo();
            QCoro::waitFor(m->finishSave(apply));
            if (apply)
                waitForApply(*m);
            EXPECT_FALSE(m->saveFailure());
            EXPECT_FALSE(engine->lastError()) << engine->lastError().value_or(QString()).toStdString();
            const std::optional<QUuid> saved = m->savedPresetId();
            ASSERT_TRUE(saved);
            const auto found = std::find_if(engine->presets().begin(), engine->presets().end(),
                [&](const SavedPreset& p) { return p.id == *saved; });
            ASSERT_NE(found, engine->presets().end());
            EXPECT_EQ(found->name, QStringLiteral("Shore"));
            // An update keeps the count at 1, while a new wallpaper takes it from 0 to 1.
            EXPECT_EQ(engine->presets().size(), c.existing ? 1 : int(before.size()) + 1);
            if (apply) {
                EXPECT_EQ(navigation.route(), AppRoute::gallery());
                EXPECT_EQ(engine->activePresetId(), *saved);
            } else {
                EXPECT_EQ(m->toastMessage(), QStringLiteral("Saved"));
            }
            // The next round expects no active preset after its failed save, so the mark left by a
            // successful apply is taken off here.
            engine->setActivePreset(std::nullopt);
        }
    }
}

TEST_F(EditorSaveTest, SaveAndApplyMarksTheSavedPresetOnlyWhenApplied)
{
    navigation.openNewEditor(WallpaperType::standard);
    {
        auto m = editor();
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("applied.png"))}, true));
        QCoro::waitFor(m->finishSave(true));
        // The save is finished at this point but the apply is not, so the route and the active
        // preset are read only after the wait.
        EXPECT_TRUE(m->isApplying());
        waitForApply(*m);
        EXPECT_EQ(navigation.route(), AppRoute::gallery());
        ASSERT_EQ(engine->presets().size(), 1);
        EXPECT_EQ(engine->activePresetId(), engine->presets().first().id);
        EXPECT_FALSE(desktop->calls.isEmpty());
    }
    navigation.openNewEditor(WallpaperType::standard);
    {   // The engine is busy: it refuses, the editor still returns to the gallery.
        auto m = editor();
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("refused.png"))}, true));
        engine->setIsApplying(true);
        QCoro::waitFor(m->finishSave(true));
        // The test itself holds the engine's busy flag, so waiting for the engine as well would
        // run into the timeout.
        waitForApply(*m, false);
        engine->setIsApplying(false);
        EXPECT_EQ(navigation.route(), AppRoute::gallery());
        ASSERT_EQ(engine->presets().size(), 2);
        // The refused wallpaper is saved as the second preset, but the mark stays on the first,
        // which is the one really applied.
        EXPECT_EQ(engine->activePresetId(), engine->presets().first().id);
    }
}

// Applying from the editor sends the work to the desktop without creating a preset, and the
// canvas's preview scale is written to each variant on the way.
TEST_F(EditorSaveTest, PreviewAppliesWithoutSaving)
{
    auto m = editor(std::nullopt, WallpaperType::dynamic);
    QCoro::waitFor(m->addImages(userImages(2, QStringLiteral("p")), true));
    m->setCurrentPreviewScale(0.3);
    const bool applied = QCoro::waitFor(m->applyFromEditor());
    EXPECT_TRUE(applied) << engine->lastError().value_or(QString()).toStdString();
    EXPECT_TRUE(engine->presets().isEmpty());
    for (const TimeVariant& v : m->variants())
        EXPECT_EQ(v.previewScale, 0.3);
    EXPECT_FALSE(desktop->calls.isEmpty());
}
