/*
 * Drives DisplaysSettingsModel without widgets: a test sets a position, matches the selected
 * proposal, and then keeps it, takes it back or lets the simulated clock run out. Each step is
 * checked from two sides, by what the model reports and by the transactions and modes held by the
 * display services underneath. Most tests use the simulated services, whose errors and modes can
 * be set by hand. The tests on Mutter run the same model over a fake compositor instead, because
 * there a resized display also moves its neighbour. Time passes only through clock.advance, so
 * countdowns and delayed refreshes happen at exact moments.
 */
#include "SettingsTestFixture.h"

#include "settings/DisplaysSettingsModel.h"

#include "platform/compositors/CompositorDisplayServices.h"
#include "platform/compositors/MutterBackend.h"
#include "support/FakeMutter.h"

#include <QSignalSpy>

using namespace lunessa;
using namespace lunessa::testing;
using namespace std::chrono_literals;
using Transaction = SimulatedDisplayServices::Transaction;

namespace {

// Plays the arrangement test with plain members: the hooks given to the model write testStarts and
// testRunning and store the end handler in onFinish. A test can then end the arrangement test
// whenever it likes by calling onFinish itself.
class DisplaysSettingsModelTest : public SettingsFixture {
protected:
    // Set by the start hook and read by the model through the second hook. Nothing resets it on
    // its own, so a test clears it before it reports the end.
    bool testRunning = false;
    int testStarts = 0;
    // Stays empty until a model hands over its handler, so a test checks it before calling it.
    std::function<void(bool)> onFinish;

    // A model as a shown tab has it: displays read, arrangement handler installed.
    std::unique_ptr<DisplaysSettingsModel> makeModel(bool withArrangementTest = true)
    {
        auto model = std::make_unique<DisplaysSettingsModel>(engine());
        if (withArrangementTest) {
            // The hooks capture the fixture and not the model, so they stay valid when a test
            // destroys the model early.
            model->setArrangementTest(ArrangementTestHooks{[this] {
                                                               ++testStarts;
                                                               testRunning = true;
                                                           },
                                                           [this] { return testRunning; },
                                                           [this](std::function<void(bool)> f) { onFinish = std::move(f); }});
        }
        // The hooks have to be in place before this call, because appearing is when the model
        // installs its end handler.
        model->appeared();
        return model;
    }

    // The modes the simulated displays have now, by display.
    QMap<quint32, qint32> currentModeIDs()
    {
        // A display without a current mode is listed as 0, so it stays in the map and a comparison
        // still notices it.
        QMap<quint32, qint32> ids;
        for (const auto& d : displayServices->displays())
            ids.insert(d.id, d.currentMode ? d.currentMode->modeID : 0);
        return ids;
    }

    // Needs at least one transaction, since last() may not be called on an empty list.
    Transaction lastTransaction() { return displayServices->transactions().last(); }

    // Selects a proposal and matches it as the button would. The assertion leaves only this helper
    // when it fails, not the calling test, and it also means the index must name a proposal other
    // than the modes now set.
    void match(DisplaysSettingsModel& model, double index)
    {
        model.setIndex(index);
        ASSERT_TRUE(model.canMatch());
        model.matchWindowSizes(*model.selectedOption());
    }

