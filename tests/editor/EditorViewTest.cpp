/*
 * Drives the editor screen with synthetic mouse, key and drop events, then checks the widgets, the
 * model behind them and what the engine stored. Tests of the whole screen build it through view()
 * on the fixture's engine, navigation and clock; the ones for geometry, button looks and the save
 * dialog call static functions or build a bare dialog instead. Images are decoded and copied on
 * workers, so a test waits for the result before checking it. A state that exists only while such
 * work runs is checked right after the event that starts it, or while a WorkerLatch holds the
 * worker.
 */
#include "EditorFixture.h"

#include "editor/EditorButton.h"
#include "editor/EditorCanvasHost.h"
#include "editor/EditorCanvasView.h"
#include "editor/EditorView.h"
#include "editor/MonitorPreviewView.h"
#include "editor/SaveDialog.h"
#include "editor/ZoomBar.h"
#include "model/AppRoute.h"
#include "platform/system/WorkerPool.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/CoolDarkTextField.h"
#include "ui/ToastOverlay.h"

#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

using namespace lunessa;
using namespace lunessa::test;

namespace {

class EditorViewTest : public EditorFixture {
protected:
    // The caller owns the screen. Pending image URLs must be handed to navigation before this
    // call, because show() is what makes the editor take them. The fixed size keeps layout and
    // preview scale the same from run to run.
    std::unique_ptr<EditorView> view(std::optional<QUuid> presetId = std::nullopt,
                                     WallpaperType type = WallpaperType::standard)
    {
        auto v = std::make_unique<EditorView>(*engine, navigation, presetId, type, nullptr, clock);
        v->resize(1280, 800);
        v->show();
        return v;
    }

