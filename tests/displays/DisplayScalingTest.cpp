/*
 * Checks how display modes are filtered and combined so that windows come out at nearly the same
 * physical size on several displays. Small builders make modes and displays; candidateModes()
 * reduces a display's modes to one per point size, and DisplayScaling::options() picks one mode
 * per display for each proposal. The measure throughout is millimetres per point, the physical
 * width divided by the mode's width in points, so a larger value means larger windows.
 * closestOptionIndex() then finds the proposal nearest to the current modes, and spreadText() puts
 * the remaining difference into words.
 */
#include "displays/DisplayScaling.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace lunessa;
using ::testing::ElementsAre;

namespace {

// Points come before pixels in the arguments; the rate defaults to 60 Hz, so modes built without
// one do not differ in it.
ScreenMode m(qint32 id, int w, int h, int pw, int ph, double hz = 60.0)
{
    return {id, w, h, pw, ph, hz};
}

// HiDPI mode of `w` points at twice the pixels.
ScreenMode hidpi(qint32 id, int w, int h, double hz = 60.0)
{
    return m(id, w, h, 2 * w, 2 * h, hz);
}

// `current` is independent of `modes` and need not be in it, which several tests rely on.
ScalingDisplay display(quint32 id, double widthMM, ScreenMode current, QList<ScreenMode> modes)
{
    ScalingDisplay d;
    d.id = id;
    d.physicalWidthMM = widthMM;
    d.current = current;
    d.modes = std::move(modes);
    return d;
}

TEST(ScalingDisplay, DerivedValues)
{
    const ScalingDisplay fiveK = display(1, 597.0, hidpi(1, 2560, 1440), {hidpi(1, 2560, 1440), m(2, 5120, 2880, 5120, 2880)});
    EXPECT_DOUBLE_EQ(fiveK.nativeAspectRatio(), 16.0 / 9.0);
    EXPECT_EQ(fiveK.nativePixelWidth(), 5120);
    // 597 mm at 16:9 is 335.8 mm high, so the diagonal is 685.0 mm, or 26.97 inches; the next
    // check inverts the calculation.
    EXPECT_NEAR(fiveK.diagonalInches(), 26.97, 0.005);
    EXPECT_NEAR(ScalingDisplay::widthMMForDiagonal(fiveK.diagonalInches(), 16.0 / 9.0), 597.0, 1e-9);

    // Without modes, ratio and pixel width come from the current mode; a height of 0 gives a
    // diagonal of 0 instead of a division by zero.
    const ScalingDisplay noModes = display(2, 300, m(1, 1600, 1000, 1600, 1000), {});
    EXPECT_DOUBLE_EQ(noModes.nativeAspectRatio(), 1.6);
    EXPECT_EQ(noModes.nativePixelWidth(), 1600);
    EXPECT_EQ(display(3, 300, m(1, 1600, 0, 1600, 0), {}).diagonalInches(), 0.0);
}

TEST(ScalingDisplay, CandidateModesKeepTheCurrentAndOneModePerSize)
{
    const ScreenMode current = hidpi(1, 1512, 982);
    const ScreenMode larger = hidpi(2, 1800, 1169);
    const ScreenMode otherAspect = hidpi(3, 1024, 768);
    const ScreenMode lowRes = m(4, 1280, 831, 1280, 831);       // neither HiDPI nor native width
    const ScreenMode fastTwin = hidpi(5, 1512, 982, 120);        // the current size at another rate
    const ScreenMode native = m(6, 3600, 2338, 3600, 2338);      // native pixel width, not HiDPI
    const ScalingDisplay d = display(1, 300, current, {fastTwin, larger, otherAspect, lowRes, native, current});
    // The result runs from the smallest width in points to the largest, whatever the input order:
    // `current` is last in the list but comes out first, and it displaces its 120 Hz twin.
    EXPECT_THAT(d.candidateModes(), ElementsAre(current, larger, native));

    // The current mode is always there, even when it would not pass.
    const ScreenMode odd = m(7, 1000, 1000, 1000, 1000);
    // `odd` has one pixel per point and is not 3600 pixels wide, so it stays just for being
    // current. `larger` goes because its ratio of 1.54 does not fit the current 1.0.
    EXPECT_THAT(display(1, 300, odd, {larger}).candidateModes(), ElementsAre(odd));
}

TEST(ScalingDisplay, RulesBetweenModesOfOneSize)
{
    const ScreenMode current = hidpi(100, 2000, 1000, 60);
    struct Case {
        const char* what;
        ScreenMode first;
        ScreenMode second;
        ScreenMode expected;
    };
    // The current rate is 60 Hz. The rules apply in order: a rate near the current one, then the
    // higher rate, then more pixels, then list order. 60 and 59.94 Hz count as equal, so 3000
    // pixels beat 2000 there. Swapped pairs show that the first two rules do not depend on list
    // order.
    const Case cases[] = {
        {"near the current rate", hidpi(1, 1000, 500, 120), hidpi(2, 1000, 500, 60), hidpi(2, 1000, 500, 60)},
        {"near the current rate, first", hidpi(1, 1000, 500, 60), hidpi(2, 1000, 500, 120), hidpi(1, 1000, 500, 60)},
        {"else the higher rate", hidpi(1, 1000, 500, 100), hidpi(2, 1000, 500, 120), hidpi(2, 1000, 500, 120)},
        {"else the higher rate, first", hidpi(1, 1000, 500, 120), hidpi(2, 1000, 500, 100), hidpi(1, 1000, 500, 120)},
        {"rates too close: wider pixels", hidpi(1, 1000, 500, 60), m(2, 1000, 500, 3000, 1500, 59.94),
         m(2, 1000, 500, 3000, 1500, 59.94)},
        {"equal pixels: the first stays", hidpi(1, 1000, 500, 60), hidpi(2, 1000, 500, 59.94), hidpi(1, 1000, 500, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(display(1, 300, current, {c.first, c.second}).candidateModes(), ElementsAre(c.expected, current));
    }

    // A mode equal to the current one holds its size whichever came first.
    const ScreenMode better = m(9, 2000, 1000, 4000, 2000, 120);
    EXPECT_THAT(display(1, 300, current, {current, better}).candidateModes(), ElementsAre(current));
    EXPECT_THAT(display(1, 300, current, {better, current}).candidateModes(), ElementsAre(current));
}

TEST(DisplayScaling, OptionsSortedLargestWindowsFirstAndTheCurrentOnePreselected)
{
    const QList<ScreenMode> modes{hidpi(1, 1000, 500), hidpi(2, 1250, 625), hidpi(3, 1600, 800)};
    const QList<ScalingDisplay> displays{display(1, 500, modes[1], modes), display(2, 500, modes[1], modes)};
    const auto options = DisplayScaling::options(displays);
    ASSERT_EQ(options.size(), 3);
    // 500 mm over 1000, 1250 and 1600 points gives 0.5, 0.4 and 0.3125.
    EXPECT_DOUBLE_EQ(options[0].millimetresPerPoint, 0.5);
    EXPECT_DOUBLE_EQ(options[1].millimetresPerPoint, 0.4);
    EXPECT_DOUBLE_EQ(options[2].millimetresPerPoint, 0.3125);
    EXPECT_EQ(options[2].modes, (QMap<quint32, ScreenMode>{{1, modes[2]}, {2, modes[2]}}));
    EXPECT_EQ(options[1].spread, 0.0);
    EXPECT_EQ(DisplayScaling::closestOptionIndex(options, displays), 1);

    // Current modes that are no proposal: the nearest by geometric mean (0.395 -> 0.4).
    QList<ScalingDisplay> mixed = displays;
    mixed[0].current = modes[0];
    mixed[1].current = modes[2];
    // The current modes measure 0.5 and 0.3125, and the root of their product is 0.395.
    EXPECT_EQ(DisplayScaling::closestOptionIndex(options, mixed), 1);
    mixed[0].physicalWidthMM = 0;
    mixed[1].physicalWidthMM = 0;
    // With no usable width there is nothing to compare, and the first option is the fallback.
    EXPECT_EQ(DisplayScaling::closestOptionIndex(options, mixed), 0);
}

TEST(DisplayScaling, ChoosesModesPerTargetAndDropsWideSpreads)
{
    // A 5K-like 27-inch panel and a 24-inch 1080p panel.
    const QList<ScreenMode> fiveK{hidpi(1, 1920, 1080), hidpi(2, 2048, 1152), hidpi(3, 2560, 1440), hidpi(4, 3200, 1800)};
    const QList<ScreenMode> hd{m(5, 1920, 1080, 1920, 1080), hidpi(6, 1280, 720)};
    const QList<ScalingDisplay> displays{display(1, 597, fiveK[2], fiveK), display(2, 531, hd[0], hd)};
    const auto options = DisplayScaling::options(displays);
    // The 1080p panel measures 0.2766 at 1920 points. Against it, 2048 points on the large panel
    // give 0.2915, a spread of 5.4 %, while 1920 points give 12.4 % and 2560 points 18.6 %, both
    // over the limit. The 1280-point mode at 0.4148 is too coarse for any partner.
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options[0].modes, (QMap<quint32, ScreenMode>{{1, fiveK[1]}, {2, hd[0]}}));
    EXPECT_NEAR(options[0].spread, (597.0 / 2048) / (531.0 / 1920) - 1, 1e-12);
    EXPECT_NEAR(options[0].millimetresPerPoint, std::sqrt(597.0 / 2048 * 531.0 / 1920), 1e-12);

    // Every combination beyond 12 %: only the one with the smallest spread.
    const QList<ScalingDisplay> apart{display(1, 500, hidpi(1, 1000, 500), {hidpi(1, 1000, 500)}),
                                      display(2, 800, hidpi(2, 1000, 500), {hidpi(2, 1000, 500), hidpi(3, 1250, 625)})};
    const auto one = DisplayScaling::options(apart);
    ASSERT_EQ(one.size(), 1);
    // Display 1 is fixed at 0.5; display 2 offers 0.8 (spread 0.6) or 0.64 (spread 0.28).
    EXPECT_EQ(one[0].modes.value(2), hidpi(3, 1250, 625));
    EXPECT_NEAR(one[0].spread, 0.28, 1e-12);

    // No usable size, or a single display: nothing to propose.
    QList<ScalingDisplay> unknown = displays;
    unknown[1].physicalWidthMM = 0;
    EXPECT_TRUE(DisplayScaling::options(unknown).isEmpty());
    EXPECT_TRUE(DisplayScaling::options({displays[0]}).isEmpty());
    EXPECT_FALSE(DisplayScaling::closestOptionIndex({}, {displays[0]}));
}

TEST(DisplayScaling, SpreadSentence)
{
    const QString same = QStringLiteral("Windows are the same size on every display.");
    EXPECT_EQ(DisplayScaling::spreadText(0), same);
    // The percentage is rounded before the sentence is chosen: 0.4 % becomes 0 and reads as equal,
    // 0.5 % becomes 1, and 12.5 % becomes 13. NaN also reads as equal.
    EXPECT_EQ(DisplayScaling::spreadText(0.004), same);
    EXPECT_EQ(DisplayScaling::spreadText(qQNaN()), same);
    EXPECT_EQ(DisplayScaling::spreadText(0.005), QStringLiteral("Windows differ by up to 1 % between displays."));
    EXPECT_EQ(DisplayScaling::spreadText(0.12), QStringLiteral("Windows differ by up to 12 % between displays."));
    EXPECT_EQ(DisplayScaling::spreadText(0.125), QStringLiteral("Windows differ by up to 13 % between displays."));
}

} // namespace
