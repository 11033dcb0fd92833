/*
 * Tests the gallery's widgets in two layers. The first tests drive a card or a banner alone,
 * setting its state and reading back its signals, its looks or the pixels it draws. The
 * GalleryViewTest fixture then puts a whole GalleryView over a fake engine, and its tests change
 * the engine or the model and check that banners, cards, sidebar and sheets follow, or click and
 * type and check what reached the engine. There the presets are normally set before makeView. Runs
 * of previews are often ended by hand, and events are run wherever a result arrives through the
 * event loop.
 */
#include "FakeGalleryEngine.h"

#include "gallery/AdaptiveGrid.h"
#include "gallery/CardPixmaps.h"
#include "gallery/ElidedText.h"
#include "gallery/FilterRow.h"
#include "gallery/GalleryBanner.h"
#include "gallery/GalleryCardView.h"
#include "gallery/GalleryContent.h"
#include "gallery/GalleryHeader.h"
#include "gallery/GallerySidebar.h"
#include "gallery/GalleryView.h"
#include "ui/ActionMenu.h"
#include "ui/ConfirmationSheet.h"
#include "ui/FilePanels.h"
#include "ui/NameSheet.h"
#include "gallery/LegacyImportBanner.h"
#include "gallery/PaintedButton.h"
#include "gallery/SkeletonBlock.h"
#include "gallery/ThumbnailPassGate.h"
#include "model/AppNavigation.h"
#include "ui/BusyIndicator.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/SystemSymbol.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThreadPool>
#include <QToolButton>
#include <QApplication>
#include <QTest>

using namespace lunessa;
using namespace lunessa::test;

namespace {

// A small plain picture packed the way the cards receive their previews, so no file or reader is
// needed.
GalleryThumbnail picture()
{
    QImage image(96, 60, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return {CompactPreview::pack(image), 1};
}

// Sends one key press straight to the widget and tells whether it was taken. The event starts out
// as not accepted, so true means that a handler accepted it.
bool sendKey(QWidget* widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    event.setAccepted(false);
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

} // namespace

TEST(GalleryCardViewTest, ChoosesPictureSkeletonOrPlaceholder)
{
    struct Case {
        bool thumbnail, pending;
        GalleryCardView::PreviewContent expected;
    };
    // All four combinations. A picture wins even while one is still pending; without a picture,
    // the pending flag decides between the skeleton and the placeholder.
    for (const Case& c : {Case{true, true, GalleryCardView::PreviewContent::thumbnail},
                          Case{true, false, GalleryCardView::PreviewContent::thumbnail},
                          Case{false, true, GalleryCardView::PreviewContent::skeleton},
                          Case{false, false, GalleryCardView::PreviewContent::placeholder}}) {
        // A fresh state has no thumbnail, which is the "no picture" half of the cases.
        GalleryCardView::State state;
        if (c.thumbnail)
            state.thumbnail = picture();
        state.isThumbnailPending = c.pending;
        GalleryCardView card(makePreset("A"), state);
        EXPECT_EQ(card.previewContent(), c.expected) << c.thumbnail << c.pending;
    }
}

// The active card shows its Applied badge (its green dot) whatever its preview
// shows, also while the shimmer waits for the picture.
TEST(GalleryCardViewTest, AppliedBadgeShowsOverEveryPreview)
{
    // Counts the green pixels in the top left 40 by 40 of a grab, where the badge has its dot. A
    // pixel of red 60, green 200, blue 90 counts; a white one doesn't, as its red is too high.
    const auto greenPixels = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.green() > 150 && c.red() < 120 && c.blue() < 140;
            }
        return count;
    };
    // Without a picture, pending gives the skeleton and not pending gives the placeholder, so the
    // badge is tested over both.
    for (const bool pending : {true, false}) {
        GalleryCardView::State state;
        state.isActive = true;
        state.isThumbnailPending = pending;
        GalleryCardView card(makePreset("A"), state);
        card.resize(240, card.heightForWidth(240));
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        EXPECT_GT(greenPixels(card.grab().toImage()), 4) << "pending " << pending;
        // Dropping to zero shows that the green came from the badge and not from what the preview
        // draws. It is polled, since the badge need not be gone in the very next frame.
        state.isActive = false;
        card.setState(state);
        ASSERT_TRUE(QTest::qWaitFor([&] { return greenPixels(card.grab().toImage()) == 0; }, 2000));
    }
    // A card first shown without it gets it once it is applied.
    GalleryCardView card(makePreset("B"));
    card.resize(240, card.heightForWidth(240));
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // The count before the change, so that the green found afterwards can only come from becoming
    // active.
    EXPECT_EQ(greenPixels(card.grab().toImage()), 0);
    GalleryCardView::State active;
    active.isActive = true;
    card.setState(active);
    EXPECT_TRUE(QTest::qWaitFor([&] { return greenPixels(card.grab().toImage()) > 4; }, 2000));
}

