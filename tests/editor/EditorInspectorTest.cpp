/*
 * Drives the editor's side panel inside a shown EditorView and checks that its controls write to
 * the model or the settings, and that changes there come back into the controls. A typical test
 * builds a view, waits for addImages to finish, acts on a widget and then reads the model or the
 * widget again. Rows are replaced while events run, so the tests call processEvents before they
 * read a changed row list. A few tests call static functions or bare controls and need no view.
 */
#include "EditorFixture.h"

#include "editor/BezelFieldRow.h"
#include "editor/EditorInspector.h"
#include "editor/EditorView.h"
#include "editor/ImageRow.h"
#include "editor/InspectorField.h"
#include "editor/NativeCheckbox.h"
#include "editor/NativeRange.h"
#include "editor/NativeSelect.h"
#include "editor/ScheduleDetailModal.h"
#include "model/ClockTimeText.h"
#include "ui/CoolDarkTextField.h"

#include <QPushButton>
#include "model/AppSettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace lunessa;
using namespace lunessa::test;

namespace {

class EditorInspectorTest : public EditorFixture {
protected:
    // Opens the view without a preset, so it starts with no images. It is shown and given a size
    // because clicks, focus and slider positions depend on a laid-out widget. The caller owns it,
    // and as a local it is destroyed before the fixture's engine and navigation.
    std::unique_ptr<EditorView> view(WallpaperType type)
    {
        auto v = std::make_unique<EditorView>(*engine, navigation, std::nullopt, type, nullptr, clock);
        v->resize(1280, 900);
        v->show();
        return v;
    }

    // Saves a picture when the environment variable names a folder. Without one it still runs the
    // three event turns, so a call also settles the layout for the lines after it.
    static void shoot(QWidget* widget, const QString& name)
    {
        const QString dir = qEnvironmentVariable("LUNESSA_SCREENSHOT_DIR");
        for (int i = 0; i < 3; ++i) // layout requests travel up one level per turn
            QCoreApplication::processEvents();
        if (!dir.isEmpty())
            widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    // Options are pairs of value and title; this keeps the titles, in the order of the list.
    static QStringList titles(const NativeSelect* select)
    {
        QStringList out;
        for (const auto& option : select->options())
            out << option.second;
        return out;
    }
};

} // namespace

TEST_F(EditorInspectorTest, ControlsMapValuesAsSpecified)
{
    // Position 100 of a 200 wide track is one half, so 0.5 + 0.5 * 2.5 = 1.75. Positions off
    // either end give the nearest bound.
    EXPECT_DOUBLE_EQ(NativeRange::valueAt(100, 200, 0.5, 3.0), 1.75);
    EXPECT_DOUBLE_EQ(NativeRange::valueAt(-20, 200, 0.5, 3.0), 0.5);
    EXPECT_DOUBLE_EQ(NativeRange::valueAt(500, 200, 0.5, 3.0), 3.0);
    // The way back from value to track position is clamped too: 0.3 lies under the lower bound and
    // 4 over the upper one.
    EXPECT_DOUBLE_EQ(NativeRange::fraction(0.3, 0.5, 3.0), 0);
    EXPECT_DOUBLE_EQ(NativeRange::fraction(4, 0.5, 3.0), 1);
    EXPECT_DOUBLE_EQ(NativeRange::fraction(1, 1, 1), 1); // equal bounds: full

    NativeSelect select;
    // Value 2 is listed twice, and the title of the first match is shown.
    select.setOptions({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}, {2, QStringLiteral("Again")}});
    select.setSelection(2);
    EXPECT_EQ(select.currentTitle(), QStringLiteral("Two"));
    select.setSelection(9);
    EXPECT_EQ(select.currentTitle(), QString());
    QSignalSpy chosen(&select, &NativeSelect::chosen);
    select.show();
    select.toggleOpen();
    EXPECT_TRUE(select.isOpen());
    // Choosing closes the list and emits the signal even for 9, which is not among the options.
    // The spy was made after both setSelection calls, so its count covers the choice alone.
    select.choose(9);
    EXPECT_FALSE(select.isOpen());
    EXPECT_EQ(chosen.count(), 1);

    ImageRow row;
    EXPECT_EQ(row.shownTitle(), QStringLiteral("Untitled"));
    EXPECT_FALSE(row.hasThumb());

