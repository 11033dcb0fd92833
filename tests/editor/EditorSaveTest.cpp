#include "EditorFixture.h"

#include "model/AppRoute.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace lunessa;
using namespace lunessa::test;

namespace {

class EditorSaveTest : public EditorFixture {
protected:
    void waitForApply(EditorModel& m)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isApplying(); }, 30000));
    }
};

} // namespace

TEST_F(EditorSaveTest, SecondSaveOfANewWallpaperUpdatesTheFirst)
{
    auto m = editor();
    QCoro::waitFor(m->addImages({userImage(QStringLiteral("sea.png"))}, true));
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
    EXPECT_EQ(QDir(library()).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 1);
}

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
    QCoro::waitFor(m->addImages({third, second}, false));
    EXPECT_EQ(m->toastMessage(), QStringLiteral("Already added"));
    EXPECT_EQ(m->variants().size(), 3);
    EXPECT_EQ(QDir(library()).entryList({QStringLiteral("*third*")}, QDir::Files).size(), 1);

    // A removed image can be added again.
    const int index = int(m->originalUrls().size()) - 1;
    m->removeVariant(index);
    QCoro::waitFor(m->addImages({third}, false));
    EXPECT_EQ(m->variants().size(), 3);
}

TEST_F(EditorSaveTest, SaveChoosesTheOperationByEffectiveType)
{
    {   // A dynamic wallpaper of one image is a static one.
        auto m = editor(std::nullopt, WallpaperType::dynamic);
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

        saved.rotationMinutes = 30;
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
        EXPECT_EQ(QDir(library()).entryList({QStringLiteral("t-*")}, QDir::Files).size(), 0);
        EXPECT_EQ(int(QDir(library()).entryList({QStringLiteral("*t-*")}, QDir::Files).size()), 3);
    }
}

TEST_F(EditorSaveTest, FailedSavesReportNothingAndApplyNothing)
{
    {   // A new static wallpaper whose file vanished before the save.
        auto m = editor();
        const QUrl url = userImage(QStringLiteral("vanish.png"));
        QCoro::waitFor(m->addImages({url}, true));
        QFile::remove(url.toLocalFile());
        QCoro::waitFor(m->finishSave(true));
        EXPECT_FALSE(m->toastMessage());
        EXPECT_FALSE(m->isApplying());
        EXPECT_TRUE(engine->presets().isEmpty());
        EXPECT_TRUE(engine->lastError());
    }
    {   // An edited preset whose new image cannot be copied is left as it was.
        libraryImage(QStringLiteral("S_keep.png"));
        SavedPreset kept;
        kept.id = QUuid::createUuid();
        kept.name = QStringLiteral("Kept");
        kept.imageFilename = QStringLiteral("S_keep.png");
        engine->setPresets({kept});
        auto m = editor(kept.id, WallpaperType::dynamic);
        QCoro::waitFor(m->onAppearLoad());
        const QUrl url = userImage(QStringLiteral("gone-soon.png"));
        QCoro::waitFor(m->addImages({url}, true));
        QFile::remove(url.toLocalFile());
        m->setPresetName(QStringLiteral("Renamed"));
        QCoro::waitFor(m->finishSave(false));
        EXPECT_FALSE(m->toastMessage());
        EXPECT_EQ(engine->presets(), QList<SavedPreset>{kept});
    }
    {   // The presets file cannot be written (a folder holds its place): neither
        // Save nor Save & Apply reports success, applies, or marks a preset active.
        engine->setPresets({});
        engine->writePresets();
        const QString presetsFile = library() + QStringLiteral("/lunessa_presets.json");
        QFile::remove(presetsFile);
        QDir().mkpath(presetsFile + QStringLiteral("/blocked"));
        for (const bool apply : {false, true}) {
            auto m = editor();
            QCoro::waitFor(m->addImages({userImage(QStringLiteral("unsaved.png"))}, true));
            desktop->calls.clear();
            QCoro::waitFor(m->finishSave(apply));
            EXPECT_FALSE(m->toastMessage());
            EXPECT_FALSE(m->isApplying());
            EXPECT_EQ(engine->lastError(), QStringLiteral("Your presets couldn't be saved."));
            EXPECT_TRUE(engine->presets().isEmpty());
            EXPECT_EQ(engine->activePresetId(), std::nullopt);
            EXPECT_TRUE(desktop->calls.isEmpty());
        }
        QDir(presetsFile).removeRecursively();
    }
}

TEST_F(EditorSaveTest, SaveAndApplyMarksTheSavedPresetOnlyWhenApplied)
{
    navigation.openNewEditor(WallpaperType::standard);
    {
        auto m = editor();
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("applied.png"))}, true));
        QCoro::waitFor(m->finishSave(true));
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
        waitForApply(*m);
        engine->setIsApplying(false);
        EXPECT_EQ(navigation.route(), AppRoute::gallery());
        ASSERT_EQ(engine->presets().size(), 2);
        EXPECT_EQ(engine->activePresetId(), engine->presets().first().id);
    }
}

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
