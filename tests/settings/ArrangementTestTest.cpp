/*
 * Drives ArrangementTest with keys, clicks and simulated displays, and checks the selection, the
 * windows and the display transactions that come out. Input goes to a pattern window or straight
 * to handleEvent(), and an accepted nudge ends up in the transaction list of rig.displays. The
 * windows learn new frames only when rig.sync() publishes the displays as screens, so tests that
 * need the moved state call it after a key. The end of a run is seen through the finish callback,
 * which collects its results in finishes. Origins are in configuration space (y down), screen
 * frames and pointer() are y up from the main display's lower-left corner.
 */
#include "ArrangementRig.h"

#include "settings/ArrangementPatternView.h"
#include "settings/ArrangementTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace lunessa {
namespace {

using test::ArrangementRig;
using Transaction = SimulatedDisplayServices::Transaction;

class ArrangementTestTest : public ::testing::Test {
protected:
    ArrangementTestTest() : test(rig.screens, rig.displays)
    {
        // From here the controller reads the pointer from rig.cursor, so a test places the pointer
        // by setting that field before it sends a mouse event.
        rig.attach(test);
        // These checks run at each end of a run in the tests below, so a callback that came before
        // the cleanup would fail there too.
        test.setOnFinish([this](bool stored) {
            // Called after the run has been cleaned up.
            EXPECT_FALSE(test.isRunning());
            EXPECT_TRUE(test.windows().isEmpty());
            EXPECT_FALSE(test.isMonitoringEvents());
            EXPECT_FALSE(test.isWatchingScreens());
            finishes.append(stored);
        });
    }

    // The body runs while rig and test still exist, so events and deferred deletions left by one
    // test are delivered before its objects go and don't reach the next test.
    ~ArrangementTestTest() override { ArrangementRig::settle(); }

    // Null when the display has no window in the run, or when its widget has no native window yet.
    QWindow* windowOf(DisplayID id) const
    {
        ArrangementPatternView* view = test.windows().value(id);
        return view ? view->windowHandle() : nullptr;
    }

    // A key pressed on a display's window, through the platform's event path.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, DisplayID on = ArrangementRig::A)
    {
        QWindow* window = windowOf(on);
        // A failed ASSERT leaves only this helper, not the test that called it: the test goes on
        // without the key. The key goes to A's window by default, even while B is selected,
        // because the keys act on the selection and not on the window that receives them.
        ASSERT_NE(window, nullptr);
        QTest::keyClick(window, key, modifiers);
    }

    // The origins of the completed transactions since `from`, with their completion.
    QList<Transaction> transactionsSince(qsizetype from) const { return rig.displays.transactions().mid(from); }

    // Must stay declared before test: members are built in this order and destroyed in reverse,
    // and test is constructed from the rig's screens and displays.
    ArrangementRig rig;
    ArrangementTest test;
    // One entry per ended run, in order: true when the arrangement was stored permanently, false
    // when it was cancelled, unchanged or could not be stored.
    QList<bool> finishes;
};

TEST_F(ArrangementTestTest, StartCoversEveryDisplayAndSelectsTheFirstOtherDisplay)
{
    QSignalSpy running(&test, &ArrangementTest::isRunningChanged);
    test.start();

    EXPECT_TRUE(test.isRunning());
    EXPECT_FALSE(test.hasMoved());
    EXPECT_EQ(running.count(), 1);
    EXPECT_EQ(test.selectedID(), ArrangementRig::B);
    EXPECT_TRUE(test.isMonitoringEvents());
    EXPECT_TRUE(test.isWatchingScreens());
    const QMap<DisplayID, QPointF> origins{
        {ArrangementRig::A, {0, 0}}, {ArrangementRig::B, {1920, 0}}, {ArrangementRig::C, {-1440, 0}}};
    EXPECT_EQ(test.originalOrigins(), origins);

    ASSERT_EQ(test.screens().size(), 3);
    EXPECT_EQ(test.screens()[0], (ArrangementTest::Screen{ArrangementRig::A, QStringLiteral("Display 11"),
                                                           QRectF(0, 0, 1920, 1080), true}));
    // B is taller than A and their tops are level, so in y-up space its lower edge lies below A's:
    // 1080 - 1440 = -360.
    EXPECT_EQ(test.screens()[1].frame, QRectF(1920, -360, 2560, 1440));
    EXPECT_FALSE(test.screens()[1].isMain);

    // One frameless window on top per display, placed on it (Qt's y-down space).
    ASSERT_EQ(test.windows().size(), 3);
    const QHash<DisplayID, QRect> expected{{ArrangementRig::A, QRect(0, 0, 1920, 1080)},
                                           {ArrangementRig::B, QRect(1920, 0, 2560, 1440)},
                                           {ArrangementRig::C, QRect(-1440, 0, 1440, 900)}};
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        ArrangementPatternView* window = test.windows().value(it.key());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->geometry(), it.value());
        EXPECT_EQ(window->displayID(), it.key());
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    // Activation is reported through the event loop, so the active window is asked for only after
    // the pending events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), test.windows().value(ArrangementRig::B));

