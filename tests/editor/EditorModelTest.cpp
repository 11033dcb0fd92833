/*
 * Tests EditorModel directly, without widgets: adding and removing images, their times and order,
 * placement, saved presets and toasts. Its calls that read or save files are coroutines, so the
 * tests wait for them before looking at the result. The variants, original URLs and pictures are
 * parallel lists in the order of adding, while time order is worked out separately and does not
 * move entries. Toast timing runs on the fixture's clock, which the tests advance by hand.
 */
#include "EditorFixture.h"
#include "support/GeneratedJpeg.h"

#include <QSignalSpy>
#include <QTest>

using namespace lunessa;
using namespace lunessa::test;
using namespace std::chrono_literals;

namespace {

class EditorModelTest : public EditorFixture {};

// Puts a readable text in place of a missing toast, so that a failed comparison prints it.
QString toast(const EditorModel& m)
{
    return m.toastMessage().value_or(QStringLiteral("<none>"));
}

} // namespace

TEST_F(EditorModelTest, EmptyEditorFallsBackAndIgnoresWrites)
{
    // With no image selected the setters have nothing to write to, and the getters give neutral
    // values: no offset, scale 1 and no mirroring.
    auto m = editor();
    EXPECT_FALSE(m->selectedImage());
    m->setSelectedOffset(QSizeF(5, 6));
    m->setSelectedScale(2);
    m->setSelectedIsFlipped(true);
    EXPECT_EQ(m->selectedOffset(), QSizeF(0, 0));
    EXPECT_EQ(m->selectedScale(), 1.0);
    EXPECT_FALSE(m->selectedIsFlipped());
    EXPECT_FALSE(m->canSave());
    EXPECT_EQ(m->wallpaperName(), QStringLiteral("Untitled"));
    // An index outside the list gives an empty name.
    EXPECT_EQ(m->defaultVariantName(0), QString());
}

TEST_F(EditorModelTest, CanSaveAndEffectiveTypeFollowTheImageCount)
{
    struct Case {
        WallpaperType type;
        int images;
        bool canSave;
        WallpaperType effective;
    };
    // Light/dark needs both its images before it can be saved. A dynamic wallpaper with one image
    // can be saved, but counts as a static one.
    const Case cases[] = {
        {WallpaperType::appearance, 1, false, WallpaperType::appearance},
        {WallpaperType::appearance, 2, true, WallpaperType::appearance},
        {WallpaperType::standard, 1, true, WallpaperType::standard},
        {WallpaperType::dynamic, 1, true, WallpaperType::standard},
        {WallpaperType::dynamic, 2, true, WallpaperType::dynamic},
    };
    for (const Case& c : cases) {
        // A new editor for each case, so that files from an earlier case don't count as already
        // added.
        auto m = editor(std::nullopt, c.type);
        QCoro::waitFor(m->addImages(userImages(c.images, QStringLiteral("cs%1").arg(int(c.type))), true));
        ASSERT_EQ(m->pictures().size(), c.images);
        EXPECT_EQ(m->canSave(), c.canSave) << int(c.type) << " " << c.images;
        EXPECT_EQ(m->effectiveType(), c.effective) << int(c.type) << " " << c.images;
    }
}

TEST_F(EditorModelTest, TimeOrderNamesAndNextVariant)
{
    auto m = editor(std::nullopt, WallpaperType::dynamic);
    QCoro::waitFor(m->addImages(userImages(4), true));
    // Out of order and with a tie at 7, to test both the sorting and what happens to equal times.
    const QList<int> hours{23, 7, 7, 12};
    for (int i = 0; i < 4; ++i) {
        TimeVariant v = m->variants()[i];
        v.hour = hours[i];
        // Image 0 gets a name with an identifier in front and image 2 gets none, for the checks of
        // default names below.
        v.imageFilename = i == 0 ? QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301_beach.jpg")
                                 : (i == 2 ? QString() : v.imageFilename);
        m->setVariant(i, v);
    }
    // Sorted by time, with equal times in list order: 7 (index 1), 7 (index 2), 12 (index 3), 23
    // (index 0).
    EXPECT_EQ(m->displayOrder(), (QList<int>{1, 2, 3, 0}));
    // Image 0 is the last of the day, so the one after it is the first of the next day. The
    // argument is a list index, not a place in time order.
    EXPECT_EQ(m->nextVariant(0).id, m->variants()[1].id);
    EXPECT_EQ(m->nextVariant(2).id, m->variants()[3].id);
    EXPECT_EQ(m->timeOrderPosition(0), 3);
    // An index that isn't in the list gets the number of images, one past the last position.
    EXPECT_EQ(m->timeOrderPosition(9), 4);
    // The identifier, the underscore and the extension are dropped. Without a file name the image
    // is numbered from 1, so index 2 becomes "Image 3".
    EXPECT_EQ(m->defaultVariantName(0), QStringLiteral("beach"));
    EXPECT_EQ(m->defaultVariantName(2), QStringLiteral("Image 3"));
    EXPECT_EQ(m->defaultVariantName(4), QString());
}

