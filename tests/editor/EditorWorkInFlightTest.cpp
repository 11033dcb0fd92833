// The editor's saves and loads while their work is held on a worker: each
// test stops the worker at the point that matters (a WorkerLatch), does what
// a user could do meanwhile, lets the worker go and checks what the user sees
// and what is on disk.

#include "EditorFixture.h"

#include "editor/EditorButton.h"
#include "editor/EditorView.h"
#include "gallery/GalleryModel.h"
#include "gallery/ManagerGalleryEngine.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppRoute.h"
#include "model/PresetStore.h"
#include "platform/system/WorkerPool.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace lunessa;
using namespace lunessa::test;

namespace {

bool spinUntil(const std::function<bool()>& condition)
{
    return processEventsUntil(condition, 30000, 5);
}

template <typename T>
void finish(QCoro::Task<T>& task)
{
    ASSERT_TRUE(spinUntil([&] { return task.isReady(); }));
}

class EditorWorkInFlightTest : public EditorFixture {
protected:
    // A saved time-based preset of `count` images, stored through the engine.
    SavedPreset savedDynamic(int count)
    {
        QStringList paths;
        QList<int> hours, minutes;
        for (int i = 0; i < count; ++i) {
            paths.append(userImage(QStringLiteral("stored-%1.png").arg(i)).toLocalFile());
            hours.append(1 + i);
            minutes.append(0);
        }
        const QUuid id = QCoro::waitFor(engine->saveDynamicPreset(QStringLiteral("Day"), paths, hours, minutes, {}, 1,
                                                                  {}, {}, false, std::nullopt));
        EXPECT_FALSE(id.isNull());
        return *stored(id);
    }

    std::optional<SavedPreset> stored(const QUuid& id) const
    {
        for (const SavedPreset& p : engine->presets()) {
            if (p.id == id)
                return p;
        }
        return std::nullopt;
    }

    // The presets as the file on disk holds them.
    QList<SavedPreset> onDisk() const
    {
        const std::optional<PresetStore::Loaded> loaded = PresetStore(library()).load();
        return loaded ? loaded->presets : QList<SavedPreset>();
    }

    // Shows the editor's preset and, while its pictures are held on the
    // worker, chooses `type` and does `meanwhile`; returns once it is loaded.
    void loadChoosingMeanwhile(EditorModel& m, WallpaperType type, const std::function<void()>& meanwhile = {})
    {
        QCoro::Task<void> loading = [&] {
            WorkerLatch decode("image-decode");
            QCoro::Task<void> task = m.onAppearLoad();
            EXPECT_TRUE(spinUntil([&] { return decode.reached() >= 1; }));
            m.changeType(type);
            if (meanwhile)
                meanwhile();
            return task;
        }();
        finish(loading);
    }

    // Every image the preset names is a file of the library.
    void expectInLibrary(const SavedPreset& preset)
    {
        for (const TimeVariant& v : preset.timeVariants) {
            EXPECT_TRUE(QFileInfo(libraryFile(v.imageFilename)).isFile()) << v.imageFilename.toStdString();
            EXPECT_FALSE(v.imageFilename.startsWith(QStringLiteral("added"))) << "a user's file name was stored";
        }
    }
};

} // namespace