    NativeCheckbox box(QStringLiteral("Mirror horizontally"));
    box.resize(300, 20);
    box.show();
    // The box is 300 wide and its text ends well before x = 280, so this shows that the empty part
    // of the row toggles it as well.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(280, 10)); // right of the label
    EXPECT_TRUE(box.isChecked());
}

TEST_F(EditorInspectorTest, TypeRowsFollowTheType)
{
    auto v = view(WallpaperType::standard);
    EditorInspector* inspector = v->inspector();
    // A static wallpaper without an image still has one row, which serves as the button for
    // choosing the image.
    ASSERT_EQ(inspector->imageRows().size(), 1);
    EXPECT_EQ(inspector->imageRows().first()->subtitle(), QStringLiteral("Choose image…"));
    // The second argument asks for a quiet add. Waiting for the coroutine matters, since the file
    // is read before the row can show its size and name.
    QCoro::waitFor(v->model().addImages({photo(QStringLiteral("dune.png"), {640, 180})}, true));
    ASSERT_EQ(inspector->imageRows().size(), 1);
    EXPECT_EQ(inspector->imageRows().first()->subtitle(), QStringLiteral("640×180"));
    EXPECT_EQ(inspector->imageRows().first()->shownTitle(), QStringLiteral("dune"));
    EXPECT_TRUE(inspector->imageRows().first()->isSelected());
    shoot(v.get(), QStringLiteral("editor-inspector-static"));

    // Goes through the select as a user's choice would. The light/dark type has two places, so the
    // second row is an empty one beside the image kept from before.
    inspector->typeSelect()->choose(int(WallpaperType::appearance));
    EXPECT_EQ(v->model().wallpaperType(), WallpaperType::appearance);
    QCoreApplication::processEvents(); // the replaced rows go
    ASSERT_EQ(inspector->imageRows().size(), 2);
    EXPECT_EQ(inspector->imageRows()[1]->subtitle(), QStringLiteral("Choose image…"));
    EXPECT_FALSE(inspector->imageRows()[1]->isSelected());

    // Zoom row and mirror act on the selected image like the zoom bar.
    v->model().setSelectedScale(0.3);
    // The slider's track starts at 0.5, but the text shows the model's own scale, so 0.3 reads 30%
    // and not 50%.
    EXPECT_EQ(inspector->zoomPercent()->text(), QStringLiteral("30%"));
    QTest::mouseClick(inspector->mirrorCheckbox(), Qt::LeftButton);
    EXPECT_TRUE(v->model().selectedIsFlipped());
}

TEST_F(EditorInspectorTest, ScheduleRowsAndRotation)
{
    auto v = view(WallpaperType::dynamic);
    EditorInspector* inspector = v->inspector();
    // Unlike the other types, a schedule without images shows no placeholder row and no count of
    // time slots.
    EXPECT_TRUE(inspector->imageRows().isEmpty());
    EXPECT_FALSE(inspector->scheduleHint());
    EXPECT_EQ(inspector->rotationHint()->text(), QStringLiteral("Each image starts at the time you give it."));
    // The extra entry is "no rotation", with the value 0. The longest interval for two images is
    // 1440 / 2 = 720 minutes.
    EXPECT_EQ(titles(inspector->rotationSelect()).size(), 1 + 9); // intervals for two images, up to 720

    QCoro::waitFor(v->model().addImages({photo(QStringLiteral("a.png"), {800, 200}), photo(QStringLiteral("b.png"), {800, 200}),
                                         photo(QStringLiteral("c.png"), {800, 200})},
                                        true));
    QCoreApplication::processEvents();
    ASSERT_EQ(inspector->imageRows().size(), 3);
    EXPECT_EQ(inspector->scheduleHint()->text(), QStringLiteral("3 time slots"));
    // Listed in time order: 07:00, 09:00, 12:00.
    EXPECT_EQ(inspector->imageRows()[0]->shownTitle(), QStringLiteral("a"));
    EXPECT_EQ(inspector->imageRows()[2]->shownTitle(), QStringLiteral("c"));
    // The image added last becomes the selected one.
    EXPECT_TRUE(inspector->imageRows()[2]->isSelected());

    // A click on a row does two things: it selects the image in the model and asks for its
    // schedule entry, with the index as the signal's argument.
    QSignalSpy opened(inspector, &EditorInspector::scheduleEntryRequested);
    QTest::mouseClick(inspector->imageRows()[0], Qt::LeftButton);
    EXPECT_EQ(v->model().selectedVariantIndex(), 0);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toInt(), 0);
    QCoreApplication::processEvents();

    // Three images at 60 minutes start at 00:00, 01:00 and 02:00, which gives the third one hour
    // 2.
    inspector->rotationSelect()->choose(60);
    EXPECT_EQ(v->model().rotationMinutes(), 60);
    EXPECT_EQ(v->model().variants()[2].hour, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(inspector->rotationHint()->text(),
              QStringLiteral("Each image shows for 1 hour, in the order below. The turns start again at midnight."));
    shoot(v.get(), QStringLiteral("editor-inspector-dynamic"));

    // The value 0 clears the rotation, so rotationMinutes() then tests as false.
    inspector->rotationSelect()->choose(0);
    EXPECT_FALSE(v->model().rotationMinutes());

    // "Remove" from a row's menu takes the image out and re-times the rest.
    v->model().setRotationMinutes(60);
    QCoreApplication::processEvents();
    // Taken from the list after the events have run, because an earlier row pointer may belong to
    // a row that was replaced.
    ImageRow* first = inspector->imageRows()[0];
    ASSERT_TRUE(first->isDeletable());
    Q_EMIT first->removeRequested();
    EXPECT_EQ(v->model().variants().size(), 2);
}