TEST(GalleryCardViewTest, ReturnAppliesUnlessBlockedAndIsAlwaysConsumedSpaceTaps)
{
    GalleryCardView card(makePreset("A"));
    QSignalSpy applies(&card, &GalleryCardView::applyRequested);
    QSignalSpy taps(&card, &GalleryCardView::tapped);
    // Return is consumed in all three states tested here, but only this first press asks for an
    // apply.
    EXPECT_TRUE(sendKey(&card, Qt::Key_Return));
    EXPECT_EQ(applies.size(), 1);

    GalleryCardView::State applying;
    applying.isApplying = true;
    card.setState(applying);
    EXPECT_TRUE(sendKey(&card, Qt::Key_Return));
    GalleryCardView::State disabled;
    disabled.applyDisabled = true;
    card.setState(disabled);
    // The keypad's Enter follows the same rule as Return.
    EXPECT_TRUE(sendKey(&card, Qt::Key_Enter));
    // Still the one from the start: the presses made while applying and while disabled were taken
    // without effect.
    EXPECT_EQ(applies.size(), 1);
    EXPECT_FALSE(card.applyButton()->isEnabled());

    // The card is still in its disabled state here, so blocking the apply doesn't block the tap.
    EXPECT_TRUE(sendKey(&card, Qt::Key_Space));
    EXPECT_EQ(taps.size(), 1);

    // The menu's Apply stays enabled while an apply runs.
    QMenu* menu = card.makeActionMenu(&card, true);
    // Collects the texts with a dash for each separator, so one comparison covers the items, their
    // order and the grouping.
    QStringList items;
    for (QAction* action : menu->actions()) {
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        EXPECT_TRUE(action->isEnabled());
    }
    EXPECT_EQ(items, (QStringList{"Apply", "Edit", "Rename…", "Duplicate", "Export…", "Show in File Manager", "-",
                                  "Delete"}));
    // Delete is drawn as a destructive item, as the editor's Remove is; nothing else is.
    ASSERT_TRUE(qobject_cast<ActionMenu*>(menu));
    for (QAction* action : menu->actions())
        EXPECT_EQ(ActionMenu::isDestructive(action), action->text() == "Delete") << action->text().toStdString();
    // Triggers Apply while the card's own apply is disabled, and the request still goes out. The
    // card doesn't hold it back; GalleryModel::apply is what leaves a running apply alone.
    menu->actions().first()->trigger();
    EXPECT_EQ(applies.size(), 2);
}

TEST(GalleryCardViewTest, LooksByState)
{
    using P = GalleryCardView;
    // The arguments are active, selected and focused, in that order. Active wins over selected,
    // and selected wins over focused, so each case below also shows which look gives way.
    const auto active = P::lookFor(true, true, false);
    EXPECT_EQ(active.shadowRadius, 18);
    EXPECT_EQ(active.shadowY, 6);
    EXPECT_EQ(active.borderWidth, 2);
    const auto selected = P::lookFor(false, true, true);
    EXPECT_EQ(selected.shadowRadius, 14);
    // 255 * 0.22 is 56.1, so the expected alpha is 56.
    EXPECT_EQ(selected.shadow.alpha(), qRound(255 * 0.22));
    const auto focused = P::lookFor(false, false, true);
    EXPECT_EQ(focused.border, CoolDarkPalette::accent);
    EXPECT_EQ(focused.borderWidth, 2);
    // Focus alone is shown by the border; its shadow is fully transparent.
    EXPECT_EQ(focused.shadow.alpha(), 0);
    const auto plain = P::lookFor(false, false, false);
    EXPECT_EQ(plain.border, CoolDarkPalette::border);
    EXPECT_EQ(plain.borderWidth, 1);

    GalleryCardView card(makePreset("A"));
    // Neither selected nor under the pointer, so the bar stays away. Selecting the card is enough
    // to bring it out.
    EXPECT_FALSE(card.showsActions());
    GalleryCardView::State state;
    state.isSelected = true;
    card.setState(state);
    EXPECT_TRUE(card.showsActions());
}

// A grid makes cards by the dozen as it scrolls: a card makes its bar of
// actions when it first shows it, and the items of its "More actions" menu
// when that menu opens.
TEST(GalleryCardViewTest, MakesItsActionsWhenFirstShown)
{
    GalleryCardView card(makePreset("A"));
    card.resize(300, 220);
    card.show();
    // Showing the card is not enough to make its bar: there is no button and no menu among its
    // children yet.
    EXPECT_TRUE(card.findChildren<QToolButton*>().isEmpty());
    EXPECT_TRUE(card.findChildren<QMenu*>().isEmpty());

    // Selecting stands in for hovering, as it shows the bar without needing a pointer.
    GalleryCardView::State selected;
    selected.isSelected = true;
    card.setState(selected);
    auto* more = card.findChild<QToolButton*>();
    ASSERT_TRUE(more);
    ASSERT_TRUE(more->menu());
    // The menu object comes with the button, but it has no items until it is about to open.
    EXPECT_TRUE(more->menu()->isEmpty());
    QStringList items;
    // showMenu doesn't return while the menu is open, so the items are read from a timer that
    // fires inside that call. Closing the menu there is what lets the test continue.
    QTimer::singleShot(0, [&] {
        for (QAction* action : more->menu()->actions())
            items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        more->menu()->close();
    });
    more->showMenu();
    // Unlike the menu made with makeActionMenu(&card, true) above, this one has no Apply and no
    // Edit.
    EXPECT_EQ(items, (QStringList{"Rename…", "Duplicate", "Export…", "Show in File Manager", "-", "Delete"}));
    QSignalSpy renames(&card, &GalleryCardView::renameRequested);
    // The items outlive the closing of the menu and are still connected to the card's signals.
    more->menu()->actions().first()->trigger();
    EXPECT_EQ(renames.size(), 1);
}