// The user adds a picture to a saved wallpaper, saves, and goes back to the
// gallery while the picture is copied: the save still lands whole, whether
// the editor is gone (its screen closed) or waits for it.
TEST_F(EditorWorkInFlightTest, ASaveOutlivesLeavingTheEditor)
{
    for (const bool closeEditor : {true, false}) {
        SCOPED_TRACE(closeEditor ? "editor closed" : "Gallery pressed");
        const SavedPreset preset = savedDynamic(2);
        navigation.openEditor(preset.id);
        auto m = editor(preset.id, WallpaperType::dynamic);
        QCoro::waitFor(m->onAppearLoad());
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("added-%1.png").arg(closeEditor))}, true));
        ASSERT_EQ(m->variants().size(), 3);

        QCoro::Task<void> saving = [&] {
            WorkerLatch copy("library-copy");
            QCoro::Task<void> task = m->finishSave(false);
            EXPECT_TRUE(spinUntil([&] { return copy.reached() >= 1; }));
            if (closeEditor) {
                m.reset();
            } else {
                m->backToGallery();
                QCoreApplication::processEvents();
                EXPECT_NE(navigation.route(), AppRoute::gallery()) << "left before the save was done";
                EXPECT_TRUE(m->isSaving());
            }
            return task;
        }();
        finish(saving);

        const std::optional<SavedPreset> saved = stored(preset.id);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->timeVariants.size(), 3);
        expectInLibrary(*saved);
        EXPECT_EQ(onDisk().value(int(engine->presets().size()) - 1), *saved);
        EXPECT_FALSE(engine->lastError());
        if (!closeEditor) {
            EXPECT_EQ(navigation.route(), AppRoute::gallery());
            EXPECT_EQ(m->toastMessage(), QStringLiteral("Saved"));
        }
    }
}

// A picture added while a save copies is not part of that save: the save
// writes what it started with, all of it library files, and the new picture
// stays in the working copy under the user's file until the next Save.
TEST_F(EditorWorkInFlightTest, APictureAddedDuringASaveWaitsForTheNextSave)
{
    const SavedPreset preset = savedDynamic(2);
    auto m = editor(preset.id, WallpaperType::dynamic);
    QCoro::waitFor(m->onAppearLoad());
    const QUrl first = userImage(QStringLiteral("added-first.png"));
    const QUrl second = userImage(QStringLiteral("added-second.png"));
    QCoro::waitFor(m->addImages({first}, true));

    QCoro::Task<void> saving = [&] {
        WorkerLatch copy("library-copy");
        QCoro::Task<void> task = m->finishSave(false);
        EXPECT_TRUE(spinUntil([&] { return copy.reached() >= 1; }));
        QCoro::Task<void> adding = m->addImages({second}, false);
        EXPECT_TRUE(spinUntil([&] { return adding.isReady(); }));
        EXPECT_EQ(m->toastMessage(), QStringLiteral("Added 1 image"));
        return task;
    }();
    finish(saving);
    EXPECT_EQ(m->toastMessage(), QStringLiteral("Saved"));
    ASSERT_EQ(stored(preset.id)->timeVariants.size(), 3);
    expectInLibrary(*stored(preset.id));
    EXPECT_EQ(onDisk().value(0), *stored(preset.id));
    ASSERT_EQ(m->originalUrls().size(), 4);
    EXPECT_EQ(m->originalUrls()[3], second) << "the picture added meanwhile is not saved yet";
    EXPECT_TRUE(m->originalUrls()[2].toLocalFile().startsWith(library())) << "the saved one names its copy";

    ASSERT_TRUE(QCoro::waitFor(m->save()));
    ASSERT_EQ(stored(preset.id)->timeVariants.size(), 4);
    expectInLibrary(*stored(preset.id));
    EXPECT_EQ(QDir(library()).entryList({QStringLiteral("*added-first*")}, QDir::Files).size(), 1);

    // Reopened, every picture is there.
    auto reopened = editor(preset.id, WallpaperType::dynamic);
    QCoro::waitFor(reopened->onAppearLoad());
    EXPECT_EQ(reopened->pictures().size(), 4);
    EXPECT_FALSE(reopened->toastMessage());
}