TEST_F(EditorInspectorTest, BezelsAreRoundedSharedAndCopied)
{
    auto v = view(WallpaperType::standard);
    EditorInspector* inspector = v->inspector();
    EXPECT_TRUE(inspector->bezelRow()->isVisibleTo(v.get()));

    // The flag picks the horizontal gap (true) or the vertical one (false). Half points round up,
    // so 7.5 is stored as 8, and for both displays.
    inspector->setAllDisplaysBezel(true, 7.5);
    EXPECT_EQ(settings->bezel(1).horizontal, 8);
    EXPECT_EQ(settings->bezel(2).horizontal, 8);
    // The engine rebuilt the spread canvas with the new gaps.
    EXPECT_GT(engine->previewBounds()->width(), 3840);

    struct Case {
        double written, stored;
    };
    // The stored gap is a whole number from 0 to 500: 800 is cut to 500, 2.5 rounds to 3 and -3
    // becomes 0.
    for (const Case& c : {Case{800, 500}, Case{2.5, 3}, Case{-3, 0}}) {
        inspector->setDisplayBezel(2, false, c.written);
        EXPECT_EQ(settings->bezel(2).vertical, c.stored) << c.written;
    }
    // Writes to display 2 leave the shared value in step with display 1.
    EXPECT_EQ(settings->bezel(1).vertical, inspector->allDisplaysBezel(false));

    inspector->setBezelPerDisplay(true);
    // Two shared rows, plus a horizontal and a vertical one for both displays.
    EXPECT_EQ(inspector->bezelFieldRows().size(), 2 + 4);
    inspector->setDisplayBezel(2, false, 60);
    QCoro::waitFor(v->model().addImages({photo(QStringLiteral("wide.png"), {4000, 1300})}, true));
    shoot(v.get(), QStringLiteral("editor-inspector-bezels"));
    // Going back to shared gaps makes the displays equal again, although display 2 had just been
    // given 60 of its own.
    inspector->setBezelPerDisplay(false);
    EXPECT_EQ(settings->bezel(2), settings->bezel(1));

    // With one screen left there is no gap to set, so the row hides.
    screens->setScreens({screenInfo(1, {0, 0, 1920, 1080}, QStringLiteral("Left"))});
    engine->refreshScreens();
    EXPECT_FALSE(inspector->bezelRow()->isVisibleTo(v.get()));
}