    // A second start changes nothing, not even the recorded origins.
    const auto windows = test.windows();
    // Moves C behind the controller's back, without sync(). If the second start read the origins
    // again, C would be recorded at (-1440, 100) and the comparison below would fail.
    rig.displays.display(ArrangementRig::C)->bounds.moveTopLeft(QPointF(-1440, 100));
    test.start();
    EXPECT_EQ(test.windows(), windows);
    EXPECT_EQ(test.originalOrigins(), origins);
    EXPECT_EQ(running.count(), 1);
}

TEST_F(ArrangementTestTest, TabCyclesThroughTheOtherDisplaysOnly)
{
    test.start();
    press(Qt::Key_Tab);
    EXPECT_EQ(test.selectedID(), ArrangementRig::C);
    press(Qt::Key_Tab);
    EXPECT_EQ(test.selectedID(), ArrangementRig::B);
    // With just B and C to choose from, a step back and a step forward both lead from B to C. This
    // shows that Backtab is handled, not which way it goes.
    press(Qt::Key_Backtab, Qt::ShiftModifier); // Shift+Tab is Tab too
    EXPECT_EQ(test.selectedID(), ArrangementRig::C);

    test.selectDisplay(ArrangementRig::A); // the main display is never selected
    EXPECT_EQ(test.selectedID(), ArrangementRig::C);
    test.selectDisplay(4242); // nor one that is not connected
    EXPECT_EQ(test.selectedID(), ArrangementRig::C);
}

TEST_F(ArrangementTestTest, ArrowKeysNudgeTheSelectedDisplayForTheSession)
{
    // B stands 10 points off A, touching nothing: every step goes through.
    rig.setDisplays({{ArrangementRig::A, {0, 0, 1920, 1080}},
                     {ArrangementRig::B, {1930, 0, 2560, 1440}},
                     {ArrangementRig::C, {-1440, 0, 1440, 900}}});
    test.start();
    // The cases build on each other, so their order matters. A plain arrow moves 1 point and Shift
    // makes it 10: x goes 1930, 1931, 1921, then y goes 0, -1, 9, -1. The last case adds the
    // keypad flag, which must not hide Shift.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPoint expected; // configuration space, y down
    };
    // Up moves the display up, which is towards smaller y in the configuration space.
    const QList<Case> cases{
        {Qt::Key_Right, {}, {1931, 0}},
        {Qt::Key_Left, Qt::ShiftModifier, {1921, 0}},
        {Qt::Key_Up, {}, {1921, -1}},
        {Qt::Key_Down, Qt::ShiftModifier, {1921, 9}},
        {Qt::Key_Up, Qt::ShiftModifier | Qt::KeypadModifier, {1921, -1}},
    };
    for (const Case& c : cases) {
        const qsizetype before = rig.displays.transactions().size();
        press(c.key, c.modifiers);
        const QList<Transaction> done = transactionsSince(before);
        // Exactly one transaction means that the first try was accepted and no larger step
        // followed.
        ASSERT_EQ(done.size(), 1) << c.key;
        ASSERT_EQ(done[0].origins.size(), 1);
        EXPECT_EQ(done[0].origins[0].first, ArrangementRig::B);
        EXPECT_EQ(done[0].origins[0].second, c.expected) << c.key;
        EXPECT_EQ(done[0].completion, DisplayConfigureOption::ForSession);
        rig.sync();
    }
    EXPECT_TRUE(test.hasMoved());
    // The moved display's frame arrives through the screen watch.
    EXPECT_EQ(test.windows().value(ArrangementRig::B)->geometry(), QRect(1921, -1, 2560, 1440));
}