// While a save runs both save buttons say so and take no press; a second
// save asked for meanwhile is refused with a notice, and "Saved" shows once
// the first one's values are on disk. An edit made meanwhile is kept for the
// next Save.
TEST_F(EditorWorkInFlightTest, ASecondSaveWhileOneRunsIsRefusedVisibly)
{
    EditorView view(*engine, navigation, std::nullopt, WallpaperType::standard, nullptr, clock);
    view.resize(1280, 800);
    view.show();
    EditorModel& m = view.model();
    QCoro::waitFor(m.addImages({userImage(QStringLiteral("sea.png"))}, true));
    m.setPresetName(QStringLiteral("Sea"));

    QCoro::Task<void> saving = [&] {
        WorkerLatch copy("library-copy");
        QCoro::Task<void> task = m.finishSave(false);
        EXPECT_TRUE(spinUntil([&] { return copy.reached() >= 1; }));
        EXPECT_TRUE(m.isSaving());
        EXPECT_FALSE(view.saveButton()->isEnabled());
        EXPECT_TRUE(view.saveButton()->isBusy());
        EXPECT_EQ(view.saveButton()->text(), QStringLiteral("Saving…"));
        EXPECT_FALSE(view.saveAndApplyButton()->isEnabled());

        m.setPresetName(QStringLiteral("Sea at noon"));
        m.setSelectedScale(3);
        QCoro::Task<void> second = m.finishSave(true);
        EXPECT_TRUE(second.isReady());
        EXPECT_EQ(m.toastMessage(), QStringLiteral("Still saving…"));
        EXPECT_FALSE(m.isApplying());
        EXPECT_TRUE(engine->presets().isEmpty());
        return task;
    }();
    finish(saving);
    EXPECT_EQ(m.toastMessage(), QStringLiteral("Saved"));
    EXPECT_FALSE(m.isSaving());
    EXPECT_TRUE(view.saveButton()->isEnabled());
    EXPECT_EQ(view.saveButton()->text(), QStringLiteral("Save"));
    ASSERT_EQ(engine->presets().size(), 1);
    EXPECT_EQ(onDisk(), engine->presets());
    // The save holds what it started with; the later edits wait for the next.
    EXPECT_EQ(engine->presets().first().name, QStringLiteral("Sea"));
    EXPECT_NE(engine->presets().first().scale, 3);
    ASSERT_TRUE(QCoro::waitFor(m.save()));
    ASSERT_EQ(engine->presets().size(), 1);
    EXPECT_EQ(engine->presets().first().name, QStringLiteral("Sea at noon"));
    EXPECT_EQ(engine->presets().first().scale, 3);
    EXPECT_EQ(QDir(library()).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 1);
}

// A wallpaper renamed in the gallery while the editor's save of it copies
// its pictures keeps the new name: the save writes its pictures and settings,
// and the editor takes the new name for its next Save.
TEST_F(EditorWorkInFlightTest, ARenameInTheGalleryDuringASaveIsKept)
{
    const SavedPreset preset = savedDynamic(2);
    ManagerGalleryEngine adapter(*engine);
    ThumbnailPassGate gate;
    GalleryModel gallery(adapter, navigation, gate);
    auto m = editor(preset.id, WallpaperType::dynamic);
    QCoro::waitFor(m->onAppearLoad());
    QCoro::waitFor(m->addImages({userImage(QStringLiteral("added-rename.png"))}, true));

    QCoro::Task<void> saving = [&] {
        WorkerLatch copy("library-copy");
        QCoro::Task<void> task = m->finishSave(false);
        EXPECT_TRUE(spinUntil([&] { return copy.reached() >= 1; }));
        gallery.beginRename(*stored(preset.id));
        gallery.setRenameDraft(QStringLiteral("Evening"));
        gallery.commitRename();
        return task;
    }();
    finish(saving);
    EXPECT_EQ(m->toastMessage(), QStringLiteral("Saved"));
    ASSERT_TRUE(stored(preset.id));
    EXPECT_EQ(stored(preset.id)->name, QStringLiteral("Evening"));
    EXPECT_EQ(stored(preset.id)->timeVariants.size(), 3);
    EXPECT_EQ(onDisk().value(0), *stored(preset.id));
    ASSERT_EQ(gallery.filteredPresets().size(), 1);
    EXPECT_EQ(gallery.filteredPresets().first().name, QStringLiteral("Evening"));
    EXPECT_EQ(m->wallpaperName(), QStringLiteral("Evening"));

    // The editor's own rename is still saved when nobody renamed meanwhile.
    m->setPresetName(QStringLiteral("Night"));
    ASSERT_TRUE(QCoro::waitFor(m->save()));
    EXPECT_EQ(onDisk().value(0).name, QStringLiteral("Night"));
}