    static const QString defaultFooter;
};

const QString DisplaysSettingsModelTest::defaultFooter = QStringLiteral(
    "Lunessa picks a resolution for each display so a window keeps its size when you move it to another display. "
    "Only sharp resolutions are offered. If a display reports the wrong size, enter its diagonal.");

TEST_F(DisplaysSettingsModelTest, ProposalsStartAtTheCurrentModesAndThePositionRounds)
{
    auto model = makeModel();
    ASSERT_EQ(model->displays().size(), 2);
    ASSERT_EQ(model->options().size(), 3);
    // Each display has three modes, with widths 1000, 1250 and 1600. Both start at 1250, the
    // middle one, so the three proposals put the current state at position 1.
    EXPECT_EQ(model->index(), 1.0) << "the proposal that matches the current modes";
    EXPECT_FALSE(model->canMatch());
    EXPECT_EQ(model->windowSizeFooter(), defaultFooter);
    EXPECT_EQ(model->modeText(model->displays()[0]), QStringLiteral("Now 1250 × 625"));

    // Position 0 is the largest windows; the text shows where a proposal goes.
    QSignalSpy changed(model.get(), &DisplaysSettingsModel::stateChanged);
    // The move from 1 to 0 must announce itself exactly once, and it changes only the selection:
    // the display still says it is at 1250 now.
    model->setIndex(0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->selectedOption()->modes.value(1).width, 1000);
    EXPECT_EQ(model->modeText(model->displays()[1]), QStringLiteral("Now 1250 × 625 → 1000 × 500"));
    EXPECT_TRUE(model->canMatch());

    // The position rounds halves away from zero and is kept within the list.
    for (const auto& [index, width] : {std::pair{1.5, 1600}, {1.49, 1250}, {-3.0, 1000}, {7.0, 1600}}) {
        // With three proposals, 1.5 becomes 2 and gives 1600, 1.49 becomes 1 and gives 1250, while
        // -3 is held at 0 and 7 at 2.
        model->setIndex(index);
        EXPECT_EQ(model->selectedOption()->modes.value(2).width, width) << index;
    }
}

TEST_F(DisplaysSettingsModelTest, DiagonalOverridesAreKeptWithinBoundsAndDroppedWhenReported)
{
    auto model = makeModel();
    // A copy, because the model reads its list again when a diagonal changes, and the later calls
    // still need the display as it was first reported.
    const ScalingDisplay studio = model->displays()[0];
    const QString key = displayKey(0);
    ASSERT_EQ(studio.key, key);
    EXPECT_EQ(DisplaysSettingsModel::diagonalInches(studio), 22.0);

    // NaN compares false with both limits, so a check that only asks whether the value is below 5
    // or above 120 would let it through.
    for (double refused : {4.9, 120.1, std::nan("")}) {
        model->setDiagonal(refused, studio);
        EXPECT_TRUE(settings->displayDiagonals().isEmpty()) << refused;
    }
    // Both limits belong to the range: exactly 5 and exactly 120 are stored.
    model->setDiagonal(5, studio);
    EXPECT_EQ(settings->displayDiagonals().value(key), 5.0);
    model->setDiagonal(120, studio);
    EXPECT_EQ(settings->displayDiagonals().value(key), 120.0);
    EXPECT_TRUE(defaults->contains(QStringLiteral("displayDiagonals")));
    EXPECT_EQ(DisplaysSettingsModel::diagonalInches(model->displays()[0]), 120.0);

    // 27 inches at 2:1 makes the panel wider: the proposals follow.
    model->setDiagonal(27.04, studio);
    // Only the displayed figure is rounded to a tenth, so 27.04 is kept in the settings and shows
    // as 27.0.
    EXPECT_EQ(settings->displayDiagonals().value(key), 27.04) << "stored as entered, not rounded";
    EXPECT_EQ(DisplaysSettingsModel::diagonalInches(model->displays()[0]), 27.0);

    // Within 0.05 of what the display reports (22.01): the override goes.
    model->setDiagonal(22.05, studio);
    // The difference is 22.05 - 22.01 = 0.04, which counts as the reported size. Removing the
    // entry lets the display's own figure apply again, shown as 22.0.
    EXPECT_FALSE(settings->displayDiagonals().contains(key));
    EXPECT_EQ(DisplaysSettingsModel::diagonalInches(model->displays()[0]), 22.0);

    // A display the plain read does not list always gets its value.
    ScalingDisplay stranger = studio;
    // With an unknown key there is no reported size to compare against, so the shortcut that drops
    // an override cannot apply.
    stranger.key = QStringLiteral("9-9-9");
    model->setDiagonal(0.01 + 5, stranger);
    EXPECT_EQ(settings->displayDiagonals().value(QStringLiteral("9-9-9")), 5.01);
}

TEST_F(DisplaysSettingsModelTest, MatchCountsFifteenDownThenGoesBack)
{
    auto model = makeModel();
    match(*model, 2);
    ASSERT_TRUE(model->pending());
    EXPECT_TRUE(model->isCountingDown());
    EXPECT_EQ(model->pending()->secondsLeft, 15);
    // A match is made for the session only, so the modes do not become permanent unless Keep is
    // chosen.
    EXPECT_EQ(lastTransaction().completion, DisplayConfigureOption::ForSession);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 103}, {2, 203}}));
    // The modes from before the match are remembered by display, and they are what every way back
    // sets again.
    EXPECT_EQ(model->pending()->previous.value(1).modeID, 102);
    EXPECT_FALSE(model->canCheckArrangement());

    QStringList shown{model->countdownText()};
    // Fourteen steps of one second, each read separately. With the text taken before the loop that
    // makes fifteen, from 15 s down to 1 s, and the new modes must still be set at the last one.
    for (int second = 1; second < 15; ++second) {
        clock.advance(1000ms);
        shown.append(model->countdownText());
    }
    EXPECT_EQ(shown.first(), QStringLiteral("Keep these sizes? Lunessa goes back in 15 s."));
    EXPECT_EQ(shown.last(), QStringLiteral("Keep these sizes? Lunessa goes back in 1 s."));
    EXPECT_EQ(shown.size(), 15);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 103}, {2, 203}}));

    // Going back must add exactly one transaction, which covers both displays together. Two
    // separate ones would leave the displays at unmatched sizes in between.
    const int before = int(displayServices->transactions().size());
    clock.advance(1000ms);
    EXPECT_FALSE(model->pending());
    EXPECT_FALSE(model->isCountingDown());
    EXPECT_EQ(displayServices->transactions().size(), before + 1);
    EXPECT_EQ(lastTransaction().completion, DisplayConfigureOption::ForSession);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 102}, {2, 202}}));
    // The lists were read again: the position stands at the modes now set.
    EXPECT_EQ(model->index(), 1.0);
    EXPECT_TRUE(model->canCheckArrangement());
    // A sleeper left on the clock would mean the countdown is still waiting to act after it has
    // ended.
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST_F(DisplaysSettingsModelTest, KeepMakesTheModesPermanentAndReappliesASecondLater)
{
    auto model = makeModel();
    match(*model, 0);
    // Three of the fifteen seconds are used up, so a countdown that Keep failed to stop would run
    // out twelve seconds later, well inside the 20 seconds advanced at the end.
    clock.advance(3000ms);
    // Created after the match, so only refreshes from here on are counted.
    QSignalSpy refreshed(&engine(), &WallpaperManager::connectedScreensChanged);
    model->keepModes();
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(lastTransaction().completion, DisplayConfigureOption::Permanently);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 101}, {2, 201}}));
    EXPECT_EQ(model->index(), 0.0);

    // The countdown is over: fifteen seconds later nothing goes back.
    clock.advance(999ms);
    EXPECT_EQ(refreshed.count(), 0);
    clock.advance(1ms);
    EXPECT_EQ(refreshed.count(), 1) << "the engine refreshes (and re-applies) one second after Keep";
    clock.advance(20000ms);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 101}, {2, 201}}));
}