// A click on a slider sets its value and gives it the keys: each arrow is
// one step, Home and End reach the ends, and nothing goes past them.
TEST_F(EditorInspectorTest, SlidersTakeTheArrowKeysOnceClicked)
{
    auto v = view(WallpaperType::standard);
    QCoro::waitFor(v->model().addImages({photo(QStringLiteral("wide.png"), {4000, 1300})}, true));
    EditorInspector* inspector = v->inspector();
    QCoreApplication::processEvents();
    // Keys go to the view's focus widget, which Qt keeps even when the window is not active. A
    // failed ASSERT leaves just this lambda, and the test goes on after the call.
    const auto clickAndPress = [&](NativeRange* slider, int x, const QList<Qt::Key>& keys) {
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
        ASSERT_EQ(v->focusWidget(), slider);
        for (const Qt::Key key : keys)
            QTest::keyClick(v->focusWidget(), key);
    };

    NativeRange* zoom = inspector->zoomSlider();
    // Read after the events above, when the layout has given the slider its final width.
    const int middle = zoom->width() / 2;  // the track's middle: (0.5 + 3.0) / 2
    clickAndPress(zoom, middle, {Qt::Key_Right});
    EXPECT_NEAR(v->model().selectedScale(), 1.80, 0.01);
    // The click puts the value back to about 1.75, so the two steps of 0.05 count from there: 1.75
    // - 0.10 = 1.65. The tolerance covers a middle that falls between pixels.
    clickAndPress(zoom, middle, {Qt::Key_Left, Qt::Key_Down});
    EXPECT_NEAR(v->model().selectedScale(), 1.65, 0.01);
    shoot(v.get(), QStringLiteral("editor-inspector-zoom-focused"));
    QSignalSpy edits(zoom, &NativeRange::valueEdited);
    // The click counts as an edit because it moves the value from 1.65 back to 1.75.
    clickAndPress(zoom, middle, {Qt::Key_End, Qt::Key_Right, Qt::Key_Up});
    EXPECT_NEAR(v->model().selectedScale(), 3.0, 1e-9);
    EXPECT_EQ(edits.size(), 2);  // the click and End; nothing beyond the end

    // The bezel slider steps in whole points.
    NativeRange* bezel = inspector->bezelFieldRows().value(0)->slider();
    // value(0) gives a null pointer for an empty list, so a missing row fails here and not in a
    // crash.
    ASSERT_NE(bezel, nullptr);
    // The click at x = 0 sets 0 and Left cannot go below it, so the three steps up end at 3.
    clickAndPress(bezel, 0, {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Up});
    EXPECT_EQ(inspector->allDisplaysBezel(true), 3);
    clickAndPress(bezel, 0, {Qt::Key_End});
    // The slider ends at 150, while a written value may go up to 500.
    EXPECT_EQ(inspector->allDisplaysBezel(true), 150);
}

TEST_F(EditorInspectorTest, ScheduleEntryTextsAndTimes)
{
    // Minutes wrap around the day of 1440: 1500 - 1440 = 60, and -30 + 1440 = 1410, which is
    // 23:30.
    EXPECT_EQ(ScheduleDetailModal::wrappedMinutes(1500), 60);
    EXPECT_EQ(ScheduleDetailModal::wrappedMinutes(-30), 1410);
    // Positions count from 0. Words reach up to sixteen, the most images a schedule takes; beyond
    // that the label uses digits.
    EXPECT_EQ(ScheduleDetailModal::positionLabel(0, 1), QStringLiteral("Only image"));
    EXPECT_EQ(ScheduleDetailModal::positionLabel(2, 4), QStringLiteral("Third of four"));
    EXPECT_EQ(ScheduleDetailModal::positionLabel(15, 16), QStringLiteral("Sixteenth of sixteen"));
    EXPECT_EQ(ScheduleDetailModal::positionLabel(16, 17), QStringLiteral("17 of 17"));
    // A fixed locale keeps the clock format independent of the machine that runs the test.
    const QLocale c(QLocale::English, QLocale::UnitedKingdom);
    // The arguments are this image's start and the next one's, in minutes. Being the only image
    // overrides both times.
    EXPECT_EQ(ScheduleDetailModal::showsLabel(420, 600, true, c), QStringLiteral("Shows all day as the only image."));
    EXPECT_EQ(ScheduleDetailModal::showsLabel(720, 720, false, c), QStringLiteral("Never shows: the next starts then."));
    EXPECT_EQ(ScheduleDetailModal::showsLabel(420, 1140, false, c),
              QStringLiteral("Shows until %1.").arg(formatClockTime(19, 0, c)));
    // The next start, 07:00, is earlier than 19:00, so it belongs to the following day.
    EXPECT_EQ(ScheduleDetailModal::showsLabel(1140, 420, false, c),
              QStringLiteral("Shows until %1 tomorrow.").arg(formatClockTime(7, 0, c)));
}