    // sendEvent delivers at once, so the effect can be checked on the next line. `buttons` is what
    // is still held after the event: the left button for a press or a drag move, none for its
    // release. Positions are QPointF in the target's own coordinates, so fractions of a pixel
    // survive.
    static void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    // Writes the widget to $LUNESSA_SCREENSHOT_DIR/<name>.png when that is set.
    static void shoot(QWidget* widget, const QString& name)
    {
        // An unset variable reads as an empty string, so an ordinary run skips both the wait and
        // the picture and loses no time here.
        const QString dir = qEnvironmentVariable("LUNESSA_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QTest::qWait(300); // let transitions (the toast) finish before the picture
        if (!dir.isEmpty())
            widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
};

} // namespace

// A wallpaper of type appearance needs two pictures, so one alone must leave Save off. This makes
// it the type that tells "has an image" from "has enough images".
TEST_F(EditorViewTest, HeaderButtonsFollowTheImagesAndTheEngine)
{
    auto v = view(std::nullopt, WallpaperType::appearance);
    EXPECT_TRUE(v->galleryButton()->isEnabled());
    EXPECT_FALSE(v->previewButton()->isEnabled());
    EXPECT_FALSE(v->saveButton()->isEnabled());
    EXPECT_FALSE(v->saveAndApplyButton()->isEnabled());
    EXPECT_EQ(v->shownTitle(), QStringLiteral("Untitled"));

    // waitFor runs the event loop until the add is finished, so the buttons can be checked
    // straight afterwards.
    QCoro::waitFor(v->model().addImages({userImage(QStringLiteral("light.png"))}, true));
    EXPECT_FALSE(v->saveButton()->isEnabled());
    QCoro::waitFor(v->model().addImages({userImage(QStringLiteral("dark.png"))}, true));
    EXPECT_TRUE(v->previewButton()->isEnabled());
    EXPECT_TRUE(v->saveButton()->isEnabled());
    EXPECT_TRUE(v->saveAndApplyButton()->isEnabled());

    // The flag is set by hand, with no real apply running. Preview and Save & Apply both need the
    // desktop and must wait for it; Save only stores the preset and stays available.
    engine->setIsApplying(true);
    EXPECT_FALSE(v->previewButton()->isEnabled());
    EXPECT_TRUE(v->saveButton()->isEnabled());
    EXPECT_FALSE(v->saveAndApplyButton()->isEnabled());
    engine->setIsApplying(false);
}

TEST_F(EditorViewTest, PreviewShowsItsWorkUntilTheApplyEnds)
{
    auto v = view();
    QCoro::waitFor(v->model().addImages({userImage(QStringLiteral("preview.png"))}, true));
    EXPECT_EQ(v->previewButton()->text(), QStringLiteral("Preview"));
    QTest::mouseClick(v->previewButton(), Qt::LeftButton);
    // No event loop has run since the click, so the apply cannot have finished yet and the busy
    // state is certain to be seen.
    EXPECT_TRUE(v->model().isPreviewing());
    EXPECT_TRUE(v->previewButton()->isBusy());
    EXPECT_EQ(v->previewButton()->text(), QStringLiteral("Previewing…"));
    EXPECT_FALSE(v->previewButton()->isEnabled());

    // The 30 seconds are only an upper limit: qWaitFor returns as soon as the condition holds. It
    // is an ASSERT because the checks below mean nothing while the preview still runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->model().isPreviewing(); }, 30000));
    EXPECT_FALSE(v->previewButton()->isBusy());
    EXPECT_EQ(v->previewButton()->text(), QStringLiteral("Preview"));
    EXPECT_TRUE(v->previewButton()->isEnabled());
    // Shows that the preview really reached the fixture's desktop and did not just switch the
    // button's label there and back.
    EXPECT_FALSE(desktop->calls.isEmpty());
}

TEST_F(EditorViewTest, SaveFlowThroughTheDialog)
{
    navigation.setPendingImageURLs({photo(QStringLiteral("hill.png"), {1600, 400})});
    auto v = view();
    // The pending image, taken on show and decoded on a worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->model().pictures().isEmpty(); }, 10000));
    ASSERT_EQ(v->model().pictures().size(), 1);
    // Images that arrive with the navigation are taken in silently, unlike ones the user drops,
    // which are announced.
    EXPECT_FALSE(v->model().toastMessage());
    shoot(v.get(), QStringLiteral("editor-static"));

    // Return opens the dialog for Save & Apply; Cancel keeps the title.
    QTest::keyClick(v.get(), Qt::Key_Return);
    // ASSERT rather than EXPECT, since the lines below dereference the dialog and would crash on
    // null.
    ASSERT_TRUE(v->saveDialog());
    EXPECT_TRUE(v->saveDialog()->applyOnSave());
    EXPECT_EQ(v->saveDialog()->name(), QStringLiteral("Untitled"));
    EXPECT_EQ(v->saveDialog()->confirmButton()->text(), QStringLiteral("Save & Apply"));
    // The picture that follows should show the card at its final size, so the entrance has to
    // reach its end first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->saveDialog()->entranceProgress() == 1; }, 2000));
    shoot(v.get(), QStringLiteral("editor-save-dialog"));
    QTest::keyClick(v->saveDialog(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(v->saveDialog());
    EXPECT_EQ(v->shownTitle(), QStringLiteral("Untitled"));

    // Save with a new name: the title changes at once and "Saved" shows.
    QTest::mouseClick(v->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(v->saveDialog());
    EXPECT_EQ(v->saveDialog()->confirmButton()->text(), QStringLiteral("Save"));
    // The spaces and the newline around the name must be gone both from the title and from the
    // stored preset: "  Hills \n" becomes "Hills".
    v->saveDialog()->setName(QStringLiteral("  Hills \n"));
    QTest::keyClick(v->saveDialog()->nameField()->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(v->saveDialog());
    // Checked before any wait: the title must not depend on the image copy, which is still to
    // finish.
    EXPECT_EQ(v->shownTitle(), QStringLiteral("Hills"));
    // The image is copied into the library on a worker; then "Saved" shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->toastOverlay()->message() == QStringLiteral("Saved"); }, 10000));
    ASSERT_EQ(engine->presets().size(), 1);
    EXPECT_EQ(engine->presets().first().name, QStringLiteral("Hills"));
    shoot(v.get(), QStringLiteral("editor-saved-toast"));

    // Gallery leaves at once.
    navigation.openNewEditor(WallpaperType::standard);
    QTest::mouseClick(v->galleryButton(), Qt::LeftButton);
    // The route was set to an editor just before the click, so this passes only if the button
    // itself changed it.
    EXPECT_EQ(navigation.route(), AppRoute::gallery());
}

TEST_F(EditorViewTest, SaveDialogConfirmsOnlyANameAndCancelsOutsideTheCard)
{
    QWidget host;
    host.resize(800, 600);
    // Declared after its parent, so it is destroyed first and detaches itself. In the other order
    // the host would try to delete an object that lives on the stack.
    SaveDialog dialog(false, QStringLiteral("Untitled"), &host);
    host.show();
    // Nothing but the spies listens here, so the dialog stays open after each signal and one
    // instance can be confirmed and cancelled several times.
    QSignalSpy saved(&dialog, &SaveDialog::saved);
    QSignalSpy cancelled(&dialog, &SaveDialog::cancelled);

    EXPECT_TRUE(dialog.confirmButton()->isEnabled());
    // A name of nothing but white space counts as empty. Return in the field must respect that
    // too, and not get round the disabled button.
    dialog.setName(QStringLiteral(" \n "));
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    QTest::keyClick(dialog.nameField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(saved.count(), 0);

    dialog.setName(QStringLiteral("  Blue hour  "));
    QTest::keyClick(dialog.nameField()->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(saved.count(), 1); // one Return, one confirmation
    EXPECT_EQ(saved.first().first().toString(), QStringLiteral("Blue hour"));

    // Two ways a click on the card could be mistaken for one outside it: the dialog itself gets a
    // press at a point the card covers, or the card gets the press and passes it up to its parent.
    // Neither may cancel.
    const QPoint onCard = dialog.card()->geometry().topLeft() + QPoint(5, 5);
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, onCard);
    QTest::mouseClick(dialog.card(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(cancelled.count(), 0);
    // The corner of the dialog lies outside the card. This click, the Cancel button and Escape
    // each cancel once, which makes the three counted below.
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 3);
}

TEST_F(EditorViewTest, SaveDialogCardGrowsIntoPlace)
{
    QWidget host;
    host.resize(800, 600);
    SaveDialog dialog(false, QStringLiteral("Untitled"), &host);
    host.show();
    // Found by its object name, so renaming the animation in the dialog breaks this test.
    auto* entrance = dialog.findChild<QVariantAnimation*>(QStringLiteral("entrance"));
    ASSERT_TRUE(entrance);

    // The card's drawn width on a row of its top padding: the two sharpest
    // steps of that row are its left and right edges.
    const auto drawnWidth = [&] {
        const QImage shot = dialog.grab().toImage();
        const int y = dialog.card()->geometry().top() + 12;
        const int middle = dialog.card()->geometry().center().x();
        // Sums the change of the three colour channels between a pixel and its right neighbour:
        // going from (10, 10, 10) to (30, 30, 30) counts as 60.
        const auto step = [&](int x) {
            const QColor a = shot.pixelColor(x, y), b = shot.pixelColor(x + 1, y);
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // Each index is the pixel just before its edge, so the offset cancels in the difference. A
        // card on columns 200 to 599 gives left 199 and right 599, hence a width of 400.
        int left = 0, right = 0;
        for (int x = 1; x < middle; ++x)
            left = step(x) > step(left) ? x : left;
        // Stops one column early because step() also reads x + 1.
        for (int x = middle; x < shot.width() - 1; ++x)
            right = step(x) > step(right) ? x : right;
        return right - left;
    };

    // With the animation paused, its time moves only when set here, so the half-grown card does
    // not depend on how fast the machine is.
    entrance->pause();
    entrance->setCurrentTime(25);
    // Read back instead of assumed, because progress need not be proportional to time. The bounds
    // below make sure the card is caught clearly between its start and its end.
    const qreal progress = dialog.entranceProgress();
    ASSERT_GT(progress, 0.2);
    ASSERT_LT(progress, 0.8);
    // The card grows from 97% to 100% of its width, so at progress 0.5 it is drawn at 98.5%. The
    // tolerance allows for edges that fall between two pixels.
    EXPECT_NEAR(drawnWidth(), SaveDialog::cardWidth * (0.97 + 0.03 * progress), 1.5) << progress;

    entrance->setCurrentTime(SaveDialog::entranceMs);
    EXPECT_EQ(dialog.entranceProgress(), 1);
    EXPECT_NEAR(drawnWidth(), SaveDialog::cardWidth, 1.5);
}

// Pure arithmetic, no screen needed. In the last check the centres are (50, 50) and (60, 70);
// their distance (10, 20) at scale 0.5 is (5, 10), and turning y over for the screen gives (5,
// -10).
TEST_F(EditorViewTest, CanvasGeometryAndSnapping)
{
    // The tighter side decides, with 15% left free: min(1800 / 3840, 900 / 1080) is 0.46875, times
    // 0.85 is about 0.398. An empty canvas gives the same result as one of 1 by 1, so nothing is
    // divided by zero: min(100, 50) times 0.85 is 42.5.
    const qreal s = EditorCanvasView::fittedPreviewScale(QSizeF(1800, 900), QRectF(0, 0, 3840, 1080));
    EXPECT_NEAR(s, 0.398, 0.001);
    EXPECT_NEAR(3840 * s, 1530, 1);
    EXPECT_NEAR(1080 * s, 430, 1);
    EXPECT_DOUBLE_EQ(EditorCanvasView::fittedPreviewScale(QSizeF(100, 50), QRectF()), 0.85 * 50);

    struct Snap {
        qreal proposed, overhang, expected;
    };
    // The targets are the centre, 0, and plus or minus half the overhang. 45 is 5 away from 50 and
    // snaps; 30 is 20 away from it and stays. The reach ends just below 10: with no overhang 9
    // snaps and 10 does not. In the last row 0, 3 and -3 are all in reach and -3 is expected, so
    // the result is not simply the nearest target.
    const Snap snaps[] = {{8, 100, 0}, {45, 100, 50}, {-47, 100, -50}, {30, 100, 30},
                          {9, 0, 0},   {10, 0, 10},   {5, 6, -3}};
    for (const Snap& c : snaps)
        EXPECT_DOUBLE_EQ(EditorCanvasView::snapAxis(c.proposed, c.overhang), c.expected)
            << c.proposed << " " << c.overhang;

    // Global y points up: the spread canvas above the bezel-grown bounds' centre is drawn higher.
    EXPECT_EQ(EditorCanvasView::canvasCentreOffset(QRectF(0, 0, 100, 100), QRectF(10, 20, 100, 100), 0.5),
              QPointF(5, -10));
}

TEST_F(EditorViewTest, DraggingMovesTheImageOnlyPastTheThreshold)
{
    auto v = view();
    QCoro::waitFor(v->model().addImages({photo(QStringLiteral("big.png"), {6000, 2000})}, true));
    EditorCanvasView* canvas = v->canvasHost()->canvas();
    // Lets pending layout and model updates settle, so that the start point is taken from the
    // image's final place.
    QCoreApplication::processEvents();
    const QPointF start = canvas->imageRect().center();

    send(canvas, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Six pixels are still within the threshold: the press may yet be a plain click, so the offset
    // must not change.
    send(canvas, QEvent::MouseMove, start + QPointF(6, 0), Qt::LeftButton);
    EXPECT_FALSE(canvas->isDragging());
    EXPECT_EQ(v->model().selectedOffset(), QSizeF(0, 0));
    // The offset is the whole way from the press, not from where the threshold was passed;
    // otherwise the image would lag behind the pointer.
    send(canvas, QEvent::MouseMove, start + QPointF(40, -60), Qt::LeftButton);
    EXPECT_TRUE(canvas->isDragging());
    EXPECT_EQ(v->model().selectedOffset(), QSizeF(40, -60));
    // The fitted image is as wide as the canvas and overhangs it vertically:
    // x snaps to the centre, y to the bottom edges lining up.
    const qreal halfOverhang = (2000 * 0.64 - 1080) * canvas->previewScale() / 2;
    // The image fits at 6000 * 0.64 = 3840 wide and 2000 * 0.64 = 1280 high, 200 more than the
    // canvas's 1080. Half of that, times the preview scale, is the vertical snap target in view
    // pixels. The pointer stops 5 pixels from the centre in x and 7 from the edge in y, both close
    // enough to snap.
    send(canvas, QEvent::MouseMove, start + QPointF(5, -halfOverhang + 7), Qt::LeftButton);
    EXPECT_NEAR(v->model().selectedOffset().width(), 0, 1e-9);
    EXPECT_NEAR(v->model().selectedOffset().height(), -halfOverhang, 1e-9);
    send(canvas, QEvent::MouseButtonRelease, start, Qt::NoButton);
    EXPECT_FALSE(canvas->isDragging());
    shoot(v.get(), QStringLiteral("editor-dragged"));
}

TEST_F(EditorViewTest, ZoomBarStepsWithinItsRange)
{
    // 12.5 rounds up to 13.
    EXPECT_EQ(ZoomBar::percentText(0.125), QStringLiteral("13%"));
    EXPECT_EQ(ZoomBar::percentText(0.1), QStringLiteral("10%"));
    // The sum is limited to 0.1 to 3.0, not the starting value: 0.05 - 0.1 becomes 0.1, but 0.05 +
    // 0.1 stays 0.15, where limiting the start first would give 0.2. From 5.0 both directions end
    // at 3.0. The long literal is what adding the two doubles yields.
    EXPECT_DOUBLE_EQ(ZoomBar::steppedScale(0.05, -0.1), 0.1);
    EXPECT_DOUBLE_EQ(ZoomBar::steppedScale(0.05, 0.1), 0.15000000000000002);
    EXPECT_DOUBLE_EQ(ZoomBar::steppedScale(5.0, 0.1), 3.0);
    EXPECT_DOUBLE_EQ(ZoomBar::steppedScale(5.0, -0.1), 3.0);

    auto v = view(std::nullopt, WallpaperType::dynamic);
    ZoomBar* bar = v->canvasHost()->zoomBar();
    EXPECT_FALSE(bar->zoomInButton()->isEnabled());
    EXPECT_EQ(bar->shownPercent(), QStringLiteral("100%"));
    QCoro::waitFor(v->model().addImages({userImage(QStringLiteral("a.png")), userImage(QStringLiteral("b.png"))}, true));
    EXPECT_TRUE(bar->zoomInButton()->isEnabled());
    QTest::mouseClick(bar->flipButton(), Qt::LeftButton);
    EXPECT_TRUE(v->model().selectedIsFlipped());
    EXPECT_TRUE(bar->flipButton()->isActive());
    // The flip belongs to one picture, not to the wallpaper: once the first picture is selected,
    // the button has to show that picture's state.
    v->model().setSelectedVariantIndex(0);
    EXPECT_FALSE(bar->flipButton()->isActive());
    EXPECT_EQ(bar->shownPercent(), ZoomBar::percentText(v->model().selectedScale()));

    // A zoom step changes the value at once; the canvas eases the picture there.
    EditorCanvasView* canvas = v->canvasHost()->canvas();
    // Starting from exactly 1.0 makes one step 1.1, well inside the range, so the drawn width must
    // end at 1.1 times the old one.
    v->model().setSelectedScale(1.0);
    const double before = v->model().selectedScale();
    const QRectF drawnBefore = canvas->imageRect();
    QTest::mouseClick(bar->zoomInButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(v->model().selectedScale(), ZoomBar::steppedScale(before, 0.1));
    // Still in the same turn of the event loop as the click, so no frame of the easing has run and
    // the picture must stand where it was.
    EXPECT_EQ(canvas->imageRect(), drawnBefore);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(canvas->imageRect().width() - drawnBefore.width() * 1.1) < 1e-6; }, 2000));
}

TEST_F(EditorViewTest, ButtonLooks)
{
    using S = EditorButtonStyle;
    // The first flag is whether the button is enabled. The next two are set here and in the
    // enabled case below alike, so the different fill and opacity show that being disabled
    // outweighs them.
    const EditorButtonLook disabled = editorButtonLook(S::headerSecondary, false, true, true);
    EXPECT_EQ(disabled.fill, CoolDarkPalette::surface);
    EXPECT_EQ(disabled.border, CoolDarkPalette::borderStrong);
    EXPECT_EQ(disabled.opacity, 0.4);
    EXPECT_EQ(editorButtonLook(S::headerSecondary, true, true, true).fill, CoolDarkPalette::surfaceAlt);
    EXPECT_EQ(editorButtonLook(S::headerSecondary, true, true, true).opacity, 0.8);
    EXPECT_EQ(editorButtonLook(S::hud, true, false, true, true).fill, CoolDarkPalette::white8);
    EXPECT_EQ(editorButtonLook(S::hud, true, false, true, true).tint, CoolDarkPalette::textPrimary);
    EXPECT_EQ(editorButtonLook(S::hud, true, false, true).fill, CoolDarkPalette::white5);
    // Compared with the line above only the enabled flag differs: a disabled button of this style
    // has no fill at all, rather than a fainter one.
    EXPECT_EQ(editorButtonLook(S::hud, false, false, true).fill, std::nullopt);
    const EditorButtonLook pressedRow = editorButtonLook(S::hoverRow, true, true, true);
    EXPECT_EQ(pressedRow.fill, CoolDarkPalette::surface);
    EXPECT_EQ(pressedRow.opacity, 0.7);
    // The whole look is compared, so this style may change nothing but its opacity.
    EXPECT_EQ(editorButtonLook(S::inspectorRow, true, true, true), (EditorButtonLook{{}, {}, {}, 0.75}));
}

TEST_F(EditorViewTest, MonitorPreviewMapping)
{
    // Two displays, one above the other, with y from -1080 to 1080 pointing up. Screen y is
    // measured down from the top of the bounds: the upper display starts at (1080 - 1080) * 0.5 =
    // 0, the lower one at (1080 - 0) * 0.5 = 540.
    const QRectF b(0, -1080, 1920, 2160);
    EXPECT_EQ(MonitorPreviewView::mapRect(QRectF(0, 0, 1920, 1080), b, 0.5), QRectF(0, 0, 960, 540));
    EXPECT_EQ(MonitorPreviewView::mapRect(QRectF(0, -1080, 1920, 1080), b, 0.5), QRectF(0, 540, 960, 540));

    DisplayInfo d;
    d.frame = QRectF(0, 0, 100, 50);
    d.bezel = Bezel{10, 0};
    // The bezel adds 10 on the left and right and nothing above or below: x from -10 to 110 is 120
    // wide, which at scale 2 gives 240 by 100 starting at the origin.
    EXPECT_EQ(MonitorPreviewView::outerBezelRect(d, QRectF(-10, 0, 120, 50), 2), QRectF(0, 0, 240, 100));

    const QRectF canvas(0, 0, 100, 50);
    EXPECT_TRUE(MonitorPreviewView::outsidePanelsPath(canvas, {}).contains(QPointF(50, 25)));
    // Two panels side by side leave nothing dimmed; overlapping ones stay one hole.
    const QPainterPath covered =
        MonitorPreviewView::outsidePanelsPath(canvas, {QRectF(0, 0, 50, 50), QRectF(50, 0, 50, 50)});
    // The area is measured instead of asking for an empty path, so a hair-thin remainder of the
    // path arithmetic does not count as dimmed.
    EXPECT_LT(covered.boundingRect().width() * covered.boundingRect().height(), 1.0);
    const QPainterPath overlap =
        MonitorPreviewView::outsidePanelsPath(canvas, {QRectF(0, 0, 60, 50), QRectF(40, 0, 30, 50)});
    // x = 50 lies in both panels, 0 to 60 and 40 to 70. If each panel were cut with an odd-even
    // fill, the shared part would count as outside again and be dimmed.
    EXPECT_FALSE(overlap.contains(QPointF(50, 25)));
    EXPECT_TRUE(overlap.contains(QPointF(90, 25)));
}

TEST_F(EditorViewTest, DropsPassOnlyImageFiles)
{
    auto v = view(std::nullopt, WallpaperType::dynamic);
    EditorCanvasView* canvas = v->canvasHost()->canvas();
    const QUrl text = QUrl::fromLocalFile(QDir(userDir.path()).filePath(QStringLiteral("notes.txt")));
    writeFile(text.toLocalFile(), "words");
    // Plays an enter and a drop on the canvas and returns whether the drop was accepted. The mime
    // data can be a local because both events are handled before sendEvent returns. The canvas is
    // highlighted for any of the files used here, even text alone; what they are matters only at
    // the drop.
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &enter);
        EXPECT_TRUE(canvas->isDropTargeted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
        EXPECT_FALSE(canvas->isDropTargeted());
        return event.isAccepted();
    };
    EXPECT_FALSE(drop({text}));
    EXPECT_TRUE(v->model().pictures().isEmpty());
    {
        // Held on the worker: a decode that ends before the drop returns
        // would resume at once and show no loading state.
        WorkerLatch decode("image-decode");
        // One usable image is enough for the drop to be accepted. The text file beside it is left
        // out, which is why one picture and "Added 1 image" are expected below.
        EXPECT_TRUE(drop({text, userImage(QStringLiteral("dropped.png"))}));
        EXPECT_TRUE(v->model().isLoadingImages()); // decoding on a worker; the inspector shows it
    }
    // The latch has gone out of scope, so the decode can now finish.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !v->model().isLoadingImages(); }, 10000));
    EXPECT_EQ(v->model().pictures().size(), 1);
    EXPECT_EQ(v->model().toastMessage(), QStringLiteral("Added 1 image"));
}

TEST_F(EditorViewTest, SaveAndApplyShowsApplyingThenReturnsToTheGallery)
{
    // Puts the route on an editor first, so that finding the gallery at the end proves the save
    // led there.
    navigation.openNewEditor(WallpaperType::standard);
    navigation.setPendingImageURLs({photo(QStringLiteral("sky.png"), {960, 270})});
    auto v = view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->model().pictures().isEmpty(); }, 10000));
    QTest::keyClick(v.get(), Qt::Key_Return);
    ASSERT_TRUE(v->saveDialog());
    v->saveDialog()->setName(QStringLiteral("Sky"));
    QTest::keyClick(v->saveDialog()->nameField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(v->model().isApplying());
    EXPECT_EQ(qobject_cast<QAbstractButton*>(v->saveAndApplyButton())->text(), QStringLiteral("Applying…"));
    EXPECT_FALSE(v->saveAndApplyButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->model().isApplying(); }, 30000));
    // Checked without a further wait: by the time applying has ended, the editor must already have
    // left.
    EXPECT_EQ(navigation.route(), AppRoute::gallery());
    ASSERT_EQ(engine->presets().size(), 1);
    EXPECT_EQ(engine->activePresetId(), engine->presets().first().id);
    EXPECT_EQ(qobject_cast<QAbstractButton*>(v->saveAndApplyButton())->text(), QStringLiteral("Save & Apply"));
}

// A failed save is told under the header, with the reason, until dismissed
// or saved again; the screen stays with its work. While the editor waits to
// leave after a save, Gallery shows it is busy and the work area takes no input.
TEST_F(EditorViewTest, AFailedSaveShowsItsReasonUnderTheHeader)
{
    navigation.openNewEditor(WallpaperType::standard);
    const QUrl url = photo(QStringLiteral("dune.png"), {960, 270});
    navigation.setPendingImageURLs({url});
    auto v = view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->model().pictures().isEmpty(); }, 10000));
    EXPECT_TRUE(v->shownSaveFailure().isEmpty());
    // The picture is already decoded, so the editor goes on showing it, but the copy into the
    // library will find no file under the old name. That makes the save fail without any change to
    // the engine.
    const QString moved = url.toLocalFile() + QStringLiteral(".away");
    ASSERT_TRUE(QFile::rename(url.toLocalFile(), moved));

