#include "platform/system/Clock.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <optional>

using namespace lunessa;
using namespace std::chrono_literals;

namespace {
QCoro::Task<void> sleepThenMark(Clock& clock, std::chrono::milliseconds d, int& marks)
{
    co_await clock.sleep(d);
    ++marks;
}

QCoro::Task<void> sleepContinuousThenMark(Clock& clock, std::chrono::milliseconds d, int& marks)
{
    co_await clock.sleepContinuous(d);
    ++marks;
}

// Counts its destruction: shows that a coroutine frame holding it was freed.
struct FrameProbe {
    int* destroyed;
    ~FrameProbe() { ++*destroyed; }
};

QCoro::Task<void> sleepHolding(Clock& clock, int& destroyed, int& marks, bool wallClock)
{
    const FrameProbe probe{&destroyed};
    if (wallClock)
        co_await clock.sleepUntil(clock.now().addSecs(60));
    else
        co_await clock.sleep(60s);
    ++marks;
}

// A coroutine awaiting a sleeping one, as an owner's task awaits a helper.
QCoro::Task<void> awaitSleeper(Clock& clock, int& destroyed, int& marks)
{
    const FrameProbe probe{&destroyed};
    QCoro::Task<void> inner = sleepHolding(clock, destroyed, marks, false);
    co_await std::move(inner);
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

// A suspend moves the wall clock and the continuous clock, not the
// monotonic one: only continuous sleepers are due after it.
TEST(ManualClock, ASuspendEndsContinuousSleepsOnly)
{
    ManualClock clock;
    int monotonicMarks = 0, continuousMarks = 0, laterMarks = 0;
    auto a = sleepThenMark(clock, 2000ms, monotonicMarks);
    auto b = sleepContinuousThenMark(clock, 2000ms, continuousMarks);
    auto c = sleepContinuousThenMark(clock, 9000ms, laterMarks);
    const QDateTime before = clock.now();
    clock.suspendFor(5000ms);
    EXPECT_EQ(monotonicMarks, 0);
    EXPECT_EQ(continuousMarks, 1);
    EXPECT_EQ(laterMarks, 0);
    EXPECT_EQ(clock.monotonicMs(), 0);
    EXPECT_EQ(before.msecsTo(clock.now()), 5000);
    clock.advance(2000ms);
    EXPECT_EQ(monotonicMarks, 1);
    EXPECT_EQ(laterMarks, 0);
    clock.advance(2000ms);
    EXPECT_EQ(laterMarks, 1);
}

// The system clock's continuous sleep runs on the clock that counts a
// suspend (CLOCK_BOOTTIME) and resumes like any other sleep.
TEST(SystemClock, AContinuousSleepResumes)
{
    int marks = 0;
    QCoro::waitFor(sleepContinuousThenMark(systemClock(), 20ms, marks));
    EXPECT_EQ(marks, 1);
}

TEST(ManualClock, SleepersLeftWaitingEndWithTheClockAndRunNothingAfterTheSleep)
{
    // Tasks nobody holds, like those an object starts and forgets.
    int destroyed = 0, marks = 0;
    {
        ManualClock clock;
        sleepHolding(clock, destroyed, marks, false);
        sleepHolding(clock, destroyed, marks, true);
        awaitSleeper(clock, destroyed, marks);
        EXPECT_EQ(clock.sleeperCount(), 3);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 4) << "every frame, the awaiting one included, is freed";
    EXPECT_EQ(marks, 0) << "no code after a cancelled sleep runs";

    // A task still held when the clock goes is finished, and freed with its holder.
    destroyed = 0;
    std::optional<QCoro::Task<void>> held;
    {
        ManualClock clock;
        held.emplace(sleepHolding(clock, destroyed, marks, false));
    }
    EXPECT_TRUE(held->isReady());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(marks, 0);
}