// A one-line banner's text is centred on the same line as its icon and its
// buttons, not drawn at the top of the row.
TEST(GalleryBannerTest, TextIsCentredWithTheIconAndButtons)
{
    GalleryBanner banner(symbolImage(SystemSymbol::exclamationmarkTriangleFill), CoolDarkPalette::danger, {14, 14},
                         CoolDarkPalette::panel, QStringLiteral("Dismiss"));
    PaintedButton* action = banner.addActionButton(QStringLiteral("Try again"));
    banner.setText(QStringLiteral("Some previews could not be read"));
    banner.resize(700, banner.sizeHint().height());
    banner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&banner));
    auto* text = banner.findChild<ElidedText*>();
    ASSERT_TRUE(text);
    const QImage image = banner.grab().toImage();
    // Starts with the bounds crossed over. If no light pixel is found they stay that way, and the
    // assertion below fails rather than comparing a made-up centre.
    int top = image.height(), bottom = -1;
    // Looks only at the left half of the text's column, over the full height of the banner, and
    // takes light pixels for ink on the dark panel.
    for (int y = 0; y < image.height(); ++y)
        for (int x = text->x(); x < text->x() + text->width() / 2; ++x)
            if (image.pixelColor(x, y).lightness() > 150) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, top);
    // The middle between the first and the last row with ink: rows 14 and 25 give 19.5. Two pixels
    // of leeway are left, since the letters' shapes decide where the ink ends.
    const qreal inkCentre = (top + bottom) / 2.0;
    const qreal buttonCentre = action->geometry().center().y();
    EXPECT_NEAR(inkCentre, buttonCentre, 2.0);
}

