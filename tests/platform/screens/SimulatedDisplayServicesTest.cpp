/*
 * Pins down how the simulated display services treat a configuration: changes are collected in a
 * transaction, take effect on completion and are dropped if it is destroyed first. After
 * completion the display at (0, 0) is the main one, and the whole space is shifted if no display
 * was placed there.
 */
#include "support/SimulatedDisplayServices.h"

#include <gmock/gmock.h>

using namespace lunessa;

namespace {

void setTwoDisplays(SimulatedDisplayServices& services)
{
    SimulatedDisplayServices::Display a;
    a.id = 1;
    a.bounds = {0, 0, 1920, 1080};
    SimulatedDisplayServices::Display b;
    b.id = 2;
    b.bounds = {1920, 0, 1280, 1024};
    // The only mode display 2 offers is number 7, so asking for number 8 is refused.
    b.modes = {{7, 1024, 768, 1024, 768, 60.0, true}};
    services.setDisplays({a, b});
}

TEST(SimulatedDisplayServices, TransactionContract)
{
    SimulatedDisplayServices services;
    setTwoDisplays(services);
    {
        auto configuration = services.beginConfiguration();
        ASSERT_TRUE(configuration);
        EXPECT_EQ(configuration->configureOrigin(9, 0, 0), kDisplayErrorIllegalArgument);
        EXPECT_EQ(configuration->configureMode(2, {8, 1, 1, 1, 1, 60.0, true}), kDisplayErrorIllegalArgument);
        // Accepted after two refused calls: an error does not end the transaction.
        EXPECT_EQ(configuration->configureOrigin(2, 5, 5), kDisplayErrorNone);
        // Destroyed unfinished: cancelled, nothing moves.
    }
    EXPECT_EQ(services.bounds(2).topLeft(), QPointF(1920, 0));
    EXPECT_FALSE(services.transactions().last().completion);

    auto configuration = services.beginConfiguration();
    // The mode is found by its number alone; the zeros are ignored and the size of 1024 x 768
    // comes from the display's own list.
    EXPECT_EQ(configuration->configureMode(2, {7, 0, 0, 0, 0, 0, true}), kDisplayErrorNone);
    // Display 1 still stands at (0, 0) here; an overlap between two steps is accepted.
    EXPECT_EQ(configuration->configureOrigin(2, 0, 0), kDisplayErrorNone);
    EXPECT_EQ(configuration->configureOrigin(1, 1024, 0), kDisplayErrorNone);
    EXPECT_EQ(configuration->complete(DisplayConfigureOption::Permanently), kDisplayErrorNone);
    EXPECT_EQ(configuration->configureOrigin(1, 0, 0), kDisplayErrorInvalidOperation);
    EXPECT_EQ(configuration->complete(DisplayConfigureOption::ForSession), kDisplayErrorInvalidOperation);

    // The display placed at (0, 0) is the main display now, listed first.
    EXPECT_EQ(services.activeDisplayList(), (QList<DisplayID>{2, 1}));
    EXPECT_EQ(services.bounds(2), QRectF(0, 0, 1024, 768));
    EXPECT_EQ(services.bounds(1), QRectF(1024, 0, 1920, 1080));
}

TEST(SimulatedDisplayServices, MovingTheMainDisplayShiftsTheSpace)
{
    SimulatedDisplayServices services;
    setTwoDisplays(services);
    auto configuration = services.beginConfiguration();
    EXPECT_EQ(configuration->configureOrigin(1, 0, 100), kDisplayErrorNone);
    EXPECT_EQ(configuration->complete(DisplayConfigureOption::ForSession), kDisplayErrorNone);
    EXPECT_EQ(services.bounds(1).topLeft(), QPointF(0, 0));
    // Display 1 was put at (0, 100), so 100 is taken from both y values: it returns to (0, 0) and
    // display 2 goes from 0 to -100.
    EXPECT_EQ(services.bounds(2).topLeft(), QPointF(1920, -100));
}

} // namespace