TEST_F(ArrangementTestTest, OnlyTheTestsKeysAreConsumed)
{
    test.start();
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool passesOn;
    };
    const QList<Case> cases{{Qt::Key_A, {}, true},      {Qt::Key_Space, {}, true},  {Qt::Key_F1, {}, true},
                            {Qt::Key_Tab, {}, false},   {Qt::Key_Left, {}, false},  {Qt::Key_Down, {}, false},
                            {Qt::Key_Right, {}, false}, {Qt::Key_Up, {}, false}};
    for (const Case& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        // handleEvent() returns true when the event should go on to its receiver and false when
        // the controller has consumed it.
        EXPECT_EQ(test.handleEvent(&event), c.passesOn) << c.key;
    }

    // Through the platform's path, another key still reaches the window.
    ArrangementPatternView* view = test.windows().value(ArrangementRig::B);
    struct Counter : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // keyClick() sends a press and a release, so only presses are counted, to get one per
            // key.
            if (event->type() == QEvent::KeyPress)
                ++keys;
            return false;
        }
    } counter;
    view->installEventFilter(&counter);
    press(Qt::Key_A, {}, ArrangementRig::B);
    press(Qt::Key_Right, {}, ArrangementRig::B);
    // Only the A key is counted: Right was consumed before it reached the widget, although B's own
    // window received it.
    EXPECT_EQ(counter.keys, 1);
    EXPECT_TRUE(test.isRunning());
}

TEST_F(ArrangementTestTest, ANudgeTriesFurtherWhileTheSystemHoldsTheDisplay)
{
    test.start();
    // The system keeps the display where it was unless asked to move it by 5 points or more.
    rig.displays.setOriginFilter([](DisplayID, QPointF requested, QPointF before) {
        return std::abs(requested.y() - before.y()) >= 5 ? requested : before;
    });
    const qsizetype before = rig.displays.transactions().size();
    press(Qt::Key_Down);
    const QList<Transaction> tried = transactionsSince(before);
    // From y = 0 the tries ask for 1, 2, 3, 4 and 5. The filter puts the first four back to 0 and
    // lets the fifth through, which ends the search.
    ASSERT_EQ(tried.size(), 5);
    EXPECT_EQ(tried.last().origins[0].second, QPoint(1920, 5));
    EXPECT_TRUE(test.hasMoved());
}