TEST(LegacyImportBannerTest, StacksWhenNarrowAndLocksWhileImporting)
{
    LegacyImportBanner banner;
    // The narrowest width that keeps everything in one row. One pixel less makes the banner stack,
    // so the two resizes test both sides of that limit.
    const int wide = banner.wideLayoutWidth();
    banner.resize(wide, banner.heightForWidth(wide));
    banner.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(banner.isWide());
    const int wideHeight = banner.heightForWidth(wide);
    // The height is asked for again at the new width because stacking makes the banner taller.
    banner.resize(wide - 1, banner.heightForWidth(wide - 1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(banner.isWide());
    EXPECT_GT(banner.heightForWidth(wide - 1), wideHeight);
    // The buttons sit under the message, at its trailing edge.
    const QRect import = banner.importButton()->geometry().translated(banner.importButton()->parentWidget()->pos());
    // QRect::right() is x + width - 1, hence the extra 1. In a banner 500 wide the button should
    // end at 483, which leaves a margin of 16, give or take 2.
    EXPECT_NEAR(import.right(), banner.width() - 1 - 16, 2);

    QSignalSpy imports(&banner, &LegacyImportBanner::importClicked);
    // While importing, the progress indicator takes the place of the Import button and the other
    // two buttons are disabled, so no second choice can be made during an import.
    banner.setImporting(true);
    EXPECT_FALSE(banner.suppressButton()->isEnabled());
    EXPECT_FALSE(banner.dismissButton()->isEnabled());
    EXPECT_TRUE(banner.importButton()->isHidden());
    EXPECT_TRUE(banner.progressIndicator()->isVisible());
    banner.setImporting(false);
    EXPECT_TRUE(banner.dismissButton()->isEnabled());
    EXPECT_TRUE(banner.importButton()->isVisible());
    // Clicked only after the import has ended, which shows that the button works again and not
    // just that it can be seen.
    banner.importButton()->click();
    EXPECT_EQ(imports.size(), 1);
}

// A whole gallery over a fake engine. The view is made by the test rather than in SetUp, so a test
// can fill the engine first and see the view built from that list.
class GalleryViewTest : public ::testing::Test {
protected:
    FakeGalleryEngine engine;
    AppNavigation navigation;
    ThumbnailPassGate gate;
    QThreadPool pool;
    ManualClock clock;
    std::unique_ptr<GalleryView> view;

    // The reader yields no image, so a run started by the view comes to its end without a preview
    // and without touching the disk. Pool and clock are passed as pointers and have to outlive the
    // view.
    void makeView()
    {
        GalleryModel::Settings settings;
        settings.run.reader = [](const QString&, int, bool) { return std::optional<QImage>(); };
        settings.run.pool = &pool;
        settings.run.clock = &clock;
        view = std::make_unique<GalleryView>(engine, navigation, gate, settings);
        view->resize(1000, 700);
    }
    void TearDown() override
    {
        // The view goes before the wait, so that results which arrive late find no view to update.
        view.reset();
        pool.waitForDone();
        QCoreApplication::processEvents();
    }
};

TEST_F(GalleryViewTest, BannersFollowTheEngineAndTheRun)
{
    engine.m_presets = {makePreset("A")};
    makeView();
    view->show();
    EXPECT_TRUE(view->errorBanner()->isHidden());
    engine.setLastError(QStringLiteral("Your presets couldn't be saved."));
    EXPECT_TRUE(view->errorBanner()->isVisible());
    EXPECT_EQ(view->errorBanner()->text(), "Your presets couldn't be saved.");
    view->errorBanner()->closeButton()->click();
    // The close button doesn't just hide the banner: it clears the engine's error, and the banner
    // follows from that.
    EXPECT_FALSE(engine.m_lastError);
    EXPECT_TRUE(view->errorBanner()->isHidden());

    // A failed run while a read still holds the gate: Try again waits.
    ASSERT_TRUE(gate.tryEnter());
    GalleryModel& model = view->model();
    // Ends the current run as failed, with the gate still entered from the line above, just as if
    // one read had not come back.
    model.finishThumbnailRun(model.loadRun(), 0, 1, 0, true);
    ASSERT_TRUE(view->failureBanner()->isVisible());
    PaintedButton* retry = view->failureBanner()->actionButton();
    // While the gate is held, the button is disabled and dimmed, and both its tooltip and the
    // banner's text give the reason.
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_DOUBLE_EQ(retry->shownOpacity(), 0.45);
    EXPECT_EQ(retry->toolTip(), "Waiting for the last attempt to stop");
    EXPECT_EQ(view->failureBanner()->text(),
              "Previews stopped loading. One image is still being read, so trying again has to wait.");
    // Leaving the gate has to update the button and the text by itself; nothing else tells the
    // view that the read is over.
    gate.leave();
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_EQ(retry->toolTip(), "Load the previews again");
    EXPECT_EQ(view->failureBanner()->text(), "Previews stopped loading. Your wallpapers are all still here.");
    view->failureBanner()->closeButton()->click();
    EXPECT_TRUE(view->failureBanner()->isHidden());

    engine.setNeedsLegacyImport(true);
    EXPECT_TRUE(view->legacyBanner()->isVisible());
    // The dismissal goes through the engine, which the banner then follows, as the error banner
    // does.
    view->legacyBanner()->dismissButton()->click();
    EXPECT_TRUE(view->legacyBanner()->isHidden());
}

TEST_F(GalleryViewTest, ContentHeaderAndSidebarFollowTheLists)
{
    // Two plain presets and one dynamic one; the counts expected below come from these.
    engine.m_presets = {makePreset("Sunset"), makePreset("Beach"), makePreset("Day", "d.jpg", true)};
    makeView();
    GalleryContent* content = view->content();
    // Behind the loading grid the cards wait for the window's first frame.
    EXPECT_TRUE(content->cards().isEmpty());
    view->show();
    // Behind the loading grid no card is made.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().loadRun() != QUuid() && content->isVisible(); }, 2000));
    EXPECT_EQ(content->shownState(), GalleryModel::ContentState::loading);
    EXPECT_TRUE(content->cards().isEmpty());
    // Eight blocks although the engine has three presets: the loading grid doesn't follow the
    // length of the list.
    EXPECT_EQ(content->skeletonGrid()->items().size(), 8);
    // Ends the run by hand, which swaps the loading grid for the real one and makes the cards.
    view->model().finishThumbnailRun(view->model().loadRun(), 0, 0, 3, false);
    EXPECT_EQ(content->shownState(), GalleryModel::ContentState::grid);
    EXPECT_EQ(content->cards().size(), 3);
    EXPECT_EQ(view->header()->countText(), "3 items");

    view->model().setSearchQuery("sun");
    // The header counts what the search leaves, with the singular for one. The sidebar's counts
    // below ignore the search.
    EXPECT_EQ(view->header()->countText(), "1 item");
    // "Day" is the only dynamic preset and doesn't match "sun", so filter and search together
    // leave nothing.
    view->model().setFilterIndex(2);
    EXPECT_EQ(content->shownState(), GalleryModel::ContentState::noMatch);
    EXPECT_EQ(content->noMatchMessageLabel()->text(), "No wallpapers match \"sun\" in Dynamic.");
    EXPECT_EQ(view->header()->titleLabel()->text(), "Dynamic");
    // All 3, plain 2, dynamic 1, light/dark 0, although the search and the filter leave no card in
    // the grid.
    std::vector<int> counts;
    for (FilterRow* row : view->sidebar()->rows())
        counts.push_back(row->count());
    EXPECT_EQ(counts, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_TRUE(view->sidebar()->rows()[2]->isSelected());

    content->clearFiltersButton()->click();
    EXPECT_EQ(content->shownState(), GalleryModel::ContentState::grid);
    // A card in view keeps its widget across a change of the list; a rename
    // changes the one card.
    GalleryCardView* beach = content->cardFor(engine.m_presets[1].id);
    ASSERT_TRUE(beach);
    // Changes a copy and hands it over through the setter, so the view is told about it. The ids
    // stay the same, and they are what ties a card to its preset.
    QList<SavedPreset> renamed = engine.m_presets;
    renamed[0].name = "Dawn";
    engine.setPresets(renamed);
    // Compares pointers: it has to be the very same widget, not a new one for the same preset.
    EXPECT_EQ(content->cardFor(engine.m_presets[1].id), beach);
    EXPECT_EQ(content->cardFor(engine.m_presets[0].id)->preset().name, "Dawn");

    // A tap on the grid's background clears the selection.
    view->model().tap(engine.m_presets[0]);
    // Emits the grid's signal directly in place of a click, so only its connection to the model is
    // tested here.
    Q_EMIT content->grid()->backgroundClicked();
    EXPECT_FALSE(view->model().selectedPresetId());

    // The search and the filter were cleared above, so this is the empty gallery and not a list
    // without a match.
    engine.setPresets({});
    EXPECT_EQ(content->shownState(), GalleryModel::ContentState::empty);
    content->emptyNewWallpaperButton()->click();
    EXPECT_TRUE(navigation.showCreationModal());
    EXPECT_FALSE(view->header()->exportAllAction()->isEnabled());
    EXPECT_EQ(view->header()->countText(), "0 items");
}

TEST_F(GalleryViewTest, DeleteAndRenameDialogsFollowThePendingPresets)
{
    engine.m_presets = {makePreset("Sunset"), makePreset("Beach")};
    makeView();
    view->show();
    // The sheet is opened through the model. The view shows it because a preset is pending, and it
    // goes once that is over.
    view->model().requestDelete(engine.m_presets[0]);
    ASSERT_TRUE(view->deleteDialog());
    ASSERT_TRUE(view->deleteDialog()->isVisible());
    EXPECT_EQ(view->deleteDialog()->title(), "Delete 'Sunset'?");
    // Drawn inside the gallery's window, over all of it.
    EXPECT_FALSE(view->deleteDialog()->isWindow());
    EXPECT_EQ(view->deleteDialog()->geometry(), view->rect());
    EXPECT_TRUE(view->deleteDialog()->isDestructive());
    view->deleteDialog()->actionButton()->click();
    // Runs the events before asking whether the sheet is gone, as closing it may finish in the
    // event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.deleted.size(), 1);
    EXPECT_FALSE(view->model().presetPendingDelete());
    EXPECT_FALSE(view->deleteDialog());

    // "Sunset" has just been deleted, so index 0 is now "Beach".
    view->model().beginRename(engine.m_presets[0]);
    ASSERT_TRUE(view->renameDialog());
    ASSERT_TRUE(view->renameDialog()->isVisible());
    EXPECT_FALSE(view->renameDialog()->isWindow());
    auto* field = view->renameDialog()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "Beach");
    // The field hands its text on as typed and the spaces are trimmed on commit, which leaves
    // "Shore".
    field->setText("  Shore ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(engine.m_presets[0].name, "Shore");
    EXPECT_FALSE(view->model().presetPendingRename());
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->renameDialog());

    // Escape leaves the name as it was.
    view->model().beginRename(engine.m_presets[0]);
    ASSERT_TRUE(view->renameDialog());
    // Changes the text before Escape; with the old name still in the field, a wrong commit would
    // go unnoticed.
    view->renameDialog()->findChild<QLineEdit*>()->setText("Coast");
    QTest::keyClick(view->renameDialog()->findChild<QLineEdit*>(), Qt::Key_Escape);
    EXPECT_EQ(engine.m_presets[0].name, "Shore");
    EXPECT_FALSE(view->model().presetPendingRename());

    // A name of spaces only: Rename stays available, keeps the name and closes.
    QCoreApplication::processEvents();
    view->model().beginRename(engine.m_presets[0]);
    ASSERT_TRUE(view->renameDialog());
    view->renameDialog()->findChild<QLineEdit*>()->setText("   ");
    // The model treats a blank draft as no change, so the button needn't be disabled for it.
    EXPECT_TRUE(view->renameDialog()->confirmButton()->isEnabled());
    view->renameDialog()->confirmButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.m_presets[0].name, "Shore");
    EXPECT_FALSE(view->model().presetPendingRename());
    EXPECT_FALSE(view->renameDialog());
}

// No enter or leave reaches a card while an in-window sheet covers it: when
// the sheet closes, the card's bar follows where the pointer is by then.
TEST_F(GalleryViewTest, ActionBarFollowsThePointerAfterASheetCloses)
{
    engine.m_presets = {makePreset("Sunset"), makePreset("Beach")};
    makeView();
    view->show();
    view->activateWindow();
    // The hover checks below rely on real pointer positions over a window that is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    GalleryContent* content = view->content();
    // The run started on screen ends (every read unreadable): the grid shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().loadPhase() == GalleryPhase::loaded; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->cards().size() == 2; }, 2000));
    GalleryCardView* card = content->cardFor(engine.m_presets[0].id);
    ASSERT_TRUE(card);
    // Kept in screen coordinates, so the pointer can be put back on the same spot later while a
    // sheet covers the card.
    const QPoint inside = card->mapToGlobal(card->rect().center());
    // Moves the real pointer and sends the move event too: the event starts the hover, and the
    // position is what counts once a sheet has closed.
    QCursor::setPos(inside);
    QTest::mouseMove(card, card->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->isHovering(); }, 2000));
    EXPECT_TRUE(card->showsActions());

    view->model().beginRename(engine.m_presets[0]);
    ASSERT_TRUE(view->renameDialog());
    QCoreApplication::processEvents();
    // The pointer leaves the card while the sheet is over it.
    QCursor::setPos(view->mapToGlobal(QPoint(view->width() - 2, view->height() - 2)));
    // Nothing moves after this key, so the card has to learn from the sheet's closing that the
    // pointer is elsewhere.
    QTest::keyClick(view->renameDialog()->findChild<QLineEdit*>(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->renameDialog(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card->isHovering(); }, 2000));
    EXPECT_FALSE(card->showsActions());

    // And back: the pointer over the card when a sheet closes shows its bar.
    view->model().requestDelete(engine.m_presets[0]);
    ASSERT_TRUE(view->deleteDialog());
    QCoreApplication::processEvents();
    // The pointer goes back while the delete sheet is still open, so the card gets no enter event
    // for it.
    QCursor::setPos(inside);
    view->deleteDialog()->cancelButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->isHovering(); }, 2000));
}

