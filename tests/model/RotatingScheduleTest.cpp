/*
 * Pins the arithmetic that spreads a number of images over a day of 1440 minutes. The tests go
 * from choice to result: which lengths suit a number of images, which of them a wanted length
 * becomes, the slots it cuts the day into, and the images' start times. Extreme and negative
 * numbers hold the behaviour at the edges of int.
 */
#include "model/RotatingSchedule.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lunessa;

// Google Test finds this by argument-dependent lookup, so it must sit in QString's own namespace,
// which a Qt build can choose.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

TEST(RotatingSchedule, OptionsByNumberOfImages)
{
    // A length is offered when images times length fits in 1440 minutes. For 3 images 480 just
    // fits and 720 does not; for 97 even 15 is too long, as 97 * 15 = 1455.
    const QList<int> all{15, 30, 60, 120, 180, 240, 360, 480, 720};
    const struct {
        int images;
        QList<int> expected;
    } cases[] = {
        {-1, {}},
        {0, {}},
        {1, all},
        {2, all},
        {3, all.mid(0, 8)},
        {4, all.mid(0, 7)},
        {6, all.mid(0, 6)},
        {8, all.mid(0, 5)},
        {12, all.mid(0, 4)},
        {16, {15, 30, 60}},
        {24, {15, 30, 60}},
        {48, {15, 30}},
        {96, {15}},
        {97, {}},
        {std::numeric_limits<int>::max(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rotationOptions(c.images), c.expected) << c.images;
}

TEST(RotatingSchedule, Snapping)
{
    // The result is the longest offered length not above the wanted one, not the nearest: 100 for
    // 3 images becomes 60 although 120 is closer. A wanted length below them all becomes the
    // longest offered.
    const struct {
        int wanted;
        int images;
        std::optional<int> expected;
    } cases[] = {
        {480, 3, 480}, {720, 3, 480}, {200, 3, 180}, {100, 3, 60}, {10, 3, 480}, {1000, 3, 480},
        {60, 16, 60},  {720, 16, 60}, {15, 96, 15},  {60, 97, std::nullopt},   {60, 0, std::nullopt},
        {std::numeric_limits<int>::min(), 2, 720},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snappedRotation(c.wanted, c.images), c.expected) << c.wanted << " for " << c.images;
}

TEST(RotatingSchedule, Slots)
{
    // Images repeat in order until the day is full: slot 5 starts at minute 300 and shows image 1.
    const QList<RotationSlot> four = rotationSlots(4, 60);
    ASSERT_EQ(four.size(), 24);
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(four[k], (RotationSlot{k * 60, k % 4}));

    // The count is 1440 / minutes, but one slot remains even when the length exceeds a day.
    const struct {
        int minutes;
        qsizetype count;
    } counts[] = {{15, 96}, {60, 24}, {180, 8}, {480, 3}, {720, 2}, {1440, 1}, {5000, 1}};
    for (const auto& c : counts)
        EXPECT_EQ(rotationSlots(3, c.minutes).size(), c.count) << c.minutes;

    // The length is not checked against the number of images.
    EXPECT_EQ(rotationSlots(5, 720), (QList<RotationSlot>{{0, 0}, {720, 1}}));
    EXPECT_TRUE(rotationSlots(0, 60).isEmpty());
    EXPECT_TRUE(rotationSlots(4, 0).isEmpty());
    EXPECT_TRUE(rotationSlots(4, -15).isEmpty());
    EXPECT_EQ(rotationSlots(4, std::numeric_limits<int>::max()), (QList<RotationSlot>{{0, 0}}));
}

TEST(RotatingSchedule, StartTimes)
{
    const auto times = [](std::initializer_list<std::pair<int, int>> list) {
        QList<RotationStartTime> out;
        for (const auto& [h, m] : list)
            out.append({h, m});
        return out;
    };
    EXPECT_EQ(rotationStartTimes(3, 480), times({{0, 0}, {8, 0}, {16, 0}}));
    EXPECT_EQ(rotationStartTimes(2, 720), times({{0, 0}, {12, 0}}));
    // There is one time per image, even past midnight: the fourth starts at 3 * 480 = 1440, which
    // is 0:00 again.
    EXPECT_EQ(rotationStartTimes(4, 480), times({{0, 0}, {8, 0}, {16, 0}, {0, 0}}));
    const QList<RotationStartTime> sixteen = rotationStartTimes(16, 15);
    ASSERT_EQ(sixteen.size(), 16);
    EXPECT_EQ(sixteen[1], (RotationStartTime{0, 15}));
    EXPECT_EQ(sixteen.last(), (RotationStartTime{3, 45}));
    EXPECT_TRUE(rotationStartTimes(0, 60).isEmpty());
    // Out-of-range lengths still give valid times of day.
    for (const RotationStartTime& t : rotationStartTimes(5, std::numeric_limits<int>::max()) + rotationStartTimes(5, -15)) {
        EXPECT_TRUE(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60) << t.hour << ":" << t.minute;
    }
    // Negative times wrap backwards: -15 becomes 1425, or 23:45.
    EXPECT_EQ(rotationStartTimes(2, -15)[1], (RotationStartTime{23, 45}));
}

TEST(RotatingSchedule, Texts)
{
    // From an hour up the text is cut to whole hours, so 90 reads like 60.
    const struct {
        int minutes;
        const char* label;
        const char* duration;
    } cases[] = {
        {15, "Every 15 minutes", "15 minutes"},
        {30, "Every 30 minutes", "30 minutes"},
        {59, "Every 59 minutes", "59 minutes"},
        {60, "Every hour", "1 hour"},
        {90, "Every hour", "1 hour"},
        {120, "Every 2 hours", "2 hours"},
        {150, "Every 2 hours", "2 hours"},
        {720, "Every 12 hours", "12 hours"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rotationLabel(c.minutes), QString::fromUtf8(c.label)) << c.minutes;
        EXPECT_EQ(rotationDurationText(c.minutes), QString::fromUtf8(c.duration)) << c.minutes;
    }
}