TEST_F(DisplaysSettingsModelTest, RevertLeavingAndGoingAllGoBack)
{
    auto model = makeModel();
    match(*model, 2);
    model->revertModes();
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 102}, {2, 202}}));

    match(*model, 2);
    model->disappeared();
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 102}, {2, 202}}));

    // The model was told it is no longer shown, so it has to appear again before the next match.
    model->appeared();
    match(*model, 2);
    // Destroying the model while a change is pending must put the modes back from its destructor,
    // as nobody is left to do it later.
    model.reset();
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 102}, {2, 202}}));
    clock.advance(20000ms); // the cancelled countdown touches nothing
}

TEST_F(DisplaysSettingsModelTest, WhenLunessaFindsNoLayoutItSaysSoAndAsksNothingMore)
{
    auto model = makeModel();
    // This error comes when the transaction is completed, so the attempt is still recorded and
    // counts as the one extra transaction below.
    displayServices->setCompleteError(kDisplayErrorNoLayout);
    const qsizetype before = displayServices->transactions().size();
    match(*model, 2);
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(model->windowSizeFooter(),
              QStringLiteral("Lunessa found no way to keep the displays side by side at these resolutions. "
                             "Nothing was changed."));
    EXPECT_EQ(displayServices->transactions().size(), before + 1) << "no second transaction to put anything back";
}