TEST_F(EditorModelTest, RemovingKeepsTheListsTogetherAndClampsTheSelection)
{
    auto m = editor(std::nullopt, WallpaperType::dynamic);
    const QList<QUrl> urls = userImages(3);
    QCoro::waitFor(m->addImages(urls, true));
    ASSERT_EQ(m->selectedVariantIndex(), 2);
    // Remembered by id, since indexes shift when an image is removed.
    const QUuid second = m->variants()[1].id;
    // Removes the selected image at the end of the list, so the selection has to step back to the
    // new last one.
    m->removeVariant(2);
    EXPECT_EQ(m->selectedVariantIndex(), 1);
    EXPECT_EQ(m->variants()[1].id, second);
    EXPECT_EQ(m->originalUrls(), (QList<QUrl>{urls[0], urls[1]}));
    EXPECT_EQ(m->pictures().size(), 2);
    m->removeVariant(5); // outside: nothing
    m->removeVariant(0);
    // The same index again, because the remaining image has moved down to 0. The selection of an
    // empty list stays at 0.
    m->removeVariant(0);
    EXPECT_EQ(m->selectedVariantIndex(), 0);
    EXPECT_TRUE(m->variants().isEmpty());
    EXPECT_TRUE(m->pictures().isEmpty());
}

TEST_F(EditorModelTest, RotationRetimesInTimeOrderAndSnapsTheInterval)
{
    auto m = editor(std::nullopt, WallpaperType::dynamic);
    QCoro::waitFor(m->addImages(userImages(3), true));
    const QList<int> hours{9, 7, 8};
    for (int i = 0; i < 3; ++i) {
        TimeVariant v = m->variants()[i];
        v.hour = hours[i];
        m->setVariant(i, v);
    }
    m->setRotationMinutes(60);
    m->applyRotation();
    // The hours 9, 7 and 8 put index 1 first, then 2, then 0, so they get 0, 1 and 2. The list
    // itself keeps its order.
    EXPECT_EQ(m->variants()[0].hour, 2);
    EXPECT_EQ(m->variants()[1].hour, 0);
    EXPECT_EQ(m->variants()[2].hour, 1);

    // Three turns of 720 minutes don't fit in a day, so the interval drops to 1440 / 3 = 480, with
    // starts at 0, 8 and 16.
    m->setRotationMinutes(720);
    m->applyRotation();
    EXPECT_EQ(m->rotationMinutes(), 480);
    EXPECT_EQ(m->variants()[0].hour, 16);
    EXPECT_EQ(m->variants()[1].hour, 0);
    EXPECT_EQ(m->variants()[2].hour, 8);

    // Added images join the rotation at once.
    QCoro::waitFor(m->addImages({userImage(QStringLiteral("late.png"))}, true));
    // Four images need 1440 / 4 = 360 minutes. The new one sorts between 08:00 and 16:00 and so
    // takes the third turn, at 12:00, which moves image 0 to 18:00.
    EXPECT_EQ(m->rotationMinutes(), 360);
    EXPECT_EQ(m->variants()[3].hour, 12);
    EXPECT_EQ(m->variants()[0].hour, 18);
}