// Return in the delete confirmation never deletes: the destructive button is
// not the default, wherever the keyboard is in the sheet.
TEST_F(GalleryViewTest, ReturnInTheDeleteConfirmationCancels)
{
    engine.m_presets = {makePreset("Sunset")};
    makeView();
    view->show();
    // Sends Return to the sheet itself, to Cancel and to Delete in turn. The request is made anew
    // each round, because every Return closes the sheet.
    for (int focus = 0; focus < 3; ++focus) {
        view->model().requestDelete(engine.m_presets[0]);
        ConfirmationSheet* sheet = view->deleteDialog();
        ASSERT_TRUE(sheet);
        // The casts give the three pointers one common type, which the conditional operator needs.
        QWidget* target = focus == 0 ? static_cast<QWidget*>(sheet)
                        : focus == 1 ? static_cast<QWidget*>(sheet->cancelButton())
                                     : static_cast<QWidget*>(sheet->actionButton());
        // Both are checked, because in a Qt dialog an auto-default button becomes the default one
        // as soon as it has the focus, and Return would then press it.
        EXPECT_FALSE(sheet->actionButton()->isDefault());
        EXPECT_FALSE(sheet->actionButton()->autoDefault());
        QTest::keyClick(target, Qt::Key_Return);
        QCoreApplication::processEvents();
        // The preset has to survive and the request has to be gone, so Return acts as Cancel and
        // isn't just ignored.
        EXPECT_TRUE(engine.deleted.isEmpty()) << focus;
        EXPECT_FALSE(view->model().presetPendingDelete()) << focus;
        EXPECT_FALSE(view->deleteDialog());
    }
}