TEST_F(EditorInspectorTest, ScheduleEntryEditsTheWorkingCopy)
{
    auto v = view(WallpaperType::dynamic);
    QCoro::waitFor(v->model().addImages({photo(QStringLiteral("morning.png"), {800, 200}),
                                         photo(QStringLiteral("noon.png"), {800, 200})},
                                        true));
    QCoreApplication::processEvents();
    QTest::mouseClick(v->inspector()->imageRows()[0], Qt::LeftButton);
    ScheduleDetailModal* modal = v->scheduleModal();
    ASSERT_TRUE(modal);
    EXPECT_EQ(v->editingScheduleIndex(), 0);
    EXPECT_EQ(modal->shownPosition(), QStringLiteral("First of two"));
    EXPECT_EQ(modal->shownName(), QStringLiteral("morning"));
    // The thumbnail arrives some time after the modal opens, so the test waits for it, up to five
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->hasThumbnail(); }, 5000));

    modal->nameField()->setText(QStringLiteral("Sunrise"));
    EXPECT_EQ(v->model().variants()[0].name, QStringLiteral("Sunrise"));
    // The entry keeps index 0 in the model's list; its place in time order is what changes, from
    // first to second.
    modal->setStartMinutes(-30); // 23:30: now the last of the day
    EXPECT_EQ(v->model().variants()[0].hour, 23);
    EXPECT_EQ(v->model().variants()[0].minute, 30);
    EXPECT_EQ(modal->shownPosition(), QStringLiteral("Second of two"));
    shoot(v.get(), QStringLiteral("editor-schedule-entry"));

    // Done closes it and re-times a rotating schedule.
    v->model().setRotationMinutes(60);
    // Turns are dealt in time order. The noon image is now the earlier one and gets 00:00, and the
    // entry moved to 23:30 gets 01:00.
    QTest::keyClick(modal, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(v->scheduleModal());
    EXPECT_FALSE(v->editingScheduleIndex());
    EXPECT_EQ(v->model().variants()[0].hour, 1);
    EXPECT_EQ(v->model().variants()[1].hour, 0);

    // Remove asks first; only a confirmation removes.
    v->openScheduleEntry(1);
    ASSERT_TRUE(v->scheduleModal());
    bool answer = false;
    // Replaces the question to the user with a function that reads answer by reference, so
    // changing the variable later changes the reply.
    v->scheduleModal()->askToRemove = [&] { return answer; };
    // Finds a button by type alone, so the test relies on Remove being the first QPushButton found
    // in the modal.
    auto* remove = v->scheduleModal()->findChild<QPushButton*>();
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(v->model().variants().size(), 2);
    answer = true;
    QTest::mouseClick(remove, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->model().variants().size(), 1);
    EXPECT_FALSE(v->scheduleModal());
    EXPECT_EQ(v->model().variants()[0].name, QStringLiteral("Sunrise"));
}

TEST_F(EditorInspectorTest, TypingAnEntrysNameTouchesItsOwnRowOnly)
{
    auto v = view(WallpaperType::dynamic);
    QList<QUrl> files;
    for (int i = 0; i < 4; ++i)
        files.append(photo(QStringLiteral("p%1.png").arg(i), {800, 200}));
    QCoro::waitFor(v->model().addImages(files, true));
    QCoreApplication::processEvents();
    // Keeps the row pointers themselves, to tell later whether the rows were reused or built anew.
    const QList<ImageRow*> before = v->inspector()->imageRows();
    ASSERT_EQ(before.size(), 4);
    QStringList titles;
    for (ImageRow* row : before)
        titles << row->shownTitle();

    // The first entry in time order is renamed one keystroke at a time.
    v->openScheduleEntry(0);
    ASSERT_TRUE(v->scheduleModal());
    // Sends four separate key presses, so the model and the inspector are updated at every letter
    // and not once for the whole name.
    QTest::keyClicks(v->scheduleModal()->nameField()->lineEdit(), QStringLiteral("Dawn"));
    QCoreApplication::processEvents();
    EXPECT_EQ(v->model().variants()[0].name, QStringLiteral("Dawn"));

    // The same rows, not new ones: only the renamed one shows a new title.
    const QList<ImageRow*> after = v->inspector()->imageRows();
    // Compares addresses. The titles below are read through these pointers, so the test stops here
    // if the lists differ.
    ASSERT_EQ(after, before);
    titles[0] = QStringLiteral("Dawn");
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i]->shownTitle(), titles[i]) << i;
}
