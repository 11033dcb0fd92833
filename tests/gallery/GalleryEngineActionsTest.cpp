#include "engine/EngineFixture.h"
#include "support/EventLoopWait.h"

#include "gallery/GalleryModel.h"
#include "gallery/GalleryView.h"
#include "gallery/ManagerGalleryEngine.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppNavigation.h"
#include "model/PresetStore.h"

#include <QCoreApplication>
#include <QThreadPool>

using namespace lunessa;
using namespace lunessa::test;

namespace {

// Waits for an engine task that runs work on the thread pool (tiny images).
bool settle(const std::function<bool()>& done, int timeoutMs = 10000)
{
    return processEventsUntil(done, timeoutMs, 5);
}

// The card actions of the gallery against the real engine, with the
// recording desktop and workspace.
class GalleryEngineActions : public EngineFixture {
protected:
    AppNavigation navigation;
    ThumbnailPassGate gate;
    QThreadPool pool;
    std::unique_ptr<WallpaperManager> engine;
    std::unique_ptr<ManagerGalleryEngine> adapter;
    std::unique_ptr<GalleryModel> model;

    void start(const QList<SavedPreset>& presets)
    {
        twoScreens();
        PresetStore(library()).save(presets);
        engine = makeEngine();
        adapter = std::make_unique<ManagerGalleryEngine>(*engine);
        GalleryModel::Settings settings;
        settings.run.pool = &pool;
        settings.run.clock = &clock;
        settings.workspace = workspace.get();
        settings.screenScale = 1;
        model = std::make_unique<GalleryModel>(*adapter, navigation, gate, settings);
    }

    void TearDown() override
    {
        model.reset();
        pool.waitForDone();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(GalleryEngineActions, ApplySetsThePicturesAndMovesTheAppliedMark)
{
    const SavedPreset a = storedPreset(QStringLiteral("a.png"));
    const SavedPreset b = storedPreset(QStringLiteral("b.png"));
    start({a, b});
    model->tap(a);
    model->apply(a);
    EXPECT_EQ(model->applyingPresetId(), a.id);
    EXPECT_TRUE(model->cardState(a).isApplying);
    ASSERT_TRUE(settle([&] { return !model->applyingPresetId(); }));
    EXPECT_EQ(engine->activePresetId(), a.id);
    EXPECT_FALSE(model->selectedPresetId());
    ASSERT_EQ(desktop->calls.size(), 1);
    EXPECT_EQ(desktop->calls.first().size(), 2); // one picture per display
    EXPECT_TRUE(model->cardState(a).isActive);

    // An apply whose image is gone fails and leaves the mark where it was.
    QFile::remove(libraryFile(QStringLiteral("b.png")));
    model->apply(b);
    ASSERT_TRUE(settle([&] { return !model->applyingPresetId(); }));
    EXPECT_EQ(engine->activePresetId(), a.id);
    // ... and the gallery's error banner gets the reason.
    EXPECT_EQ(adapter->lastError(),
              std::optional<QString>(
                  QStringLiteral("'b.png' couldn't be applied because its picture is missing or can't be read.")));
}

TEST_F(GalleryEngineActions, DuplicateThenDeleteTheOriginalKeepsTheCopysImage)
{
    const SavedPreset beach = storedPreset(QStringLiteral("beach.png"));
    start({beach});
    model->duplicate(beach);
    ASSERT_EQ(engine->presets().size(), 2);
    const SavedPreset copy = engine->presets().last();
    EXPECT_EQ(copy.name, "beach.png copy");
    EXPECT_EQ(PresetStore(library()).load()->presets.size(), 2); // written

    model->requestDelete(beach);
    model->confirmDelete();
    EXPECT_EQ(engine->presets(), QList<SavedPreset>{copy});
    EXPECT_TRUE(QFile::exists(libraryFile(QStringLiteral("beach.png"))));
    model->apply(copy);
    ASSERT_TRUE(settle([&] { return !model->applyingPresetId(); }));
    EXPECT_EQ(engine->activePresetId(), copy.id);

    model->requestDelete(copy);
    model->confirmDelete();
    EXPECT_FALSE(QFile::exists(libraryFile(QStringLiteral("beach.png"))));
}

TEST_F(GalleryEngineActions, RenameRevealEditAndExport)
{
    const SavedPreset a = storedPreset(QStringLiteral("a.png"));
    start({a});
    model->beginRename(a);
    model->setRenameDraft(QStringLiteral("  Morning "));
    model->commitRename();
    EXPECT_EQ(engine->presets().first().name, "Morning");
    EXPECT_EQ(PresetStore(library()).load()->presets.first().name, "Morning");

    model->revealInFileManager(engine->presets().first());
    ASSERT_EQ(workspace->revealed.size(), 1);
    EXPECT_EQ(QFileInfo(workspace->revealed.first().first()).fileName(), "a.png");

    model->edit(a);
    EXPECT_EQ(navigation.route(), AppRoute::editor(a.id));

    const QString destination = QDir(dir.path()).filePath(QStringLiteral("out.lunessawallpapers"));
    model->runExport(engine->presets(), destination);
    ASSERT_TRUE(settle([&] { return model->toastMessage().has_value() || engine->lastError().has_value(); }));
    EXPECT_EQ(model->toastMessage(), "Exported Morning.");
    EXPECT_TRUE(QFile::exists(destination));

    // Importing the same archive again adds nothing and says so.
    model->setToastMessage(std::nullopt);
    model->runImport(destination);
    ASSERT_TRUE(settle([&] { return model->toastMessage().has_value() || engine->lastError().has_value(); }));
    EXPECT_EQ(model->toastMessage(), "Those wallpapers are already in your gallery.");
}

TEST_F(GalleryEngineActions, PreviewsComeFromTheLibraryFolder)
{
    start({storedPreset(QStringLiteral("a.png")), storedPreset(QStringLiteral("b.png"))});
    model->appeared();
    ASSERT_TRUE(settle([&] { return model->loadPhase() == GalleryPhase::loaded; }));
    EXPECT_EQ(model->thumbnailCache().size(), 2);
}