TEST_F(EditorModelTest, FitCoversTheCanvasAndRunsForTinySelections)
{
    auto m = editor(std::nullopt, WallpaperType::dynamic);
    QCoro::waitFor(m->addImages({userImage(QStringLiteral("wide.png"), {6000, 2000})}, true));
    // The first image is fitted at once: max(3840/6000, 1080/2000).
    EXPECT_DOUBLE_EQ(m->selectedScale(), 0.64);
    EXPECT_EQ(m->selectedOffset(), QSizeF(0, 0));

    QCoro::waitFor(m->addImages({userImage(QStringLiteral("small.png"), {600, 200})}, true));
    EXPECT_EQ(m->selectedScale(), 1.0); // a later image is not fitted
    // A scale just above 0.1 is kept when the image is selected again. Fitting runs on selection,
    // hence the switch to image 0 and back.
    m->setSelectedScale(0.11);
    m->setSelectedVariantIndex(0);
    m->setSelectedVariantIndex(1);
    EXPECT_DOUBLE_EQ(m->selectedScale(), 0.11);
    // At 0.1 the image counts as tiny and is fitted again: max(3840/600, 1080/200) = 6.4. The
    // offset goes back to the centre with it.
    m->setSelectedScale(0.1);
    m->setSelectedOffset(QSizeF(20, 30));
    m->setSelectedVariantIndex(0);
    m->setSelectedVariantIndex(1);
    EXPECT_DOUBLE_EQ(m->selectedScale(), 6.4);
    EXPECT_EQ(m->selectedOffset(), QSizeF(0, 0));
}

TEST_F(EditorModelTest, AddOutcomesAndTheirToasts)
{
    {   // Pending images of a new wallpaper: taken once, added quietly.
        auto m = editor(std::nullopt, WallpaperType::dynamic);
        // Must be set before onAppearLoad, which takes the list and empties it.
        navigation.setPendingImageURLs(userImages(3, QStringLiteral("pending")));
        QCoro::waitFor(m->onAppearLoad());
        EXPECT_EQ(m->pictures().size(), 3);
        EXPECT_FALSE(m->toastMessage());
        EXPECT_TRUE(navigation.pendingImageURLs().isEmpty());
        EXPECT_EQ(m->variants()[0].imageFilename, QStringLiteral("pending-0.png"));
        EXPECT_EQ(m->variants()[2].hour, 12);
        // Recognised by its URL, so the same file is not added a second time.
        QCoro::waitFor(m->addImages({m->originalUrls()[1]}, false));
        EXPECT_EQ(toast(*m), QStringLiteral("Already added"));
    }
    {   // A full static wallpaper reads nothing more.
        auto m = editor();
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("one.png"))}, false));
        EXPECT_EQ(toast(*m), QStringLiteral("Added 1 image"));
        // Added quietly, yet the toast appears: quiet leaves out the message of success but not
        // that of a refusal.
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("two.png"))}, true));
        EXPECT_EQ(toast(*m), QStringLiteral("Limit is 1 image"));
        EXPECT_EQ(m->pictures().size(), 1);
    }
    {   // Light/dark with one image given three: the dark one at 00:00.
        auto m = editor(std::nullopt, WallpaperType::appearance);
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("light.png"))}, true));
        // One place is free, so the first of the three is taken and the toast tells of the limit.
        QCoro::waitFor(m->addImages(userImages(3, QStringLiteral("dark")), false));
        EXPECT_EQ(toast(*m), QStringLiteral("Added 1, limit is 2"));
        ASSERT_EQ(m->variants().size(), 2);
        EXPECT_EQ(m->variants()[0].hour, 12);
        EXPECT_EQ(m->variants()[1].hour, 0);
    }
    {   // Unreadable files.
        auto m = editor(std::nullopt, WallpaperType::dynamic);
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("good.png")), brokenImage(QStringLiteral("bad.png"))}, false));
        EXPECT_EQ(toast(*m), QStringLiteral("Added 1, skipped 1 unreadable"));
        // Nothing could be added, so the text differs from the partly successful case above. The
        // good image stays.
        QCoro::waitFor(m->addImages({brokenImage(QStringLiteral("bad2.png"))}, true));
        EXPECT_EQ(toast(*m), QStringLiteral("Couldn't read image"));
        EXPECT_EQ(m->pictures().size(), 1);
    }
    {   // Fourteen images, five more: two at 14:00 and 16:00, then the limit.
        auto m = editor(std::nullopt, WallpaperType::dynamic);
        QCoro::waitFor(m->addImages(userImages(14, QStringLiteral("d")), true));
        // The default hours are not ascending along the list: index 8 starts at 1 and index 11 at
        // 6, though index 2 starts at 12.
        EXPECT_EQ(m->variants()[8].hour, 1);
        EXPECT_EQ(m->variants()[11].hour, 6);
        // 14 + 5 would be 19, so two are added and three left out.
        QCoro::waitFor(m->addImages(userImages(5, QStringLiteral("e")), false));
        EXPECT_EQ(toast(*m), QStringLiteral("Added 2, limit is 16"));
        EXPECT_EQ(m->variants()[14].hour, 14);
        EXPECT_EQ(m->variants()[15].hour, 16);
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("f.png"))}, false));
        EXPECT_EQ(toast(*m), QStringLiteral("Limit is 16 images"));
    }
}