    v->openSaveDialog(false);
    v->saveDialog()->setName(QStringLiteral("Dune"));
    QTest::keyClick(v->saveDialog()->nameField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->shownSaveFailure().isEmpty(); }, 10000));
    // The reason has to name the file, so that the user knows which picture to look for.
    EXPECT_TRUE(v->shownSaveFailure().contains(QStringLiteral("dune.png"))) << v->shownSaveFailure().toStdString();
    EXPECT_TRUE(v->saveButton()->isEnabled());
    EXPECT_TRUE(v->workArea()->isEnabled());
    // A failed save must not cost any work: the picture is still there, and Save and the work area
    // can be used again.
    EXPECT_EQ(v->model().pictures().size(), 1);
    shoot(v.get(), QStringLiteral("editor-save-failed"));
    QTest::mouseClick(v->dismissSaveFailureButton(), Qt::LeftButton);
    EXPECT_TRUE(v->shownSaveFailure().isEmpty());

    // Saved again, and Gallery pressed while the picture is copied.
    ASSERT_TRUE(QFile::rename(moved, url.toLocalFile()));
    {
        // Holds the copy, so the save cannot end inside this block. Waiting here for the save or
        // for the gallery would run into the time limit.
        WorkerLatch copy("library-copy");
        v->openSaveDialog(false);
        QTest::keyClick(v->saveDialog()->nameField()->lineEdit(), Qt::Key_Return);
        // Waits until the copy has begun on the worker; only then is Gallery surely pressed in the
        // middle of a save.
        ASSERT_TRUE(QTest::qWaitFor([&] { return copy.reached() >= 1; }, 10000));
        QTest::mouseClick(v->galleryButton(), Qt::LeftButton);
        EXPECT_TRUE(v->galleryButton()->isBusy());
        EXPECT_FALSE(v->workArea()->isEnabled());
        EXPECT_NE(navigation.route(), AppRoute::gallery());
        shoot(v.get(), QStringLiteral("editor-leaving-after-save"));
    }
    // With the latch gone the copy completes, and the departure asked for earlier follows without
    // a second press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigation.route() == AppRoute::gallery(); }, 10000));
    // Exactly one preset after two attempts: the failed save left none behind.
    EXPECT_EQ(engine->presets().size(), 1);
    EXPECT_TRUE(v->shownSaveFailure().isEmpty());
}
