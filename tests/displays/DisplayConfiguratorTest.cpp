/*
 * Drives DisplayConfigurator against simulated display services that record each transaction and
 * apply it to their own displays. Tests change the simulated displays or inject an error, make a
 * call, then compare the recorded transactions, the resulting bounds or modes, and the captured
 * log. A transaction without a completion value is one that was begun but not carried through.
 * Injected errors stay in force until set back, so their order within a test matters.
 */
#include "LogCapture.h"

#include "displays/DisplayConfigurator.h"
#include "support/SimulatedDisplayServices.h"
#include "support/SimulatedPortRegistry.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace lunessa;
using ::testing::ElementsAre;
using Display = SimulatedDisplayServices::Display;

namespace {

DisplayMode mode(qint32 id, int w, int h, int pw, int ph, double hz = 60.0, bool usable = true)
{
    return {id, w, h, pw, ph, hz, usable};
}

// The current mode takes its size from the bounds and its ID from ten times the display ID, so
// display 1 starts in mode 10 and display 2 in mode 20. Added modes need other IDs to be told
// apart.
Display display(DisplayID id, DisplayIdentity identity, QRectF bounds, QString name = {})
{
    Display d;
    d.id = id;
    d.identity = identity;
    d.bounds = bounds;
    d.name = std::move(name);
    d.currentMode = mode(qint32(id) * 10, int(bounds.width()), int(bounds.height()), int(bounds.width()),
                         int(bounds.height()));
    d.modes = {*d.currentMode};
    return d;
}

// GoogleTest builds a new fixture for each test, so errors, filters and extra displays set in one
// do not reach the next.
class DisplayConfiguratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The identities give the keys 16-9-0 and 30-40-50 used below. Display 2 starts at x 1920,
        // exactly where display 1 ends, so the two share an edge.
        services.setDisplays({display(1, {16, 9, 0}, {0, 0, 1920, 1080}, QStringLiteral("Main")),
                              display(2, {30, 40, 50}, {1920, 0, 2560, 1440}, QStringLiteral("Side"))});
    }

    SimulatedDisplayServices services;
};

TEST_F(DisplayConfiguratorTest, ListsDisplaysWithoutMirrorsAndNamesThem)
{
    // The mirror has no name, which is why asking for its name gives the general "Display". It can
    // still be looked up by ID, though it is missing from the list and the origins.
    Display mirror = display(3, {7, 7, 7}, {0, 0, 1920, 1080});
    mirror.mirrorOf = 1;
    services.addDisplay(mirror);

    EXPECT_THAT(DisplayConfigurator::activeDisplayIDs(services), ElementsAre(1u, 2u));
    EXPECT_EQ(DisplayConfigurator::displayKey(services, 2), QStringLiteral("30-40-50"));
    EXPECT_EQ(DisplayConfigurator::displayName(services, 1), QStringLiteral("Main"));
    EXPECT_EQ(DisplayConfigurator::displayName(services, 3), QStringLiteral("Display"));
    EXPECT_EQ(DisplayConfigurator::currentDisplayOrigins(services),
              (DisplayConfigurator::Origins{{1, QPointF(0, 0)}, {2, QPointF(1920, 0)}}));
}

TEST_F(DisplayConfiguratorTest, UnreadableListGivesEmptyResultsAndNoRestore)
{
    services.setListFails(true);
    SimulatedPortRegistry registry;
    EXPECT_TRUE(DisplayConfigurator::activeDisplayIDs(services).isEmpty());
    EXPECT_TRUE(DisplayConfigurator::scalingDisplays(services, {}).isEmpty());
    EXPECT_TRUE(DisplayConfigurator::portLayoutDisplays(services, registry).isEmpty());
    EXPECT_TRUE(DisplayConfigurator::currentDisplayOrigins(services).isEmpty());
    // The key is that of display 1, so only the unreadable list can make this fail. The failure
    // comes before any transaction is begun.
    EXPECT_FALSE(DisplayConfigurator::restoreDisplayOrigins(services, {{QStringLiteral("16-9-0"), {5, 5}}}));
    EXPECT_EQ(services.beginCount(), 0);
}