TEST_F(EditorModelTest, ImagesOverThePixelBoundAreRefusedAsTooLarge)
{
    // 20000 x 14000 is 280 megapixels, beyond the bound of 268,435,456 pixels;
    // the header alone tells, so the fixture holds 16 x 16 pixels of data.
    const QString hugePath = QDir(userDir.path()).filePath(QStringLiteral("huge.jpg"));
    writeFile(hugePath, jpegDeclaringSize({20000, 14000}));
    const QUrl huge = QUrl::fromLocalFile(hugePath);
    // The bound in millions of pixels, cut to a whole number: 268,435,456 becomes 268.
    const QString tooLarge = QStringLiteral("Image too large: the limit is 268 megapixels");
    {   // Handed over by the wizard or the creation path: quiet hides only success.
        // Pending images are quiet, and the toast still has to show, or the editor would open
        // empty without a reason.
        navigation.setPendingImageURLs({huge});
        auto m = editor();
        QCoro::waitFor(m->onAppearLoad());
        EXPECT_EQ(toast(*m), tooLarge);
        EXPECT_TRUE(m->pictures().isEmpty());
    }
    {   // Added in the editor, alone and beside a readable file.
        auto m = editor(std::nullopt, WallpaperType::dynamic);
        QCoro::waitFor(m->addImages({huge}, false));
        EXPECT_EQ(toast(*m), tooLarge);
        // One file works, so the toast counts both outcomes and names the size as the reason for
        // the skipped one.
        QCoro::waitFor(m->addImages({userImage(QStringLiteral("fine.png")), huge}, false));
        EXPECT_EQ(toast(*m), QStringLiteral("Added 1, skipped 1 over 268 megapixels"));
        // A file that cannot be read at all is still called unreadable.
        QCoro::waitFor(m->addImages({huge, brokenImage(QStringLiteral("bad.png"))}, false));
        EXPECT_EQ(toast(*m), QStringLiteral("Couldn't read image"));
        EXPECT_EQ(m->pictures().size(), 1);
    }
}