TEST_F(GalleryViewTest, ExportAndImportGoThroughThePanels)
{
    engine.m_presets = {makePreset("Sunset"), makePreset("Beach")};
    makeView();
    QStringList asked;
    GalleryPanels panels;
    // Stands in for the save dialog: it notes the suggested name and the message and answers at
    // once, so no real window opens.
    panels.chooseExportPath = [&](const QString& name, const QString& message) {
        asked << name << message;
        return QStringLiteral("/tmp/out.lunessawallpapers");
    };
    // An empty path is how a panel reports that it was cancelled.
    panels.chooseImportPath = [] { return QString(); };
    view->setPanels(panels);
    // One call runs the whole way: the model's request, the view's panel, the export in the engine
    // and the toast.
    view->model().requestExport(engine.m_presets[0]);
    EXPECT_EQ(asked, (QStringList{"Sunset.lunessawallpapers", "Save this wallpaper as a file you can share."}));
    EXPECT_EQ(view->model().toastMessage(), "Exported Sunset.");
    view->presentImportPanel(); // cancelled: nothing happens
    EXPECT_EQ(engine.exported.size(), 1);
}

// The Import panel opens in the pictures folder (never the working directory)
// and later in the folder used last; a typed folder path and Return browse
// into that folder, and only the accept button with nothing typed takes a
// folder as the earlier library.
TEST_F(GalleryViewTest, ImportPanelStartsInPicturesAndOpensATypedFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Everything lives under one temporary folder, so neither the user's pictures nor the real
    // settings play a part.
    const QString pictures = root.filePath(QStringLiteral("Pictures"));
    const QString library = root.filePath(QStringLiteral("Old library"));
    ASSERT_TRUE(QDir().mkpath(pictures) && QDir().mkpath(library));
    QFile dirs(root.filePath(QStringLiteral("user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The pictures folder of a Linux desktop is read from user-dirs.dirs in the configuration
    // folder, which the variable set below moves to the temporary one.
    dirs.write(QStringLiteral("XDG_PICTURES_DIR=\"%1\"\n").arg(pictures).toUtf8());
    dirs.close();
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", root.path().toUtf8());
    // Drops what earlier tests left remembered, or the first panel could start in their folder
    // instead of the pictures folder.
    FilePanels::forget();

    makeView();
    view->show();
    const GalleryPanels panels = GalleryPanels::fileDialogs(view.get());
    QStringList shownFolders;
    // A panel can be found this way only while it is open, so this is called from inside the
    // timers.
    const auto openedPanel = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); };

    // Set before chooseImportPath is called, since that call doesn't return until the panel
    // closes. The timer then fires inside the panel's own event loop and plays the user.
    QTimer::singleShot(0, view.get(), [&] {
        QFileDialog* panel = openedPanel();
        ASSERT_TRUE(panel);
        shownFolders << panel->directory().absolutePath();
        // The object name Qt gives the name field of its own file dialog.
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(library);
        QTest::keyClick(name, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(panel->isVisible()) << "Return on a typed folder opens it";
        shownFolders << panel->directory().absolutePath();
        // With the field empty, accepting takes the folder now shown, which is the old library.
        name->clear();
        QMetaObject::invokeMethod(panel, "accept");
    });
    EXPECT_EQ(panels.chooseImportPath(), library);
    // Two entries: where the panel opened, and where Return on the typed path led.
    EXPECT_EQ(shownFolders, (QStringList{pictures, library}));

    // The folder the next panel starts in (it is cancelled).
    const auto nextPanelsFolder = [&] {
        // Opens a panel, notes its folder and cancels it. Cancelling mustn't change the remembered
        // folder, so the helper can be used again without upsetting the next check.
        QString shown;
        QTimer::singleShot(0, view.get(), [&] {
            QFileDialog* panel = openedPanel();
            ASSERT_TRUE(panel);
            shown = panel->directory().absolutePath();
            panel->reject();
        });
        EXPECT_EQ(panels.chooseImportPath(), QString());
        return shown;
    };
    EXPECT_EQ(nextPanelsFolder(), library) << "the next panel starts in the folder used last";

    // A full path typed into the name field chooses outside the folder shown:
    // that file's folder is where the next panel starts.
    const QString elsewhere = root.filePath(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // Built from the folder and the file name, so the panel gets a full path while it still shows
    // the old library.
    const QString typed = QDir(elsewhere).filePath(QStringLiteral("shared.lunessawallpapers"));
    QFile archive(typed);
    // An empty file is enough: only the chosen path is checked and nothing is imported.
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();
    QTimer::singleShot(0, view.get(), [&] {
        QFileDialog* panel = openedPanel();
        ASSERT_TRUE(panel);
        panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
        QMetaObject::invokeMethod(panel, "accept");
    });
    EXPECT_EQ(panels.chooseImportPath(), typed);
    EXPECT_EQ(nextPanelsFolder(), elsewhere) << "a typed full path's folder is remembered";

    // Forgets the folder and puts the variable back, as both would otherwise point later tests at
    // a folder that is about to be deleted.
    FilePanels::forget();
    // A null value means that the variable wasn't set at all. It is then removed, because setting
    // it to an empty string would not be the same.
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST_F(GalleryViewTest, LegacyBannerImportsThroughTheFolderPanel)
{
    engine.setNeedsLegacyImport(true);
    engine.legacyCount = 3;
    makeView();
    view->show();
    // Captured by reference, so the same panel first answers with an empty path and later, once
    // the variable has a value, with a folder.
    QString startedIn;
    QString chosen;
    GalleryPanels panels;
    panels.chooseLegacyImportFolder = [&](const QString& start) {
        startedIn = start;
        return chosen;
    };
    view->setPanels(panels);

    view->legacyBanner()->importButton()->click(); // cancelled
    // The panel is offered the engine's legacy path to start in. Cancelling it leaves no toast.
    EXPECT_EQ(startedIn, engine.legacyLibraryPath());
    EXPECT_FALSE(view->model().toastMessage());

    chosen = QStringLiteral("/old/library");
    view->legacyBanner()->importButton()->click();
    EXPECT_EQ(view->model().toastMessage(), "Imported 3 wallpapers.");
    // The fake has finished by now, so the banner is already unlocked and its last button can be
    // clicked.
    EXPECT_FALSE(view->legacyBanner()->isImporting());

    view->legacyBanner()->suppressButton()->click();
    EXPECT_TRUE(view->legacyBanner()->isHidden());
}

TEST_F(GalleryViewTest, SearchKeys)
{
    engine.m_presets = {makePreset("Sunset"), makePreset("Beach")};
    makeView();
    view->show();
    // Keyboard focus only goes to widgets of the active window, and the focus checks below depend
    // on it.
    QApplication::setActiveWindow(view.get());
    QLineEdit* search = view->header()->searchEdit();
    GalleryModel& model = view->model();

    // The shortcut is sent to the view and not to the field, so it has to work from outside the
    // search field.
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(model.searchFocused());
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClicks(search, "sun");
    EXPECT_EQ(model.searchQuery(), "sun");
    EXPECT_TRUE(view->header()->clearSearchButton()->isVisible());
    QTest::keyClick(search, Qt::Key_Return); // keeps the text, drops the focus
    EXPECT_EQ(model.searchQuery(), "sun");
    EXPECT_FALSE(model.searchFocused());

    search->setFocus();
    view->header()->clearSearchButton()->click(); // clears, keeps the focus
    EXPECT_EQ(model.searchQuery(), "");
    EXPECT_TRUE(model.searchFocused());

    // Selects a preset first, so that Escape has both a text and a selection to choose from.
    model.tap(engine.m_presets[1]);
    QTest::keyClicks(search, "b");
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(search->text(), "");
    // The first Escape took the text and the focus only; the selection waits for the next one.
    EXPECT_TRUE(model.selectedPresetId());
    EXPECT_FALSE(model.searchFocused());
    // Keys can only be sent on if some widget has the focus. If the field let go of it with no one
    // to take it, the second Escape would have nowhere to go.
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // the focus stayed in the gallery
    EXPECT_FALSE(model.selectedPresetId());

    // Sent to whatever widget has the focus now, so the shortcut works outside the search field.
    // It opens the creation modal and the route stays on the gallery.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(navigation.showCreationModal());
    EXPECT_EQ(navigation.route(), AppRoute::gallery());
}

// Cards exist only for the rows in view and a couple around them; scrolling
// makes the next ones and drops those left behind. The grid's height is
// worked out from the count.
TEST_F(GalleryViewTest, TheGridMakesCardsOnlyForTheRowsInView)
{
    // Far more presets than fit in the window, so making a card for each would show at once in the
    // counts below.
    for (int i = 0; i < 300; ++i)
        engine.m_presets.append(makePreset(QStringLiteral("Wallpaper %1").arg(i)));
    makeView();
    view->show();
    GalleryContent* content = view->content();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().loadPhase() == GalleryPhase::loaded; }, 5000));
    ASSERT_EQ(content->shownState(), GalleryModel::ContentState::grid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !content->cards().isEmpty(); }, 2000));
    // Counts the card widgets that really exist. Dropped cards may still wait for their deferred
    // deletion, so that is carried out first; otherwise they would be counted too.
    auto widgetsNow = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return content->findChildren<GalleryCardView*>().size();
    };

    const int columns = AdaptiveGrid::columnCount(content->grid()->width());
    // Rounds up, so a last row that isn't full still counts: 7 columns give (300 + 6) / 7 = 43
    // rows.
    const int rows = (300 + columns - 1) / columns;
    const int pitch = GalleryCardView::heightAt(content->grid()->frameAt(0).width()) + AdaptiveGrid::kRowSpacing;
    // 18 above the first row and 28 below the last. Each row brings its spacing with it, so the
    // one after the last row is taken off again.
    EXPECT_EQ(content->grid()->height(), 18 + rows * pitch - AdaptiveGrid::kRowSpacing + 28);
    const QList<GalleryCardView*> first = content->cards();
    EXPECT_LT(first.size(), 30);
    // No card widgets are left over besides the ones the content lists.
    EXPECT_EQ(widgetsNow(), first.size());
    EXPECT_EQ(first.front()->preset().id, engine.m_presets[0].id);
    EXPECT_EQ(first.front()->geometry(), content->grid()->frameAt(0));

    QScrollBar* bar = content->gridScroller()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Checked straight after the scroll, without running events: the cards are exchanged while the
    // bar's value changes.
    EXPECT_FALSE(content->cardFor(engine.m_presets[0].id));
    GalleryCardView* last = content->cardFor(engine.m_presets[299].id);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->geometry(), content->grid()->frameAt(299));
    EXPECT_LT(content->cards().size(), 30);
    EXPECT_EQ(widgetsNow(), content->cards().size());

    // A filter leaves fewer rows: the cards follow the new list.
    view->model().setSearchQuery("Wallpaper 29");
    // "Wallpaper 29" itself and 290 to 299, since the search also matches within a name.
    EXPECT_EQ(content->grid()->count(), 11);
    // The scroll area takes the shorter grid, scrolled to its end, when its layout runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum() && widgetsNow() > 0; }, 2000));
    EXPECT_TRUE(content->cardFor(engine.m_presets[299].id));
    for (GalleryCardView* card : content->cards())
        EXPECT_TRUE(card->preset().name.startsWith("Wallpaper 29")) << card->preset().name.toStdString();
}