TEST_F(DisplaysSettingsModelTest, ScreenChangesWaitUntilTheChangeEnds)
{
    auto model = makeModel();
    match(*model, 2);
    screens->setScreens(smallScreens()); // a screen-parameters change
    // The match has already set 1600, but reading the lists now would make the new modes look like
    // the starting point, so the row stays at 1250 with the arrow to 1600.
    EXPECT_EQ(model->displays()[0].current.width, 1250) << "the rows keep what they showed";
    EXPECT_EQ(model->modeText(model->displays()[0]), QStringLiteral("Now 1250 × 625 → 1600 × 800"));
    model->revertModes();
    // Changed behind the model's back after the revert, so the width of 1000 can only come from a
    // reload caused by the second screen change.
    displayServices->display(1)->currentMode = displayServices->display(1)->modes[0];
    screens->setScreens(smallScreens());
    EXPECT_EQ(model->displays()[0].current.width, 1000);
}

TEST_F(DisplaysSettingsModelTest, RefusedMatchShowsWhyAndStartsNoCountdown)
{
    auto model = makeModel();
    // Only display 2 refuses its mode. Display 1 must stay at 102 as well, because a match applies
    // to all displays or to none.
    displayServices->setModeError(2, kDisplayErrorIllegalArgument);
    match(*model, 2);
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(clock.sleeperCount(), 0);
    const QString refusal = QStringLiteral("The display system did not accept these resolutions. Nothing was changed.");
    EXPECT_EQ(model->windowSizeFooter(), refusal);
    EXPECT_EQ(currentModeIDs(), (QMap<quint32, qint32>{{1, 102}, {2, 202}}));
    // A reload would have moved the position to 1, where the current modes are. Staying at 2
    // leaves the user's choice in place for another try.
    EXPECT_EQ(model->index(), 2.0) << "the lists were not read again";

    // The text stays through later refusals and goes with the next accepted match.
    match(*model, 2);
    EXPECT_EQ(model->windowSizeFooter(), refusal);
    displayServices->setModeError(2, kDisplayErrorNone);
    match(*model, 2);
    ASSERT_TRUE(model->pending());
    EXPECT_EQ(model->windowSizeFooter(), defaultFooter);
    model->revertModes();
}

TEST_F(DisplaysSettingsModelTest, KeepAndRevertSetOnlyDisplaysStillThereAndReportFailures)
{
    auto model = makeModel();
    match(*model, 2);
    // The second display goes while the change waits.
    displayServices->setDisplays({displayServices->displays()[0]});
    model->keepModes();
    EXPECT_EQ(lastTransaction().result, kDisplayErrorNone);
    // The change still remembers both displays, but the transaction names only display 1, so the
    // one that has gone cannot make the whole keep fail.
    EXPECT_EQ(lastTransaction().modes, (QList<QPair<DisplayID, qint32>>{{1, 103}}));
    EXPECT_EQ(model->windowSizeFooter(), defaultFooter);

    // A keep the system refuses is not passed over in silence.
    setDisplays(2);
    // Puts the second display back into the model's lists, without which there would be no
    // proposals to match.
    model->reloadDisplays();
    match(*model, 0);
    // Set after the match, so the match goes through and only the keep is refused. The revert
    // below uses the same order.
    displayServices->setCompleteError(kDisplayErrorCannotComplete);
    model->keepModes();
    EXPECT_EQ(model->windowSizeFooter(),
              QStringLiteral("The display system did not keep these resolutions for later sessions."));

    // Nor is a refused revert.
    displayServices->setCompleteError(kDisplayErrorNone);
    match(*model, 2);
    displayServices->setCompleteError(kDisplayErrorCannotComplete);
    model->revertModes();
    // The change ends even though the revert failed. The footer is then the only sign that the
    // displays are still at the matched sizes.
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(model->windowSizeFooter(),
              QStringLiteral("The display system did not go back to the earlier resolutions."));
    displayServices->setCompleteError(kDisplayErrorNone);
}