TEST_F(DisplayConfiguratorTest, OriginsAreRoundedHalfAwayFromZero)
{
    // The last argument picks how long the change lasts: false completes the transaction for the
    // session, true permanently.
    ASSERT_TRUE(DisplayConfigurator::setDisplayOrigins(services, {{2, QPointF(100.5, -100.5)}}, false));
    const auto transactions = services.transactions();
    ASSERT_EQ(transactions.size(), 1);
    EXPECT_THAT(transactions[0].origins, ElementsAre(qMakePair(DisplayID(2), QPoint(101, -101))));
    EXPECT_EQ(transactions[0].completion, DisplayConfigureOption::ForSession);
    EXPECT_EQ(services.bounds(2).topLeft(), QPointF(101, -101));
}

TEST_F(DisplayConfiguratorTest, OriginsNoIntegerCanHoldCancelTheWholeTransaction)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The range is checked after rounding: -2147483648.6 becomes -2147483649, one below the
    // smallest 32-bit integer, while -2147483648.4 further down still rounds to a value that fits.
    for (QPointF bad : {QPointF(nan, 0), QPointF(0, inf), QPointF(3e9, 0), QPointF(0, -2147483648.6)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(bad.x()).arg(bad.y()).toStdString());
        test::LogCapture log("displays");
        // Display 1 gets a valid target, so finding it still at 0,0 shows that one bad origin also
        // drops the good move.
        EXPECT_FALSE(DisplayConfigurator::setDisplayOrigins(services, {{1, QPointF(-50, 0)}, {2, bad}}, true));
        EXPECT_TRUE(log.messages().contains(QStringLiteral("Configuring the displays failed")));
        EXPECT_FALSE(services.transactions().last().completion.has_value());
        EXPECT_EQ(services.bounds(1).topLeft(), QPointF(0, 0));
    }
    // The extreme values that still fit are passed on.
    EXPECT_TRUE(DisplayConfigurator::setDisplayOrigins(services, {{2, QPointF(2147483647.4, -2147483648.4)}}, false));
    // The smallest int is written as a subtraction because 2147483648 itself does not fit an int.
    EXPECT_THAT(services.transactions().last().origins,
                ElementsAre(qMakePair(DisplayID(2), QPoint(2147483647, -2147483647 - 1))));
}

TEST_F(DisplayConfiguratorTest, TransactionFailuresAreLoggedAndReported)
{
    {
        test::LogCapture log("displays");
        // Each block injects its error at a later point: beginning, completing, then setting one
        // origin. The first two must be set back, or the next block would fail for the wrong
        // reason.
        services.setBeginError(kDisplayErrorFailure);
        EXPECT_FALSE(DisplayConfigurator::setDisplayOrigins(services, {{2, QPointF(0, 1080)}}, false));
        EXPECT_THAT(log.messages(), ElementsAre(QStringLiteral("Beginning a display configuration failed")));
        EXPECT_EQ(log.types().value(0), QtWarningMsg);
        services.setBeginError(kDisplayErrorNone);
    }
    {
        test::LogCapture log("displays");
        services.setCompleteError(kDisplayErrorCannotComplete);
        EXPECT_FALSE(DisplayConfigurator::setDisplayOrigins(services, {{2, QPointF(0, 1080)}}, true));
        EXPECT_THAT(log.messages(), ElementsAre(QStringLiteral("Completing the display configuration failed: 1007")));
        services.setCompleteError(kDisplayErrorNone);
    }
    {
        test::LogCapture log("displays");
        services.setOriginError(2, kDisplayErrorIllegalArgument);
        // Display 1 is accepted and display 2 refused, which leaves the transaction without a
        // completion.
        EXPECT_FALSE(DisplayConfigurator::setDisplayOrigins(services, {{1, QPointF(0, 0)}, {2, QPointF(0, 1080)}}, true));
        EXPECT_THAT(log.messages(), ElementsAre(QStringLiteral("Configuring the displays failed")));
        EXPECT_FALSE(services.transactions().last().completion.has_value());
    }
    // Checked once after all three failures: none of them may have moved display 2.
    EXPECT_EQ(services.bounds(2).topLeft(), QPointF(1920, 0));
}