// The cards' previews are decoded off the GUI thread, once each: a card that
// scrolls out of view and back draws its preview without decoding it again.
TEST_F(GalleryViewTest, PreviewsAreDecodedOnceForTheCardsThatShowThem)
{
    for (int i = 0; i < 300; ++i)
        engine.m_presets.append(makePreset(QStringLiteral("Wallpaper %1").arg(i)));
    makeView();
    view->show();
    GalleryModel& model = view->model();
    GalleryContent* content = view->content();
    // Waits for the gate as well as for the phase, so no read of the first run is still out when
    // the next run starts.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.loadPhase() == GalleryPhase::loaded && gate.outstanding() == 0; }, 5000));
    // Every preset gets a preview of its own.
    model.startThumbnailLoad();
    QImage image(96, 60, QImage::Format_RGB32);
    image.fill(Qt::green);
    // Feeds the events in by hand under the current run's id, in place of a reader.
    for (const SavedPreset& preset : engine.m_presets)
        model.applyThumbnailEvent(ThumbnailEvent::rendered(preset.id, image), model.loadRun(), 1);
    ASSERT_EQ(content->shownState(), GalleryModel::ContentState::grid);

    // Whether a card draws its (green) picture in the middle of its preview.
    const auto showsPicture = [](GalleryCardView* card) {
        // Looks at the middle across and a quarter of the width down, which falls inside the
        // preview: at a width of 240 that is the point (120, 60).
        const QImage shot = card->grab().toImage();
        const QColor middle = shot.pixelColor(shot.width() / 2, shot.width() / 4);
        return middle.green() > 200 && middle.red() < 60 && middle.blue() < 60;
    };
    // Waits until the decodes under way are done and then reads the running total, so the numbers
    // can be compared without a race.
    const auto decodedFor = [&] {
        content->pixmaps()->waitForDecodes();
        return content->pixmaps()->decodeCount();
    };
    // A card that shimmered while its preview was read shimmers on until the
    // preview's pixels are there (the first card was made with its preview).
    GalleryCardView* second = content->cardFor(engine.m_presets[1].id);
    ASSERT_TRUE(second);
    auto* shimmer = second->findChild<SkeletonBlock*>();
    // The preview has already arrived, but its pixels are decoded elsewhere, so the shimmer is
    // still there until decodedFor has waited.
    EXPECT_TRUE(shimmer->isVisibleTo(second));
    const qsizetype atTop = content->cards().size();
    EXPECT_EQ(decodedFor(), atTop) << "one decode per card made";
    EXPECT_FALSE(shimmer->isVisibleTo(second));
    EXPECT_TRUE(showsPicture(content->cards().front()));

    QScrollBar* bar = content->gridScroller()->verticalScrollBar();
    bar->setValue(bar->maximum());
    const int atEnd = decodedFor();
    // One more decode for each card at the end. The sum works because no card at the top is also
    // in view at the end.
    EXPECT_EQ(atEnd, atTop + content->cards().size());
    // The first cards were dropped and have to be made again. The unchanged total shows that the
    // decoded pixels are kept apart from the widgets.
    bar->setValue(0);
    EXPECT_EQ(decodedFor(), atEnd) << "the cards at the top came back decoded";
    EXPECT_TRUE(showsPicture(content->cards().front()));
}