TEST_F(EditorModelTest, LoadingSavedPresets)
{
    libraryImage(QStringLiteral("A_one.png"));
    libraryImage(QStringLiteral("A_two.png"));
    libraryImage(QStringLiteral("A_three.png"));
    libraryImage(QStringLiteral("S_static.png"));

    SavedPreset timed;
    timed.id = QUuid::createUuid();
    timed.name = QStringLiteral("Timed");
    timed.isDynamic = true;
    timed.rotationMinutes = 60;
    // Five entries, of which two can't be loaded: gone1.png has no file, and the name with "../"
    // leads out of the library folder, even though an A_three.png exists inside it.
    timed.timeVariants = {variantAt(1, 0, QStringLiteral("A_one.png")), variantAt(2, 0, QStringLiteral("gone1.png")),
                          variantAt(3, 0, QStringLiteral("A_two.png")), variantAt(4, 0, QStringLiteral("../A_three.png")),
                          variantAt(5, 0, QStringLiteral("A_three.png"))};

    SavedPreset lightDark;
    lightDark.id = QUuid::createUuid();
    lightDark.name = QStringLiteral("LD");
    lightDark.isDynamic = true;
    lightDark.isAppearanceBased = true;
    // Stored with the dark image first, to show that loading puts the light one in front.
    lightDark.timeVariants = {variantAt(0, 30, QStringLiteral("A_one.png")), variantAt(12, 0, QStringLiteral("A_two.png"))};

    SavedPreset still;
    still.id = QUuid::createUuid();
    still.name = QStringLiteral("Still");
    still.imageFilename = QStringLiteral("S_static.png");
    still.offsetX = 4;
    still.offsetY = -3;
    still.scale = 0.5;
    still.previewScale = 0.4;
    still.isFlipped = true;

    // Copies the static preset and changes what has to differ. It needs an id of its own, because
    // presets are opened by id.
    SavedPreset lost = still;
    lost.id = QUuid::createUuid();
    lost.name = QStringLiteral("Lost");
    lost.imageFilename = QStringLiteral("gone.png");

    engine->setPresets({timed, lightDark, still, lost});

    {   // Two files are gone (one named unsafely): three load, the first selected.
        auto m = editor(timed.id, WallpaperType::dynamic);
        QCoro::waitFor(m->onAppearLoad());
        EXPECT_EQ(m->variants().size(), 3);
        EXPECT_EQ(m->selectedVariantIndex(), 0);
        EXPECT_EQ(m->rotationMinutes(), 60);
        EXPECT_EQ(toast(*m), QStringLiteral("2 images are missing and left out"));
        // The third stored entry moves up to index 1 and is otherwise unchanged. Its time stays
        // 03:00, so loading doesn't deal out the turns of the 60 minute rotation again.
        EXPECT_EQ(m->variants()[1], timed.timeVariants[2]);
        EXPECT_EQ(m->originalUrls()[1], QUrl::fromLocalFile(libraryFile(QStringLiteral("A_two.png"))));
    }
    {   // The light (12:00) image comes first.
        auto m = editor(lightDark.id, WallpaperType::appearance);
        QCoro::waitFor(m->onAppearLoad());
        ASSERT_EQ(m->variants().size(), 2);
        EXPECT_EQ(m->variants()[0].hour, 12);
        // The dark image was stored at 00:30.
        EXPECT_EQ(m->variants()[1].hour, 0);
    }
    {   // In a preview of the scale it was placed at.
        auto m = editor(still.id);
        // Equal to the preset's stored preview scale, so the offsets 4 and -3 come through without
        // conversion.
        m->setCurrentPreviewScale(0.4);
        QCoro::waitFor(m->onAppearLoad());
        ASSERT_EQ(m->variants().size(), 1);
        const TimeVariant& v = m->variants()[0];
        EXPECT_EQ(v.hour, 12);
        EXPECT_EQ(v.offsetX, 4);
        EXPECT_EQ(v.offsetY, -3);
        EXPECT_EQ(v.scale, 0.5);
        EXPECT_EQ(v.previewScale, 0.4);
        EXPECT_TRUE(v.isFlipped);
        EXPECT_EQ(m->presetName(), QStringLiteral("Still"));
    }
    {   // A static preset whose file is gone: its name, no image, no toast.
        auto m = editor(lost.id);
        QCoro::waitFor(m->onAppearLoad());
        EXPECT_EQ(m->presetName(), QStringLiteral("Lost"));
        EXPECT_TRUE(m->pictures().isEmpty());
        // A schedule reports its missing images, but a static preset with a missing file says
        // nothing.
        EXPECT_FALSE(m->toastMessage());
    }
    {   // A preset that is no longer there leaves the editor empty.
        auto m = editor(QUuid::createUuid());
        QCoro::waitFor(m->onAppearLoad());
        EXPECT_TRUE(m->variants().isEmpty());
        EXPECT_FALSE(m->toastMessage());
    }
}

