#include "displays/DisplayLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

using namespace lunessa;
using DisplayLayout::applyingBezels;

namespace {
const QRectF A(0, 0, 1920, 1080);
const QRectF B(1920, 0, 2560, 1440);
const QRectF C(0, 1080, 1920, 1080);
const QRectF D(-1280, 0, 1280, 1024);
} // namespace

TEST(DisplayLayout, WorkedExampleOfFourDisplays)
{
    const auto shifted = applyingBezels({A, B, C, D}, {{10, 12}, {8, 8}, {5, 6}, {4, 4}});
    const QList<QRectF> expected{QRectF(14, 0, 1920, 1080), QRectF(1952, 0, 2560, 1440),
                                 QRectF(14, 1108, 1920, 1080), D};
    EXPECT_EQ(shifted, expected);
}

TEST(DisplayLayout, WorkedExampleWithoutTheLeftDisplay)
{
    const auto shifted = applyingBezels({A, B, C}, {{10, 12}, {8, 8}, {5, 6}});
    const QList<QRectF> expected{A, QRectF(1938, 0, 2560, 1440), QRectF(0, 1098, 1920, 1080)};
    EXPECT_EQ(shifted, expected);
}

TEST(DisplayLayout, FramesComeBackUnchangedWhenThereIsNothingToDo)
{
    EXPECT_EQ(applyingBezels({A}, {{50, 50}}), QList<QRectF>{A});
    EXPECT_EQ(applyingBezels({}, {}), QList<QRectF>{});
    EXPECT_EQ(applyingBezels({A, B}, {{0, 0}, {0, 0}}), (QList<QRectF>{A, B}));
    EXPECT_EQ(applyingBezels({A, B}, {{10, 10}}), (QList<QRectF>{A, B})) << "too few bezels";
    EXPECT_EQ(applyingBezels({A, B}, {{10, 10}, {10, 10}, {10, 10}}), (QList<QRectF>{A, B})) << "too many bezels";
}

TEST(DisplayLayout, OneNonZeroSideIsEnoughToRunTheRule)
{
    EXPECT_EQ(applyingBezels({A, B}, {{0, 0}, {0, 3}})[1].x(), 1920) << "no horizontal bezel, no horizontal push";
    EXPECT_EQ(applyingBezels({A, B}, {{0, 0}, {3, 0}})[1].x(), 1923);
    // A NaN side counts as not zero: the rule runs (and the NaN then spreads, as it is not refused here).
    const auto withNaN = applyingBezels({A, B}, {{0, 0}, {std::nan(""), 0}});
    EXPECT_TRUE(std::isnan(withNaN[1].x()));
}

TEST(DisplayLayout, SideBySideSeams)
{
    struct Case {
        const char* name;
        double bx;         // left edge of the right-hand display
        double expectedX;  // its shifted left edge
    };
    const Case cases[] = {
        {"touching", 1920, 1936},
        {"within half a point still touches", 1920.4, 1936.4},
        {"standing clear: own bezel stands in for the missing neighbour", 2000, 2016},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shifted = applyingBezels({A, QRectF(c.bx, 0, 1920, 1080)}, {{10, 0}, {6, 0}});
        EXPECT_EQ(shifted[0], A);
        EXPECT_DOUBLE_EQ(shifted[1].x(), c.expectedX);
        EXPECT_EQ(shifted[1].size(), QSizeF(1920, 1080));
    }
}

TEST(DisplayLayout, EdgesRoundToWholePointSeams)
{
    // Right edges 1919.6 and 1920.2 are one seam at 1920; the larger bezel counts once.
    const QRectF left1(0, 0, 1919.6, 500), left2(0.2, 600, 1920, 500), right(1920, 0, 1000, 1000);
    auto shifted = applyingBezels({left1, left2, right}, {{3, 0}, {9, 0}, {4, 0}});
    EXPECT_DOUBLE_EQ(shifted[2].x(), 1920 + 9 + 4);

    // 1919.5 rounds up to the seam 1920, so a display starting at 1920 is adjacent to it.
    shifted = applyingBezels({QRectF(0, 0, 1919.5, 100), QRectF(1920, 0, 100, 100)}, {{2, 0}, {5, 0}});
    EXPECT_DOUBLE_EQ(shifted[1].x(), 1927);

    // -0.5 rounds away from zero to -1: the display starting at 0 lies 1 point past it,
    // beyond the half-point tolerance, so its own bezel stands in as "after".
    shifted = applyingBezels({QRectF(-100, 0, 99.5, 100), QRectF(0, 0, 100, 100)}, {{2, 0}, {5, 0}});
    EXPECT_DOUBLE_EQ(shifted[1].x(), 7);
    shifted = applyingBezels({QRectF(-100, 0, 99.5, 100), QRectF(-0.8, 0, 100, 100), QRectF(0, 0, 100, 100)},
                             {{2, 0}, {9, 0}, {5, 0}});
    EXPECT_DOUBLE_EQ(shifted[2].x(), 0 + 2 + 9) << "a display starting at -0.8 is within 0.5 of the seam -1";
}

TEST(DisplayLayout, ADisplayDiagonallyBelowStillAddsItsSeam)
{
    // E sits below and to the right of F with no horizontal overlap; its top edge still
    // is a seam for F's vertical shift.
    const QRectF E(2000, 0, 1000, 500), F(0, 500, 1000, 500);
    const auto shifted = applyingBezels({E, F}, {{0, 7}, {0, 3}});
    EXPECT_EQ(shifted[1], QRectF(0, 510, 1000, 500));
    EXPECT_EQ(shifted[0], E);
}

TEST(DisplayLayout, ResultKeepsCountOrderAndSizes)
{
    const QList<QRectF> frames{C, D, B, A, QRectF(-3000, -2000, 800, 600)};
    const QList<Bezel> bezels{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    const auto shifted = applyingBezels(frames, bezels);
    ASSERT_EQ(shifted.size(), frames.size());
    for (qsizetype i = 0; i < frames.size(); ++i)
        EXPECT_EQ(shifted[i].size(), frames[i].size()) << i;
    // Each frame is measured against the input, so reordering the input only reorders the output.
    const auto again = applyingBezels({A, B, C, D, frames[4]}, {{7, 8}, {5, 6}, {1, 2}, {3, 4}, {9, 10}});
    EXPECT_EQ(again, (QList<QRectF>{shifted[3], shifted[2], shifted[0], shifted[1], shifted[4]}));
}