TEST_F(DisplayConfiguratorTest, ModeNoLongerOfferedCancelsEveryChange)
{
    const DisplayMode smaller = mode(21, 1280, 720, 2560, 1440);
    services.display(2)->modes.append(smaller);
    const DisplayMode other = mode(11, 1280, 720, 1280, 720);
    services.display(1)->modes.append(other);

    test::LogCapture log("displays");
    // Mode 11 is on offer for display 1, but 99 is not for display 2. The whole request must fail,
    // so display 1 stays in mode 10.
    DisplayConfigurator::Modes modes{{1, ScreenMode{11, 1280, 720, 1280, 720, 60.0}},
                                     {2, ScreenMode{99, 1280, 720, 2560, 1440, 60.0}}};
    EXPECT_FALSE(DisplayConfigurator::setDisplayModes(services, modes, false));
    EXPECT_THAT(log.messages(), ElementsAre(QStringLiteral("Display 2 no longer offers mode 99"),
                                            QStringLiteral("Configuring the displays failed")));
    EXPECT_FALSE(services.transactions().last().completion.has_value());
    EXPECT_EQ(services.currentMode(1)->modeID, 10);

    // The index is the display ID, not a position. Only the missing mode is replaced, so the
    // success below shows that the rest of the request was valid all along.
    modes[2].modeID = 21;
    EXPECT_TRUE(DisplayConfigurator::setDisplayModes(services, modes, true));
    EXPECT_EQ(services.currentMode(1), other);
    EXPECT_EQ(services.currentMode(2), smaller);
    EXPECT_EQ(services.transactions().last().completion, DisplayConfigureOption::Permanently);
}

TEST_F(DisplayConfiguratorTest, RestoreByKeyMovesOnlyConnectedDisplaysAndTheFirstOfATwin)
{
    // With no connected display matching a key there is nothing to move, so no transaction is
    // begun at all.
    EXPECT_FALSE(DisplayConfigurator::restoreDisplayOrigins(services, {{QStringLiteral("1-2-3"), {0, 0}}}));
    EXPECT_EQ(services.beginCount(), 0);

    // Display 3 has the same identity as display 2 and therefore the same key. Only display 2,
    // listed first, takes the saved origin; moving both would put them on the same spot.
    services.addDisplay(display(3, {30, 40, 50}, {-1920, 0, 1920, 1080}));
    ASSERT_TRUE(DisplayConfigurator::restoreDisplayOrigins(
        services, {{QStringLiteral("30-40-50"), {0, 1080}}, {QStringLiteral("1-2-3"), {7, 7}}}));
    const auto last = services.transactions().last();
    EXPECT_THAT(last.origins, ElementsAre(qMakePair(DisplayID(2), QPoint(0, 1080))));
    EXPECT_EQ(last.completion, DisplayConfigureOption::Permanently);
}

// There are always six candidates. The first is the full step and each later one goes a point
// further the same way, so -10 from x 100 gives 90 down to 85. An axis with step 0 stays put, and
// a step of 0,0 gives the same point six times.
TEST(DisplayConfiguratorNudge, CandidatesGrowByOnePointInTheDirectionOfTheStep)
{
    using DisplayConfigurator::nudgeCandidates;
    EXPECT_THAT(nudgeCandidates({100, 50}, 1, 0),
                ElementsAre(QPointF(101, 50), QPointF(102, 50), QPointF(103, 50), QPointF(104, 50),
                            QPointF(105, 50), QPointF(106, 50)));
    EXPECT_THAT(nudgeCandidates({100, 50}, -10, 0),
                ElementsAre(QPointF(90, 50), QPointF(89, 50), QPointF(88, 50), QPointF(87, 50),
                            QPointF(86, 50), QPointF(85, 50)));
    EXPECT_THAT(nudgeCandidates({0, 0}, 0, -1),
                ElementsAre(QPointF(0, -1), QPointF(0, -2), QPointF(0, -3), QPointF(0, -4), QPointF(0, -5),
                            QPointF(0, -6)));
    EXPECT_EQ(nudgeCandidates({3, 4}, 0, 0), QList<QPointF>(6, QPointF(3, 4)));
}