TEST_F(ArrangementTestTest, AMoveTheSystemRefusesChangesNothing)
{
    test.start();
    rig.displays.setOriginFilter([](DisplayID, QPointF, QPointF before) { return before; });
    press(Qt::Key_Down);
    EXPECT_EQ(rig.displays.transactions().size(), 6); // the step and five larger ones
    EXPECT_FALSE(test.hasMoved());

    rig.displays.setOriginFilter({});
    // With the filter gone, the failure now comes from opening the transaction. Such a press adds
    // no entry to the transaction list, so the count is still 6 further down.
    rig.displays.setBeginError(kDisplayErrorCannotComplete);
    press(Qt::Key_Down);
    EXPECT_FALSE(test.hasMoved());

    // B touches only A, on its left: Right would leave a gap and Left lay it
    // over A, so neither is sent.
    rig.displays.setBeginError(kDisplayErrorNone);
    // Shift asks for 10 points: x = 1930 would leave a 10-point gap to A's right edge at 1920, and
    // x = 1910 would cover 10 points of A.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left})
        press(key, Qt::ShiftModifier);
    EXPECT_EQ(rig.displays.transactions().size(), 6);
    EXPECT_EQ(rig.displays.bounds(ArrangementRig::B).topLeft(), QPointF(1920, 0));
    EXPECT_FALSE(test.hasMoved());

    // Nothing moved, so ending with keep touches nothing.
    const int begins = rig.displays.beginCount();
    press(Qt::Key_Return);
    EXPECT_EQ(rig.displays.beginCount(), begins);
    EXPECT_EQ(finishes, QList<bool>{false});
}

TEST_F(ArrangementTestTest, WithOnlyTheMainDisplayNothingIsSelectedOrMoved)
{
    rig.setDisplays({{ArrangementRig::A, {0, 0, 1920, 1080}}});
    test.start();
    EXPECT_EQ(test.windows().size(), 1);
    EXPECT_EQ(test.selectedID(), std::nullopt);
    QCoreApplication::processEvents();
    // With no other display to select, the main display's window is the active one, so the keys
    // that end the test still have a receiver.
    EXPECT_EQ(QApplication::activeWindow(), test.windows().value(ArrangementRig::A));
    press(Qt::Key_Right);
    press(Qt::Key_Tab);
    EXPECT_EQ(test.selectedID(), std::nullopt);
    EXPECT_EQ(rig.displays.beginCount(), 0);
    press(Qt::Key_Return);
    EXPECT_EQ(finishes, QList<bool>{false});
}

TEST_F(ArrangementTestTest, EndingWithNothingMovedLeavesTheConfigurationAlone)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        finishes.clear();
        test.start();
        // Taken before the key, because windows() is empty once the run has ended. The QPointer
        // turns null when the widget is deleted, which must have happened once settle() has
        // delivered the deferred deletions.
        QPointer<ArrangementPatternView> window = test.windows().value(ArrangementRig::B);
        press(key);
        EXPECT_FALSE(test.isRunning()) << key;
        EXPECT_EQ(finishes, QList<bool>{false}) << key;
        ArrangementRig::settle();
        EXPECT_TRUE(window.isNull());
    }
    EXPECT_EQ(rig.displays.beginCount(), 0);
}

TEST_F(ArrangementTestTest, KeepStoresTheLiveArrangementPermanently)
{
    test.start();
    press(Qt::Key_Down, Qt::ShiftModifier);
    rig.sync();
    const qsizetype before = rig.displays.transactions().size();
    press(Qt::Key_Return);

    const QList<Transaction> done = transactionsSince(before);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].completion, DisplayConfigureOption::Permanently);
    // Keep writes the current origin of each connected display, not just of the one that moved: B
    // is at y = 10 after the Shift+Down, A and C are where they started.
    const QList<QPair<DisplayID, QPoint>> expected{
        {ArrangementRig::A, {0, 0}}, {ArrangementRig::B, {1920, 10}}, {ArrangementRig::C, {-1440, 0}}};
    EXPECT_EQ(done[0].origins, expected);
    EXPECT_EQ(finishes, QList<bool>{true});
}

TEST_F(ArrangementTestTest, AKeepThatCannotBeStoredIsNoSuccess)
{
    test.start();
    press(Qt::Key_Down);
    rig.sync();
    // Set only after the nudge, so the move for the session succeeds and just the permanent
    // transaction fails. Without a move before it, keep would not try to store anything and the
    // test would prove nothing.
    rig.displays.setCompleteError(kDisplayErrorCannotComplete);
    press(Qt::Key_Return);
    EXPECT_EQ(finishes, QList<bool>{false});
}