// The type chosen while a saved preset's pictures are read decides what the
// editor holds: the loaded pictures are cut and timed as a type change does.
// A picture dropped meanwhile is refused with a notice, never announced and
// then lost.
TEST_F(EditorWorkInFlightTest, ALoadFollowsTheTypeChosenMeanwhileAndRefusesDrops)
{
    const SavedPreset preset = savedDynamic(6);
    auto m = editor(preset.id, WallpaperType::dynamic);
    loadChoosingMeanwhile(*m, WallpaperType::standard, [&] {
        QCoro::Task<void> drop = m->addImages({userImage(QStringLiteral("dropped.png"))}, false);
        EXPECT_TRUE(drop.isReady());
        EXPECT_EQ(m->toastMessage(),
                  QStringLiteral("Wait until the wallpaper's images are read, then add this one again"));
    });
    EXPECT_EQ(m->wallpaperType(), WallpaperType::standard);
    ASSERT_EQ(m->variants().size(), 1);
    EXPECT_EQ(m->pictures().size(), 1);
    EXPECT_EQ(m->variants().first().hour, 12);
    EXPECT_EQ(m->toastMessage(), QStringLiteral("Removed 5 images"));
    EXPECT_EQ(m->variants().first().id, preset.timeVariants.first().id);

    ASSERT_TRUE(QCoro::waitFor(m->save()));
    const SavedPreset saved = *stored(preset.id);
    EXPECT_FALSE(saved.isDynamic);
    EXPECT_EQ(saved.timeVariants.size(), 1);

    // Light & Dark chosen during the load keeps two, at noon and midnight.
    const SavedPreset day = savedDynamic(3);
    auto pair = editor(day.id, WallpaperType::dynamic);
    loadChoosingMeanwhile(*pair, WallpaperType::appearance);
    ASSERT_EQ(pair->variants().size(), 2);
    EXPECT_EQ(pair->variants()[0].hour, 12);
    EXPECT_EQ(pair->variants()[1].hour, 0);
    EXPECT_TRUE(pair->canSave());
}

// An editor closed while it still reads a wallpaper's pictures gives the rest
// up: no further file is read for it, and the read's thread comes free.
TEST_F(EditorWorkInFlightTest, AnEditorClosedWhileReadingReadsNoFurtherPicture)
{
    const SavedPreset preset = savedDynamic(3);
    WorkerLatch files("image-file"); // holds a read that goes on to a file
    auto m = editor(preset.id, WallpaperType::dynamic);
    QCoro::Task<void> loading = [&] {
        WorkerLatch decode("image-decode");
        QCoro::Task<void> task = m->onAppearLoad();
        EXPECT_TRUE(spinUntil([&] { return decode.reached() >= 1; }));
        m.reset();
        return task;
    }();
    ASSERT_TRUE(spinUntil([&] { return files.reached() > 0 || loading.isReady(); }));
    EXPECT_EQ(files.reached(), 0);
    files.release();
    finish(loading);
}

// The pictures of one add are listed as each is read, in the order given:
// the first is in the working copy, and shown, while the second is still
// being read; the add's one notice comes once all are in.
TEST_F(EditorWorkInFlightTest, AnAddListsEachPictureAsItIsRead)
{
    auto m = editor(std::nullopt, WallpaperType::dynamic);
    const QList<QUrl> urls = userImages(3);
    QCoro::Task<void> adding = [&] {
        WorkerLatch files("image-file");
        QCoro::Task<void> task = m->addImages(urls, false);
        EXPECT_TRUE(spinUntil([&] { return files.reached() >= 1; }));
        files.releaseOne();
        // The second file's read has begun: the first is back on the GUI thread.
        EXPECT_TRUE(spinUntil([&] { return files.reached() >= 2; }));
        EXPECT_TRUE(spinUntil([&] { return m->pictures().size() == 1; }));
        EXPECT_EQ(m->originalUrls(), QList<QUrl>{urls[0]});
        EXPECT_EQ(m->variants().size(), 1);
        EXPECT_EQ(m->selectedVariantIndex(), 0);
        EXPECT_FALSE(m->toastMessage());
        return task;
    }();
    finish(adding);
    EXPECT_EQ(m->originalUrls(), urls);
    EXPECT_EQ(m->selectedVariantIndex(), 2);
    EXPECT_EQ(m->toastMessage(), QStringLiteral("Added 3 images"));
}