TEST_F(EditorModelTest, TheImageKeepsItsPlaceOnTheCanvasWhenThePreviewScaleChanges)
{
    // Placed in a preview of 0.4: 40 preview points are 100 canvas points.
    auto m = editor();
    // Offsets are kept in preview points, so the scale has to be known before one is set. Dividing
    // an offset by the scale gives canvas points.
    m->setCurrentPreviewScale(0.4);
    QCoro::waitFor(m->addImages({userImage(QStringLiteral("a.png"))}, true));
    m->setSelectedOffset(QSizeF(40, -20));

    // The window shrinks: the image stays 100 canvas points right of the centre.
    m->setCurrentPreviewScale(0.2);
    // 100 * 0.2 = 20 across and -50 * 0.2 = -10 down.
    EXPECT_EQ(m->selectedOffset(), QSizeF(20, -10));
    m->setCurrentPreviewScale(0.5);
    EXPECT_EQ(m->selectedOffset(), QSizeF(50, -25));
    ASSERT_TRUE(QCoro::waitFor(m->save()));
    const SavedPreset saved = engine->presets().first();
    EXPECT_EQ(saved.previewScale, 0.5);
    // The offset is saved together with the scale it was measured at: 50 / 0.5 = 100 and -25 / 0.5
    // = -50. One without the other would not tell the place.
    EXPECT_DOUBLE_EQ(saved.offsetX / saved.previewScale, 100);
    EXPECT_DOUBLE_EQ(saved.offsetY / saved.previewScale, -50);

    // Opened in a preview of another size, before or after the canvas reports
    // its scale, it stands where it was saved.
    for (const bool scaleFirst : {true, false}) {
        // Both orders must end alike: 100 * 0.25 = 25 and -50 * 0.25 = -12.5. The image's stored
        // scale becomes 0.25 too, so that a later change converts from the right one.
        auto reopened = editor(saved.id);
        if (scaleFirst)
            reopened->setCurrentPreviewScale(0.25);
        QCoro::waitFor(reopened->onAppearLoad());
        if (!scaleFirst)
            reopened->setCurrentPreviewScale(0.25);
        EXPECT_EQ(reopened->selectedOffset(), QSizeF(25, -12.5)) << scaleFirst;
        EXPECT_EQ(reopened->variants().first().previewScale, 0.25) << scaleFirst;
    }

    // Each image of a dynamic wallpaper is rescaled from its own stored scale.
    libraryImage(QStringLiteral("D_one.png"));
    libraryImage(QStringLiteral("D_two.png"));
    SavedPreset timed;
    timed.id = QUuid::createUuid();
    timed.isDynamic = true;
    timed.timeVariants = {variantAt(6, 0, QStringLiteral("D_one.png")), variantAt(18, 0, QStringLiteral("D_two.png"))};
    // Different scales on purpose: 10 / 0.5 is 20 canvas points and 30 / 0.3 is 100, which at 0.1
    // become 2 and 10. One shared scale would get one of them wrong.
    timed.timeVariants[0].offsetX = 10;
    timed.timeVariants[0].previewScale = 0.5;
    timed.timeVariants[1].offsetY = 30;
    timed.timeVariants[1].previewScale = 0.3;
    engine->setPresets({timed});
    auto dynamic = editor(timed.id, WallpaperType::dynamic);
    QCoro::waitFor(dynamic->onAppearLoad());
    dynamic->setCurrentPreviewScale(0.1);
    ASSERT_EQ(dynamic->variants().size(), 2);
    EXPECT_DOUBLE_EQ(dynamic->variants()[0].offsetX, 2);
    EXPECT_DOUBLE_EQ(dynamic->variants()[1].offsetY, 10);
}

TEST_F(EditorModelTest, ToastClearsTwoSecondsAfterItsOwnShowing)
{
    auto m = editor();
    m->showToast(QStringLiteral("Saved"));
    // The first timer is due at 2000 ms, which is 1500 + 500. It clears whatever toast has the
    // text it was started for, so the second showing goes early.
    clock.advance(1500ms);
    m->showToast(QStringLiteral("Saved"));
    clock.advance(500ms);
    EXPECT_FALSE(m->toastMessage()); // the first showing's timer cleared the same text

    m->showToast(QStringLiteral("One"));
    clock.advance(1000ms);
    // Shown at 1000 ms. When the timer of "One" runs out at 2000 ms the text is another, so "Two"
    // stays until its own timer ends at 3000 ms.
    m->showToast(QStringLiteral("Two"));
    clock.advance(1000ms);
    EXPECT_EQ(toast(*m), QStringLiteral("Two"));
    clock.advance(1000ms);
    EXPECT_FALSE(m->toastMessage());

    m->showToast(QStringLiteral("Late"));
    // Destroys the model while its timer is still waiting; the clock then passes the two seconds,
    // and the timer must not reach for the model.
    m.reset(); // a closed editor is never touched
    clock.advance(3000ms);
}

TEST_F(EditorModelTest, TypeChangeTrimsAndRetimes)
{
    auto m = editor(std::nullopt, WallpaperType::dynamic);
    QCoro::waitFor(m->addImages(userImages(4), true));
    ASSERT_EQ(m->selectedVariantIndex(), 3);
    // Kept to show that the images are cut from the end of the list, so the first two remain.
    const QUrl second = m->originalUrls()[1];
    m->changeType(WallpaperType::appearance);
    EXPECT_EQ(toast(*m), QStringLiteral("Removed 2 images"));
    ASSERT_EQ(m->variants().size(), 2);
    EXPECT_EQ(m->originalUrls()[1], second);
    // The two that stay get the light and dark times, 12:00 and 00:00, in place of those from the
    // schedule.
    EXPECT_EQ(m->variants()[0].hour, 12);
    EXPECT_EQ(m->variants()[1].hour, 0);
    // The selection was 3, outside the shortened list, and moves to the last index, 1.
    EXPECT_EQ(m->selectedVariantIndex(), 1);
    EXPECT_EQ(m->wallpaperType(), WallpaperType::appearance);
}