// A preview that arrives redraws its own card and nothing else: no list is
// worked out again, no other card is touched.
TEST_F(GalleryViewTest, ADeliveredPreviewTouchesOnlyItsCard)
{
    // More presets than there are cards in view, so the last one can get an event without having a
    // card.
    for (int i = 0; i < 40; ++i)
        engine.m_presets.append(makePreset(QStringLiteral("Wallpaper %1").arg(i)));
    makeView();
    view->show();
    GalleryModel& model = view->model();
    GalleryContent* content = view->content();
    // The first run (every read unreadable) ends; the events of the next are sent here by hand.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.loadPhase() == GalleryPhase::loaded && gate.outstanding() == 0; }, 5000));
    model.startThumbnailLoad();
    const QUuid run = model.loadRun();
    QImage image(96, 60, QImage::Format_RGB32);
    image.fill(Qt::green);
    // The first preview switches the content from loading to the grid. That has to happen before
    // the spies are set up, since this test is about the previews that come after it.
    model.applyThumbnailEvent(ThumbnailEvent::rendered(engine.m_presets[0].id, image), run, 1);
    ASSERT_EQ(content->shownState(), GalleryModel::ContentState::grid);

    const QList<GalleryCardView*> cards = content->cards();
    // Makes sure that the card at index 2 exists and has neighbours to compare it with.
    ASSERT_GE(cards.size(), 4);
    // The state of each card before the events; all but one must still be equal to it afterwards.
    QList<GalleryCardState> before;
    for (GalleryCardView* card : cards)
        before.append(card->state());
    QSignalSpy lists(&model, &GalleryModel::listChanged);
    QSignalSpy screen(&model, &GalleryModel::changed);
    // Set to zero last, so that only reads of the preset list caused by the two events below are
    // counted.
    engine.presetReads = 0;

    model.applyThumbnailEvent(ThumbnailEvent::rendered(engine.m_presets[2].id, image), run, 1);
    model.applyThumbnailEvent(ThumbnailEvent::skipped(engine.m_presets[39].id), run, 1); // off screen
    // No read of the list and neither signal: the events reach the card by a way of their own.
    EXPECT_EQ(engine.presetReads, 0);
    EXPECT_EQ(lists.size(), 0);
    EXPECT_EQ(screen.size(), 0);
    // The card whose preview came has its picture and is no longer pending. The skipped preset has
    // no card here, so it may change none of the others.
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards[i]->preset().id == engine.m_presets[2].id) {
            EXPECT_FALSE(cards[i]->state().thumbnail.isNull());
            EXPECT_FALSE(cards[i]->state().isThumbnailPending);
            EXPECT_EQ(cards[i]->previewContent(), GalleryCardView::PreviewContent::thumbnail);
        } else {
            EXPECT_EQ(cards[i]->state(), before[i]) << i;
        }
    }
}