// "Gallery" pressed while a save copies: the editor leaves once the save is
// done, so from that press on it takes no edits. An add already under way
// lands nowhere and is not announced; one asked for later is refused and
// says why. A save that fails meanwhile keeps the editor open instead, with
// the work and the reason.
TEST_F(EditorWorkInFlightTest, LeavingAfterASaveTakesNoEdits)
{
    for (const bool saveFails : {false, true}) {
        SCOPED_TRACE(saveFails ? "the save fails" : "the save succeeds");
        const SavedPreset preset = savedDynamic(2);
        navigation.openEditor(preset.id);
        const AppRoute editorRoute = navigation.route();
        auto m = editor(preset.id, WallpaperType::dynamic);
        QCoro::waitFor(m->onAppearLoad());
        const QUrl added = userImage(QStringLiteral("added-%1.png").arg(saveFails));
        QCoro::waitFor(m->addImages({added}, true));
        const QList<TimeVariant> variants = m->variants();

        QCoro::Task<void> saving = [&] {
            WorkerLatch copy("library-copy");
            QCoro::Task<void> task = m->finishSave(false);
            EXPECT_TRUE(spinUntil([&] { return copy.reached() >= 1; }));
            if (saveFails)
                QFile::remove(added.toLocalFile());
            {
                WorkerLatch decode("image-decode");
                QCoro::Task<void> early = m->addImages({userImage(QStringLiteral("early.png"))}, false);
                EXPECT_TRUE(spinUntil([&] { return decode.reached() >= 1; }));
                m->backToGallery();
                QCoreApplication::processEvents();
                EXPECT_EQ(navigation.route(), editorRoute);
                decode.release();
                EXPECT_TRUE(spinUntil([&] { return early.isReady(); }));
            }
            // Said so, not announced as added.
            EXPECT_EQ(m->toastMessage(), QStringLiteral("Going back to the Gallery once the wallpaper is saved"));
            EXPECT_EQ(m->variants(), variants);

            QCoro::Task<void> late = m->addImages({userImage(QStringLiteral("late.png"))}, false);
            EXPECT_TRUE(spinUntil([&] { return late.isReady(); }));
            EXPECT_EQ(m->toastMessage(), QStringLiteral("Going back to the Gallery once the wallpaper is saved"));
            m->setSelectedScale(7);
            m->setRotationMinutes(30);
            m->changeType(WallpaperType::standard);
            m->removeVariant(0);
            EXPECT_EQ(m->variants(), variants);
            EXPECT_EQ(m->wallpaperType(), WallpaperType::dynamic);
            EXPECT_FALSE(m->rotationMinutes());
            return task;
        }();
        finish(saving);

        if (saveFails) {
            EXPECT_EQ(navigation.route(), editorRoute) << "left with the work unsaved";
            ASSERT_TRUE(m->saveFailure());
            EXPECT_TRUE(m->saveFailure()->contains(QStringLiteral("added-1.png"))) << m->saveFailure()->toStdString();
            EXPECT_EQ(stored(preset.id)->timeVariants.size(), 2);
            // The editor takes edits again.
            m->setSelectedScale(7);
            EXPECT_EQ(m->selectedScale(), 7);
        } else {
            EXPECT_EQ(navigation.route(), AppRoute::gallery());
            EXPECT_EQ(m->toastMessage(), QStringLiteral("Saved"));
            EXPECT_EQ(stored(preset.id)->timeVariants.size(), 3);
        }
    }
}