TEST_F(DisplayConfiguratorTest, NudgeRetriesUntilThePositionChanges)
{
    // The system snaps moves of less than 3 points back.
    services.setOriginFilter([](DisplayID, QPointF requested, QPointF before) {
        return std::abs(requested.x() - before.x()) < 3 && std::abs(requested.y() - before.y()) < 3 ? before
                                                                                                   : requested;
    });
    // Down, along the edge display 2 shares with display 1.
    EXPECT_TRUE(DisplayConfigurator::nudgeDisplay(services, 2, 0, 1));
    ASSERT_EQ(services.transactions().size(), 3);
    EXPECT_EQ(services.bounds(2).topLeft(), QPointF(1920, 3));
    EXPECT_EQ(services.transactions().last().completion, DisplayConfigureOption::ForSession);

    const auto before = services.transactions().size();
    // A zero step never changes the position, so all six candidates are tried before the nudge
    // gives up.
    EXPECT_FALSE(DisplayConfigurator::nudgeDisplay(services, 2, 0, 0));
    EXPECT_EQ(services.transactions().size(), before + 6);

    // A failed transaction ends the nudge at once instead of moving on to the next candidate: one
    // more transaction is recorded, not six.
    services.setCompleteError(kDisplayErrorFailure);
    EXPECT_FALSE(DisplayConfigurator::nudgeDisplay(services, 2, 0, 10));
    EXPECT_EQ(services.transactions().size(), before + 7);
}

TEST_F(DisplayConfiguratorTest, ScalingSnapshotsAndDiagonalOverrides)
{
    services.display(2)->physicalSizeMM = QSizeF(600, 340);
    services.display(2)->modes = {mode(20, 2560, 1440, 2560, 1440), mode(22, 1280, 720, 2560, 1440),
                  mode(23, 1920, 1080, 1920, 1080, 60, /*usable*/ false)};
    services.display(1)->physicalSizeMM = QSizeF(500, 280);
    services.addDisplay(display(3, {5, 5, 5}, {-800, 0, 800, 600}));
    // Without a current mode display 3 gets no scaling snapshot, which is why two are expected
    // from three displays.
    services.display(3)->currentMode.reset();

    auto snapshots = DisplayConfigurator::scalingDisplays(services, {});
    ASSERT_EQ(snapshots.size(), 2);
    EXPECT_EQ(snapshots[1].id, 2u);
    EXPECT_EQ(snapshots[1].key, QStringLiteral("30-40-50"));
    EXPECT_EQ(snapshots[1].name, QStringLiteral("Side"));
    EXPECT_EQ(snapshots[1].modes.size(), 2); // the mode not meant for a desktop is left out
    EXPECT_DOUBLE_EQ(snapshots[1].physicalWidthMM, 600);
    // The display without a current mode still has a place and an origin.
    EXPECT_EQ(DisplayConfigurator::currentDisplayOrigins(services).size(), 3);
    SimulatedPortRegistry registry;
    EXPECT_EQ(DisplayConfigurator::portLayoutDisplays(services, registry).size(), 3);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double diagonal;
        double expected;
    };
    // A diagonal of 27 inches is 685.8 mm; at the 16:9 shape of the modes the width is 685.8 * 16
    // / sqrt(337), or 597.73. The shape of the reported 600 by 340 mm would give about 596.7 and
    // fail. Zero, negative, NaN and infinite diagonals are ignored, leaving the reported 600.
    for (Case c : {Case{27, 597.73}, Case{0, 600}, Case{-3, 600}, Case{nan, 600},
                   Case{std::numeric_limits<double>::infinity(), 600}}) {
        SCOPED_TRACE(c.diagonal);
        auto snapshot = DisplayConfigurator::scalingDisplay(services, 2, {{QStringLiteral("30-40-50"), c.diagonal}});
        ASSERT_TRUE(snapshot);
        EXPECT_NEAR(snapshot->physicalWidthMM, c.expected, 0.01);
    }

    // No usable mode and a current mode of height 0: no aspect, so an override gives 0.
    services.display(2)->modes.clear();
    services.display(2)->currentMode = mode(24, 1280, 0, 1280, 0);
    // The override of 27 is valid in itself, so the reported width of 600 does not come back as a
    // fallback; callers have to cope with a width of 0.
    auto flat = DisplayConfigurator::scalingDisplay(services, 2, {{QStringLiteral("30-40-50"), 27}});
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->physicalWidthMM, 0);
}

} // namespace
