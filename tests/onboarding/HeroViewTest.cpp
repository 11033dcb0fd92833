/*
 * Drives a HeroView with a ManualClock and checks what it shows at chosen moments. The clock's
 * time of day sets the position in the photo loops, while advancing it carries the cross-fade
 * between wallpaper types. The selected type and the reduced-motion flag decide whether the
 * timeline runs or stands still. Clickable credit areas are read after grab(), which renders the
 * widget.
 */
#include "model/ClockTimeText.h"
#include "onboarding/HeroPhotos.h"
#include "onboarding/HeroView.h"
#include "platform/system/Clock.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <chrono>

namespace lunessa {
namespace {

QDateTime loopTime(double seconds)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(seconds * 1000));
}

TEST(HeroView, TimelineRunsOnlyWhileSomethingMoves)
{
    ManualClock clock(loopTime(120 + 5.5));
    HeroView hero(WallpaperType::dynamic, false, clock);
    hero.resize(600, 260);
    EXPECT_TRUE(hero.isTimelineRunning());
    EXPECT_DOUBLE_EQ(hero.currentClock().day, 125.5);
    clock.setNow(loopTime(126));
    EXPECT_DOUBLE_EQ(hero.currentClock().day, 126);
    EXPECT_EQ(hero.clockCaption(), formatClockTime(12, 0, QLocale()));

    // Static pauses the timeline: the time stands still.
    hero.setSelectedType(WallpaperType::standard);
    EXPECT_FALSE(hero.isTimelineRunning());
    clock.setNow(loopTime(200));
    // The clock has moved on to 200, but the paused view keeps the 126 it had when the type
    // changed.
    EXPECT_DOUBLE_EQ(hero.currentClock().day, 126);

    hero.setSelectedType(WallpaperType::appearance);
    EXPECT_TRUE(hero.isTimelineRunning());
    // Resuming takes up the clock's present time instead of continuing from 126.
    EXPECT_DOUBLE_EQ(hero.currentClock().themed, 200);
}

TEST(HeroView, ReducedMotionShowsTheMiddayFrame)
{
    ManualClock clock(loopTime(3.0));
    HeroView hero(WallpaperType::dynamic, true, clock);
    EXPECT_FALSE(hero.isTimelineRunning());
    // With reduced motion the day time is fixed at 6.0, which is 12 o'clock, and moving the clock
    // does not change it.
    EXPECT_EQ(hero.currentClock(), (HeroClock{0, HeroDayPhoto::midday()}));
    EXPECT_EQ(hero.clockCaption(), formatClockTime(12, 0, QLocale()));
    clock.setNow(loopTime(9.0));
    EXPECT_EQ(hero.currentClock(), (HeroClock{0, HeroDayPhoto::midday()}));
}

TEST(HeroView, TypeChangeCrossFadesTheScenes)
{
    ManualClock clock;
    HeroView hero(WallpaperType::dynamic, false, clock);
    EXPECT_DOUBLE_EQ(hero.sceneOpacity(WallpaperType::dynamic), 1);
    hero.setSelectedType(WallpaperType::standard);
    // Two halves must add up to the full duration for the final opacities to be exact, so
    // crossFadeMs has to be even.
    clock.advance(std::chrono::milliseconds(HeroView::crossFadeMs / 2));
    EXPECT_NEAR(hero.sceneOpacity(WallpaperType::dynamic), 0.5, 1e-6);
    EXPECT_NEAR(hero.sceneOpacity(WallpaperType::standard), 0.5, 1e-6);
    clock.advance(std::chrono::milliseconds(HeroView::crossFadeMs / 2));
    EXPECT_DOUBLE_EQ(hero.sceneOpacity(WallpaperType::dynamic), 0);
    EXPECT_DOUBLE_EQ(hero.sceneOpacity(WallpaperType::standard), 1);
}

TEST(HeroView, OnlyTheVisibleCreditTakesClicks)
{
    ManualClock clock(loopTime(0.5)); // day loop: the 23-hour photo alone
    HeroView hero(WallpaperType::standard, false, clock);
    hero.resize(600, 260);
    hero.grab();
    ASSERT_EQ(hero.linkAreas().size(), 2); // the author and the service
    EXPECT_EQ(hero.linkAreas()[0].url, credit(HeroPhoto::day).profile);
    EXPECT_EQ(hero.linkAreas()[1].url, credit(HeroPhoto::day).page);
    for (const HeroView::LinkArea& link : hero.linkAreas())
        EXPECT_GT(link.rect.top(), 200);

    // Mid cross-fade of the light/dark loop's credits, neither is clickable at o = 0.
    hero.setSelectedType(WallpaperType::appearance);
    // Finishes the fade between the types first. The setNow() that follows then fixes the loop
    // position, whatever the advance did to it.
    clock.advance(std::chrono::milliseconds(HeroView::crossFadeMs));
    clock.setNow(loopTime(3.0)); // blend 0.5: both credits at opacity 0
    hero.grab();
    EXPECT_TRUE(hero.linkAreas().isEmpty());
    clock.setNow(loopTime(4.0)); // night: its credit alone
    hero.grab();
    EXPECT_EQ(hero.linkAreas().size(), 2);
}

} // namespace
} // namespace lunessa