// Adds that overlap, or a type chosen while an add reads its files, are told
// what became of their files as the working copy stands when they land: the
// limit, or "already added", never "couldn't read" for a readable file.
TEST_F(EditorWorkInFlightTest, OverlappingAddsAndTypeChangesGetTheirOwnNotice)
{
    struct Case {
        const char* what;
        WallpaperType type;
        int imagesBefore;
        QList<QStringList> adds; // each list one add, all held on the worker together
        std::optional<WallpaperType> chosenMeanwhile;
        QStringList notices; // in any order
        int imagesAfter;
    };
    const QList<Case> cases{
        {"two adds to a static wallpaper", WallpaperType::standard, 0, {{"a.png"}, {"b.png"}}, std::nullopt,
            {"Added 1 image", "Limit is 1 image"}, 1},
        {"the same file twice", WallpaperType::dynamic, 0, {{"a.png"}, {"a.png"}}, std::nullopt,
            {"Added 1 image", "Already added"}, 1},
        {"static chosen, wallpaper full", WallpaperType::dynamic, 1, {{"a.png"}}, WallpaperType::standard,
            {"Limit is 1 image"}, 1},
        {"static chosen, three files", WallpaperType::dynamic, 0, {{"a.png", "b.png", "c.png"}},
            WallpaperType::standard, {"Added 1, limit is 1"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = editor(std::nullopt, c.type);
        if (c.imagesBefore > 0)
            QCoro::waitFor(m->addImages(userImages(c.imagesBefore, QStringLiteral("before")), true));
        QStringList notices;
        QObject::connect(m.get(), &EditorModel::toastMessageChanged, m.get(), [&] {
            if (m->toastMessage())
                notices.append(*m->toastMessage());
        });
        std::vector<QCoro::Task<void>> adds;
        {
            WorkerLatch decode("image-decode");
            for (const QStringList& files : c.adds) {
                QList<QUrl> urls;
                for (const QString& file : files)
                    urls.append(userImage(file));
                adds.push_back(m->addImages(urls, false));
            }
            EXPECT_TRUE(spinUntil([&] { return decode.reached() >= int(c.adds.size()); }));
            if (c.chosenMeanwhile)
                m->changeType(*c.chosenMeanwhile);
            notices.clear();
        }
        for (QCoro::Task<void>& add : adds)
            finish(add);
        notices.sort();
        QStringList expected = c.notices;
        expected.sort();
        EXPECT_EQ(notices, expected);
        EXPECT_EQ(m->pictures().size(), c.imagesAfter);
    }
}

// A type chosen while a preset with a rotation loads gives the pictures the
// times the same choice gives after the load (the rotation times only a
// time-based wallpaper).
TEST_F(EditorWorkInFlightTest, ATypeChosenDuringARotationsLoadTimesAsAfterTheLoad)
{
    SavedPreset rotating = savedDynamic(3);
    rotating.rotationMinutes = 60;
    QList<SavedPreset> presets = engine->presets();
    presets.last() = rotating;
    engine->setPresets(presets);
    for (const WallpaperType type : {WallpaperType::appearance, WallpaperType::standard}) {
        SCOPED_TRACE(int(type));
        auto after = editor(rotating.id, WallpaperType::dynamic);
        QCoro::waitFor(after->onAppearLoad());
        after->changeType(type);
        auto during = editor(rotating.id, WallpaperType::dynamic);
        loadChoosingMeanwhile(*during, type);
        ASSERT_EQ(during->variants().size(), after->variants().size());
        for (qsizetype i = 0; i < during->variants().size(); ++i) {
            EXPECT_EQ(during->variants()[i].hour, after->variants()[i].hour) << i;
            EXPECT_EQ(during->variants()[i].minute, after->variants()[i].minute) << i;
        }
        EXPECT_EQ(during->variants().first().hour, 12);
    }
}
