/*
 * Drives a GalleryModel through a ManagerGalleryEngine into a real WallpaperManager over a library
 * folder on disk, and checks the outcome in the engine, in the stored presets and in the model.
 * The fixture's start() saves the presets first and then builds that chain, each piece on the one
 * before. Apply, export, import and previews finish later, so the tests run the event loop through
 * settle() until a condition holds. Rename, duplicate and delete are checked right after the call.
 */
#include "engine/EngineFixture.h"
#include "support/EventLoopWait.h"

#include "gallery/GalleryBanner.h"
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

// The first bytes of a PNG file that says it holds 20000 x 14000 pixels and
// then ends: far beyond the decode limit, and no image data at all.
QByteArray hugePngHeader()
{
    // The CRC-32 that PNG chunks carry, computed bit by bit. The cast to quint8 keeps bytes from
    // 0x80 up from being sign-extended into the upper bits, and 0u - (crc & 1u) is all ones or
    // zero, so the polynomial is mixed in only when the low bit is set.
    const auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (char c : bytes) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // PNG stores numbers with the high byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
    const auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    // The length 5 is given because the bytes include zeros, at which a plain C string would end.
    const QByteArray ihdr = QByteArray("IHDR") + be32(20000) + be32(14000) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // The chunk length 13 counts the data alone (4 + 4 + 5), while the checksum also covers the
    // four letters of the type.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr));
}

// The card actions of the gallery against the real engine, with the
// recording desktop and workspace.
class GalleryEngineActions : public EngineFixture {
protected:
    AppNavigation navigation;
    ThumbnailPassGate gate;
    QThreadPool pool;
    // The adapter refers to the engine and the model to the adapter, so this order of declaration
    // lets them be destroyed in reverse, users first.
    std::unique_ptr<WallpaperManager> engine;
    std::unique_ptr<ManagerGalleryEngine> adapter;
    std::unique_ptr<GalleryModel> model;

    void start(const QList<SavedPreset>& presets)
    {
        twoScreens();
        // Must come before makeEngine(), so that the engine finds the presets in the store.
        PresetStore(library()).save(presets);
        engine = makeEngine();
        adapter = std::make_unique<ManagerGalleryEngine>(*engine);
        GalleryModel::Settings modelSettings;
        modelSettings.run.pool = &pool;
        modelSettings.run.clock = &clock;
        modelSettings.workspace = workspace.get();
        modelSettings.screenScale = 1;
        model = std::make_unique<GalleryModel>(*adapter, navigation, gate, modelSettings);
    }

    void TearDown() override
    {
        // The model goes first, then the pool is drained while the engine and adapter still exist,
        // and last the event loop delivers what finished workers may have posted.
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
    // No events have run yet, so the mark is set within apply() itself; the wait below relies on
    // that, since it ends as soon as the mark is gone.
    EXPECT_EQ(model->applyingPresetId(), a.id);
    EXPECT_TRUE(model->cardState(a).isApplying);
    ASSERT_TRUE(settle([&] { return !model->applyingPresetId(); }));
    EXPECT_EQ(engine->activePresetId(), a.id);
    EXPECT_FALSE(model->selectedPresetId());
    // Both displays are set in a single call, not one call each.
    ASSERT_EQ(desktop->calls.size(), 1);
    EXPECT_EQ(desktop->calls.first().size(), 2); // one picture per display
    EXPECT_TRUE(model->cardState(a).isActive);

    // An apply whose image is gone fails and leaves the mark where it was.
    QFile::remove(libraryFile(QStringLiteral("b.png")));
    model->apply(b);
    // The applying mark clears after a failure as well, so the same wait serves both outcomes.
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
    // Read through a separate store, so this checks the file on disk and not the engine's memory.
    EXPECT_EQ(PresetStore(library()).load()->presets.size(), 2); // written

    model->requestDelete(beach);
    model->confirmDelete();
    EXPECT_EQ(engine->presets(), QList<SavedPreset>{copy});
    // The copy names the same image file, so deleting the original must leave it in place. The
    // file goes only with the last preset that uses it, as the end of the test checks.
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
    // The blanks around the name must be trimmed before it is stored.
    model->setRenameDraft(QStringLiteral("  Morning "));
    model->commitRename();
    EXPECT_EQ(engine->presets().first().name, "Morning");
    EXPECT_EQ(PresetStore(library()).load()->presets.first().name, "Morning");

    // Taken from the engine because a is a copy from before the rename and still has the old name;
    // the export below needs the new one for its message.
    model->revealInFileManager(engine->presets().first());
    ASSERT_EQ(workspace->revealed.size(), 1);
    EXPECT_EQ(QFileInfo(workspace->revealed.first().first()).fileName(), "a.png");

    model->edit(a);
    EXPECT_EQ(navigation.route(), AppRoute::editor(a.id));

    const QString destination = QDir(dir.path()).filePath(QStringLiteral("out.lunessawallpapers"));
    model->runExport(engine->presets(), destination);
    // Waiting for an error as well ends a failed export at once, and the next check then shows it,
    // instead of running into the timeout.
    ASSERT_TRUE(settle([&] { return model->toastMessage().has_value() || engine->lastError().has_value(); }));
    EXPECT_EQ(model->toastMessage(), "Exported Morning.");
    EXPECT_TRUE(QFile::exists(destination));

    // Importing the same archive again adds nothing and says so.
    model->setToastMessage(std::nullopt);
    // The toast had to be cleared before this call, or the wait would be met at once by the
    // export's message.
    model->runImport(destination);
    ASSERT_TRUE(settle([&] { return model->toastMessage().has_value() || engine->lastError().has_value(); }));
    EXPECT_EQ(model->toastMessage(), "Those wallpapers are already in your gallery.");
}

TEST_F(GalleryEngineActions, PreviewsComeFromTheLibraryFolder)
{
    start({storedPreset(QStringLiteral("a.png")), storedPreset(QStringLiteral("b.png"))});
    model->appeared();
    ASSERT_TRUE(settle([&] { return model->loadPhase() == GalleryPhase::loaded; }));
    // One preview for each of the two images.
    EXPECT_EQ(model->thumbnailCache().size(), 2);
}

TEST_F(GalleryEngineActions, AnUnreadableHugeImageIsExplainedOnScreen)
{
    const SavedPreset huge = storedPreset(QStringLiteral("huge.png"));
    // Replaces the preset's image before the engine starts. The header claims 280 million pixels,
    // but no image data follows.
    writeFile(libraryFile(QStringLiteral("huge.png")), hugePngHeader());
    start({huge});
    GalleryModel::Settings modelSettings;
    modelSettings.run.pool = &pool;
    modelSettings.run.clock = &clock;
    modelSettings.workspace = workspace.get();
    modelSettings.screenScale = 1;
    // The view has a model of its own on the same adapter, so this test acts through view.model()
    // and leaves the fixture's model idle.
    GalleryView view(*adapter, navigation, gate, modelSettings);
    view.resize(900, 600);
    view.show();
    view.model().apply(huge);
    // Both the model and the engine must be done, or the checks could run before the failure has
    // been reported.
    ASSERT_TRUE(settle([&] { return !view.model().applyingPresetId() && !engine->isApplying(); }));
    QCoreApplication::processEvents();
    // The failed read must stop the apply before anything reaches the desktop.
    EXPECT_TRUE(desktop->calls.isEmpty());
    EXPECT_TRUE(view.errorBanner()->isVisible());
    EXPECT_EQ(view.errorBanner()->text(), QStringLiteral("The image couldn't be read."));
}