TEST_F(DisplaysSettingsModelTest, ArrangementTestStartsOnceAndItsEndReloads)
{
    auto model = makeModel();
    ASSERT_TRUE(onFinish) << "the handler is installed when the tab appears";
    EXPECT_TRUE(model->canCheckArrangement());
    model->checkArrangement();
    EXPECT_EQ(testStarts, 1);
    EXPECT_FALSE(model->canCheckArrangement()) << "no second start while it runs";
    // Called again although canCheckArrangement is false: the method has to refuse by itself and
    // not rely on a disabled button.
    model->checkArrangement();
    EXPECT_EQ(testStarts, 1);

    // The test moved a display and kept it: reload at once, re-apply a second later.
    QSignalSpy refreshed(&engine(), &WallpaperManager::connectedScreensChanged);
    displayServices->display(2)->currentMode = displayServices->display(2)->modes[2];
    // Cleared before the handler is called, since the model asks the hook whether a test is still
    // running when it decides if another may start.
    testRunning = false;
    onFinish(true);
    EXPECT_EQ(model->displays()[1].current.width, 1600);
    EXPECT_TRUE(model->canCheckArrangement());
    // The lists are already up to date here, while the engine's refresh waits out the full second.
    EXPECT_EQ(refreshed.count(), 0);
    clock.advance(1000ms);
    EXPECT_EQ(refreshed.count(), 1);

    // Cancelled or unchanged: only the reload.
    displayServices->display(2)->currentMode = displayServices->display(2)->modes[1];
    onFinish(false);
    EXPECT_EQ(model->displays()[1].current.width, 1250);
    clock.advance(2000ms);
    EXPECT_EQ(refreshed.count(), 1);

    // Without an arrangement test there is nothing to start.
    EXPECT_FALSE(makeModel(false)->canCheckArrangement());
}

// The Displays tab's model over the stand-in for GNOME's DisplayConfig service
// in its logical layout mode, where the layout rule moves a resized
// display's neighbours.
class DisplaysOnMutterTest : public SettingsFixture {
protected:
    // When the fake cannot start, the skip returns from here with mutter still null, and the test
    // body does not run. TearDown still does, which is fine because resetting a null pointer does
    // nothing.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // A 27" 4K monitor at scale 1 and a 25" 1440p one centred beside it.
        QString why;
        // The second monitor's y of 360 is what centres it: (2160 - 1440) / 2. The tests depend on
        // this offset coming back.
        if (!fake.start(test::FakeMutter::state(1,
                                                {test::FakeMutter::monitor("DP-1", "Dell", 3840, 2160, 597),
                                                 test::FakeMutter::monitor("HDMI-1", "LG", 2560, 1440, 553)},
                                                {test::FakeMutter::logical(0, 0, 1.0, true, "DP-1"),
                                                 test::FakeMutter::logical(3840, 360, 1.0, false, "HDMI-1")}),
                        &why))
            GTEST_SKIP() << why.toStdString();
        mutter = std::make_shared<CompositorDisplayServices>(std::make_unique<MutterBackend>(fake.connection()),
                                                             EdidLookup());
        // The engine has to work on the same services object the tests query, so that a match made
        // by the model shows up in boundsOf.
        adjustServices = [this](WallpaperManager::Services& s) { s.displayServices = mutter; };
    }
    void TearDown() override
    {
        mutter.reset();
        SettingsFixture::TearDown();
    }

    // The display named `name` and its bounds.
    QRectF boundsOf(const QString& name)
    {
        // A failed read counts as an empty list, and a name that is not found gives an empty
        // rectangle. Either one fails the comparison in the test instead of stopping it here.
        for (DisplayID d : mutter->activeDisplayList().value_or(QList<DisplayID>()))
            if (mutter->localizedName(d).contains(name))
                return mutter->bounds(d);
        return {};
    }

    // Selects the proposal that puts the 4K monitor at 1.5 and the 1440p one
    // at 1 (both 1440 points high) and matches it.
    void matchEqualHeights(DisplaysSettingsModel& model)
    {
        // Searches by result and not by a fixed position, so the test does not depend on how many
        // proposals there are. At scale 1.5 the 4K monitor is 2160 / 1.5 = 1440 points high, the
        // same as the other at scale 1.
        for (qsizetype i = 0; i < model.options().size(); ++i) {
            const auto& modes = model.options()[i].modes;
            if (std::all_of(modes.begin(), modes.end(), [](const ScreenMode& m) { return m.height == 1440; })) {
                model.setIndex(double(i));
                model.matchWindowSizes(model.options()[i]);
                return;
            }
        }
        // Records the failure without ending the test; the caller's check for a pending change
        // then stops it.
        ADD_FAILURE() << "no proposal of equal heights";
    }

    // Declared before mutter so that it is destroyed after it, because the backend talks over this
    // object's connection.
    test::FakeMutter fake;
    std::shared_ptr<CompositorDisplayServices> mutter;
};

