/*
 * Checks that coroutines sleeping on a ManualClock wake exactly when advance() reaches their
 * deadlines, in steps the test controls.
 */
#include "platform/Clock.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace lunessa;
using namespace std::chrono_literals;

namespace {
// Holds references across the suspension, so the clock and the counter must outlive the returned
// task.
QCoro::Task<void> sleepThenMark(Clock& clock, std::chrono::milliseconds d, int& marks)
{
    co_await clock.sleep(d);
    ++marks;
}
} // namespace

TEST(ManualClock, SleepersResumeOnlyWhenTheirDeadlinePasses)
{
    ManualClock clock;
    int shortMarks = 0, longMarks = 0;
    auto a = sleepThenMark(clock, 2000ms, shortMarks);
    auto b = sleepThenMark(clock, 3000ms, longMarks);
    EXPECT_EQ(clock.sleeperCount(), 2);
    clock.advance(1999ms);
    EXPECT_EQ(shortMarks, 0);
    clock.advance(1ms);
    EXPECT_EQ(shortMarks, 1);
    EXPECT_EQ(longMarks, 0);
    clock.advance(1000ms);
    EXPECT_EQ(longMarks, 1);
    EXPECT_EQ(clock.sleeperCount(), 0);
    EXPECT_EQ(clock.monotonicMs(), 3000);
}