TEST_F(ArrangementTestTest, CancelPutsTheDisplaysBackForTheSession)
{
    test.start();
    press(Qt::Key_Down);
    rig.sync();
    press(Qt::Key_Tab);
    press(Qt::Key_Down);
    rig.sync();
    const qsizetype before = rig.displays.transactions().size();
    press(Qt::Key_Escape);

    const QList<Transaction> done = transactionsSince(before);
    // Both moves, B's and C's from y = 1 back to 0, are undone in a single transaction.
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].completion, DisplayConfigureOption::ForSession);
    EXPECT_EQ(done[0].result, kDisplayErrorNone);
    EXPECT_EQ(rig.displays.bounds(ArrangementRig::B).topLeft(), QPointF(1920, 0));
    EXPECT_EQ(rig.displays.bounds(ArrangementRig::C).topLeft(), QPointF(-1440, 0));
    EXPECT_EQ(finishes, QList<bool>{false});
}

TEST_F(ArrangementTestTest, CancelRestoresTheDisplaysThatAreStillConnected)
{
    test.start();
    press(Qt::Key_Tab);
    press(Qt::Key_Up);
    rig.sync();
    // B is not the selected display here, but its origin was recorded at the start. The restore
    // must leave it out, so the transaction names two displays, A and C.
    rig.unplug(ArrangementRig::B);
    press(Qt::Key_Escape);

    const Transaction last = rig.displays.transactions().last();
    EXPECT_EQ(last.result, kDisplayErrorNone);
    EXPECT_EQ(last.completion, DisplayConfigureOption::ForSession);
    EXPECT_EQ(last.origins.size(), 2);
    EXPECT_EQ(rig.displays.bounds(ArrangementRig::C).topLeft(), QPointF(-1440, 0));
}

TEST_F(ArrangementTestTest, FinishWhileIdleDoesNothing)
{
    test.finish(true);
    test.finish(false);
    EXPECT_TRUE(finishes.isEmpty());

    test.start();
    test.finish(true);
    // The run has already ended, so this second call must not reach the callback again.
    test.finish(true);
    EXPECT_EQ(finishes.size(), 1);
}

TEST_F(ArrangementTestTest, ASecondRunStartsAfresh)
{
    test.start();
    press(Qt::Key_Down);
    rig.sync();
    press(Qt::Key_Return);
    ArrangementRig::settle();

    test.start();
    EXPECT_TRUE(test.isRunning());
    EXPECT_FALSE(test.hasMoved());
    // The arrangement kept by the first run is the starting point of this one, so Escape would go
    // back to y = 1, not to 0.
    EXPECT_EQ(test.originalOrigins().value(ArrangementRig::B), QPointF(1920, 1));
    EXPECT_EQ(test.windows().size(), 3);
    EXPECT_EQ(test.selectedID(), ArrangementRig::B);
    press(Qt::Key_Escape);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(finishes, (QList<bool>{true, false}));
}

TEST_F(ArrangementTestTest, DisplaysComingAndGoingDuringARun)
{
    test.start();
    QPointer<ArrangementPatternView> windowB = test.windows().value(ArrangementRig::B);

    // Unplugging the selected display closes its window and selects the next one.
    rig.unplug(ArrangementRig::B);
    EXPECT_EQ(test.windows().size(), 2);
    EXPECT_FALSE(test.windows().contains(ArrangementRig::B));
    EXPECT_EQ(test.selectedID(), ArrangementRig::C);
    ArrangementRig::settle();
    EXPECT_TRUE(windowB.isNull());

    // A display plugged in gets a window in front at once, but not the selection.
    QList<SimulatedDisplayServices::Display> all = rig.displays.displays();
    // Takes the place that B left at (1920, 0) and stands last in the list, after C.
    all.append(ArrangementRig::display(44, QRectF(1920, 0, 1280, 1024)));
    rig.displays.setDisplays(all);
    rig.sync();
    ASSERT_TRUE(test.windows().contains(44));
    EXPECT_TRUE(test.windows().value(44)->isVisible());
    EXPECT_EQ(test.selectedID(), ArrangementRig::C);

    // The last other display goes: the next one takes over; none when none is left.
    rig.unplug(ArrangementRig::C);
    EXPECT_EQ(test.selectedID(), 44u);
    rig.unplug(44);
    EXPECT_EQ(test.selectedID(), std::nullopt);
    EXPECT_EQ(test.windows().size(), 1);
}