TEST_F(DisplaysOnMutterTest, EveryWayBackPutsTheCentredNeighbourBackWhereItStood)
{
    const QRectF dell(0, 0, 3840, 2160), lg(3840, 360, 2560, 1440);
    // Each way receives the owning pointer by reference, as the last one has to destroy the model
    // itself.
    const QList<std::pair<const char*, std::function<void(std::unique_ptr<DisplaysSettingsModel>&)>>> ways{
        {"Revert", [](auto& model) { model->revertModes(); }},
        {"the countdown running out",
         [this](auto&) {
             for (int second = 0; second < DisplaysSettingsModel::countdownSeconds; ++second)
                 clock.advance(1000ms);
         }},
        {"leaving the tab", [](auto& model) { model->disappeared(); }},
        {"the model going", [](auto& model) { model.reset(); }},
    };
    for (const auto& [name, goBack] : ways) {
        SCOPED_TRACE(name);
        // Every round starts with a new model on the layout the previous round restored, so a way
        // that fails to restore it also upsets those after it.
        auto model = std::make_unique<DisplaysSettingsModel>(engine());
        model->appeared();
        matchEqualHeights(*model);
        ASSERT_TRUE(model->pending());
        // Equal heights: the neighbour stands flush at the top, and the
        // centring can no longer be told from the layout.
        EXPECT_EQ(boundsOf("LG"), QRectF(2560, 0, 2560, 1440));
        goBack(model);
        mutter->activeDisplayList();
        EXPECT_EQ(boundsOf("Dell"), dell);
        EXPECT_EQ(boundsOf("LG"), lg);
        // Asks the fake service itself, so the scales are confirmed where they are applied and not
        // only in what the client side reports.
        const QJsonObject state = fake.state();
        const QJsonArray logicals = state["logical_monitors"].toArray();
        ASSERT_EQ(logicals.size(), 2);
        EXPECT_EQ(logicals[0].toObject()["scale"].toDouble(), 1.0);
        EXPECT_EQ(logicals[1].toObject()["scale"].toDouble(), 1.0);
    }
}

TEST_F(DisplaysSettingsModelTest, PlacementTextsAndForgettingOneLayout)
{
    using Side = PortArrangements::Side;
    const auto placement = [](const char* name, const char* type, qint64 number, Side side) {
        return PortArrangements::Placement{QString::fromLatin1(name), {QString::fromLatin1(type), number}, side};
    };
    EXPECT_EQ(DisplaysSettingsModel::placementText(placement("Side", "USB-C", 12, Side::Right)),
              QStringLiteral("Side on USB-C 12, right"));
    EXPECT_EQ(DisplaysSettingsModel::placementText(placement("Low", "DVI", 1, Side::Below)),
              QStringLiteral("Low on DVI 1, below"));

    auto model = makeModel();
    PortArrangements arrangements;
    arrangements.entries = {{QStringLiteral("A"), {}, {}}, {QStringLiteral("B"), {}, {}}};
    settings->setPortArrangements(arrangements);
    model->forgetPortArrangement(QStringLiteral("A"));
    ASSERT_EQ(settings->portArrangements().entries.size(), 1);
    EXPECT_EQ(settings->portArrangements().entries[0].key, QStringLiteral("B"));
    // Reads the saved data back and parses it, which shows that forgetting a layout reaches the
    // stored defaults and not just the settings object in memory.
    const auto stored = PortArrangements::fromJsonData(
        defaults->object(QStringLiteral("portArrangements"))->toData().value_or(QByteArray()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->entries.size(), 1);
}

} // namespace