TEST_F(ArrangementTestTest, ClicksSelectTheDisplayUnderThePointerAndPassOn)
{
    test.start();
    // Moves the selection off B, so that a click that selects B shows as a change.
    press(Qt::Key_Tab); // C
    ArrangementPatternView* windowA = test.windows().value(ArrangementRig::A);
    ArrangementPatternView* windowB = test.windows().value(ArrangementRig::B);

    // The pointer comes from the cursor, not from the event's position.
    rig.cursor = QPointF(500, 500); // on A, the main display
    QTest::mouseClick(windowA->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(test.selectedID(), ArrangementRig::C);
    // pointer() is y up: 1080 - 500 = 580.
    EXPECT_EQ(test.pointer(), QPointF(500, 580));

    // y = 1079 becomes 1 in y-up space, which lies within the height of both A and B. So x alone
    // decides, and 1920 is where A ends and B starts.
    rig.cursor = QPointF(1920, 1079); // B's left edge belongs to B
    QTest::mouseClick(windowA->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(test.selectedID(), ArrangementRig::B);

    // A click passes on, so the panel's buttons work with the mouse.
    test.selectDisplay(ArrangementRig::C);
    rig.cursor = QPointF(2000, 100);
    // This local variable hides the fixture's press(), so no key can be sent by that name in the
    // rest of the test. Its local x is 2000 - 1920 = 80.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(80, 100), rig.cursor, Qt::LeftButton, Qt::LeftButton, {});
    EXPECT_TRUE(test.handleEvent(&press));
    EXPECT_EQ(test.selectedID(), ArrangementRig::B);

    // Moving the mouse updates the pointer; a right click selects nothing.
    test.selectDisplay(ArrangementRig::C);
    rig.cursor = QPointF(-100, 200);
    QTest::mouseMove(windowB->windowHandle(), QPoint(5, 5));
    EXPECT_EQ(test.pointer(), QPointF(-100, 880));
    rig.cursor = QPointF(2000, 100);
    QTest::mouseClick(windowB->windowHandle(), Qt::RightButton, {}, QPoint(80, 100));
    EXPECT_EQ(test.selectedID(), ArrangementRig::C);
}

TEST_F(ArrangementTestTest, ThePanelsButtonsEndTheTestForEveryDisplay)
{
    test.start();
    press(Qt::Key_Down);
    rig.sync();
    // C is not the selected display, so this shows that the buttons on another display's panel end
    // the whole run too.
    ArrangementPatternView* window = test.windows().value(ArrangementRig::C);
    // findChildren() lists siblings in the order they were added to their parent, so the indexes
    // below depend on the order in which the panel creates its buttons.
    QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Keep Arrangement"));
    buttons[1]->click();
    EXPECT_FALSE(test.isRunning());
    EXPECT_EQ(finishes, QList<bool>{true});
    EXPECT_EQ(rig.displays.transactions().last().completion, DisplayConfigureOption::Permanently);
}

TEST_F(ArrangementTestTest, DestroyingTheControllerClosesItsWindowsQuietly)
{
    // A second controller on the heap, so that it can be destroyed in the middle of a run while
    // the fixture's own one stays idle.
    auto* other = new ArrangementTest(rig.screens, rig.displays);
    int calls = 0;
    other->setOnFinish([&](bool) { ++calls; });
    other->start();
    QPointer<ArrangementPatternView> window = other->windows().value(ArrangementRig::A);
    delete other;
    // Checked without settle(): the destructor must delete the windows itself, not leave them to a
    // later turn of the event loop.
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace lunessa
