// How displays follow when one of them changes size: the one layout rule all
// display systems share.
#include "platform/screens/DisplayRearrangement.h"

#include <gtest/gtest.h>

using namespace lunessa;

namespace {

struct Case {
    const char* name;
    QList<DisplayPlacement> displays;
    qsizetype anchor;
    QList<QRect> expected;
};

// A 4K monitor at 2 (1920x1080 points) going to 1.7518 (2192x1233), a 1440p
// one at 1 (2560x1440) and a 1080p one at 1.25 (1536x864).
const QSize k4At2(1920, 1080), k4At175(2192, 1233), qhd(2560, 1440), hdAt1(1920, 1080), hdAt125(1536, 864);

} // namespace

TEST(DisplayRearrangement, NeighboursFollowTheEdgeTheySharedAndKeepTheirAlignment)
{
    const QList<Case> cases{
        {"left display grows, right neighbour top-aligned",
         {{QRect({0, 0}, k4At2), k4At175, {}}, {QRect({1920, 0}, qhd), qhd, {}}},
         0,
         {QRect({0, 0}, k4At175), QRect({2192, 0}, qhd)}},
        {"left display grows, right neighbour centred",
         {{QRect({0, 0}, k4At2), k4At175, {}}, {QRect({1920, -180}, qhd), qhd, {}}},
         0,
         {QRect({0, 0}, k4At175), QRect({2192, -104}, qhd)}},
        {"left display grows, right neighbour bottom-aligned",
         {{QRect({0, 0}, k4At2), k4At175, {}}, {QRect({1920, -360}, qhd), qhd, {}}},
         0,
         {QRect({0, 0}, k4At175), QRect({2192, -207}, qhd)}},
        {"left display grows, right neighbour 100 lower keeps its offset",
         {{QRect({0, 0}, k4At2), k4At175, {}}, {QRect({1920, 100}, qhd), qhd, {}}},
         0,
         {QRect({0, 0}, k4At175), QRect({2192, 100}, qhd)}},
        {"the main display on the right: the left one grows to the left",
         {{QRect({0, 0}, qhd), qhd, {}}, {QRect({-1920, 180}, k4At2), k4At175, {}}},
         0,
         {QRect({0, 0}, qhd), QRect({-2192, 103}, k4At175)}},
        {"stacked: the upper display (not main) shrinks and stays centred above",
         {{QRect({0, 0}, qhd), qhd, {}}, {QRect({320, -1080}, hdAt1), hdAt125, {}}},
         0,
         {QRect({0, 0}, qhd), QRect({512, -864}, hdAt125)}},
        {"stacked: the upper display (main) grows, the lower one moves down, centred",
         {{QRect({0, 0}, k4At2), k4At175, {}}, {QRect({-320, 1080}, qhd), qhd, {}}},
         0,
         {QRect({0, 0}, k4At175), QRect({-184, 1233}, qhd)}},
        {"stacked and left-aligned stays left-aligned",
         {{QRect({0, 0}, k4At2), k4At175, {}}, {QRect({0, 1080}, qhd), qhd, {}}},
         0,
         {QRect({0, 0}, k4At175), QRect({0, 1233}, qhd)}},
        {"a row of three: the middle one grows, the right one moves, the left one stays",
         {{QRect({0, 0}, qhd), QSize(3840, 2160), {}}, {QRect({-1920, 0}, hdAt1), hdAt1, {}}, {QRect({2560, 0}, k4At2), k4At2, {}}},
         1,
         {QRect({0, 0}, QSize(3840, 2160)), QRect({-1920, 0}, hdAt1), QRect({3840, 0}, k4At2)}},
        {"a mirror keeps its place on the display it shows",
         {{QRect({0, 0}, k4At2), k4At175, {}}, {QRect({1920, 0}, qhd), qhd, {}}, {QRect({1920, 0}, qhd), qhd, {}}},
         0,
         {QRect({0, 0}, k4At175), QRect({2192, 0}, qhd), QRect({2192, 0}, qhd)}},
        {"no size changes: displays go where they are told, the others stay",
         {{QRect({0, 0}, qhd), qhd, {}}, {QRect({2560, 0}, qhd), qhd, QPoint(0, 1440)}},
         0,
         {QRect({0, 0}, qhd), QRect({0, 1440}, qhd)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto after = rearrangeDisplays(c.displays, c.anchor);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after, c.expected);
        // Going back to the old sizes brings the old layout back.
        if (!c.displays[1].origin) {
            QList<DisplayPlacement> back;
            QList<QRect> before;
            for (qsizetype i = 0; i < c.displays.size(); ++i) {
                back.append({(*after)[i], c.displays[i].before.size(), {}});
                before.append(c.displays[i].before);
            }
            EXPECT_EQ(rearrangeDisplays(back, c.anchor), before);
        }
    }
}

TEST(DisplayRearrangement, AGridStaysTogetherWhenOneCornerGrows)
{
    // 2x2 of 1920x1080; the top-left one (main) goes to 2560x1440.
    const QList<DisplayPlacement> grid{{QRect({0, 0}, hdAt1), qhd, {}},
                                       {QRect({1920, 0}, hdAt1), hdAt1, {}},
                                       {QRect({0, 1080}, hdAt1), hdAt1, {}},
                                       {QRect({1920, 1080}, hdAt1), hdAt1, {}}};
    const auto after = rearrangeDisplays(grid, 0);
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)[0], QRect({0, 0}, qhd));
    for (qsizetype i = 0; i < 4; ++i) {
        bool touches = false;
        for (qsizetype j = 0; j < 4; ++j) {
            if (i == j)
                continue;
            EXPECT_FALSE((*after)[i].intersects((*after)[j])) << i << " overlaps " << j;
            touches = touches || displaysTouch((*after)[i], (*after)[j]);
        }
        EXPECT_TRUE(touches) << i << " lost its neighbours";
    }
}

namespace {

// Whether no two rectangles overlap and all of them form one piece joined by shared edges.
::testing::AssertionResult onePiece(const QList<QRect>& rects)
{
    QList<qsizetype> reached{0};
    for (qsizetype k = 0; k < reached.size(); ++k)
        for (qsizetype j = 0; j < rects.size(); ++j)
            if (!reached.contains(j) && displaysTouch(rects[reached[k]], rects[j]))
                reached.append(j);
    for (qsizetype i = 0; i < rects.size(); ++i)
        for (qsizetype j = i + 1; j < rects.size(); ++j)
            if (rects[i].intersects(rects[j]))
                return ::testing::AssertionFailure() << i << " overlaps " << j;
    if (reached.size() != rects.size())
        return ::testing::AssertionFailure() << "the displays fell apart";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(DisplayRearrangement, ShapesOfThreeAndFourStayOnePieceWhenAnyDisplayChangesSize)
{
    // Each shape of 1920x1080 displays; every display in turn shrinks to
    // 1536x864 and grows to 2560x1440. Where every neighbour can keep its
    // alignment, the expected layout is given; where none can (a shrinking
    // corner of an L), the layout must still be one piece without overlaps.
    struct Shape {
        const char* name;
        QList<QPoint> origins;
    };
    const QList<Shape> shapes{
        {"L: one below the main display, one to its right", {{0, 0}, {0, 1080}, {1920, 0}}},
        {"L: one below the main display, one to the right of that", {{0, 0}, {0, 1080}, {1920, 1080}}},
        {"T: one on each side of the main display, one below it", {{0, 0}, {-1920, 0}, {1920, 0}, {0, 1080}}},
        {"2x2 grid", {{0, 0}, {1920, 0}, {0, 1080}, {1920, 1080}}},
        {"three in a row", {{0, 0}, {1920, 0}, {3840, 0}}},
        {"three in a column", {{0, 0}, {0, 1080}, {0, 2160}}},
    };
    for (const Shape& shape : shapes) {
        for (qsizetype changed = 0; changed < shape.origins.size(); ++changed) {
            for (const QSize size : {hdAt125, qhd}) {
                SCOPED_TRACE(::testing::Message() << shape.name << ", display " << changed << " to " << size.width());
                QList<DisplayPlacement> displays;
                for (qsizetype i = 0; i < shape.origins.size(); ++i)
                    displays.append({QRect(shape.origins[i], hdAt1), i == changed ? size : hdAt1, {}});
                const auto after = rearrangeDisplays(displays, 0);
                if (!after) {
                    ADD_FAILURE() << "no layout";
                    continue;
                }
                EXPECT_TRUE(onePiece(*after));
                EXPECT_EQ((*after)[0].topLeft(), QPoint(0, 0)) << "the main display stays";
            }
        }
    }
}

TEST(DisplayRearrangement, AShrinkingCornerOfAnLKeepsItsArmsTouchingIt)
{
    // The corner (main) shrinks: the display below stays left-aligned under
    // it, and the one on the right, which would now overlap it, slides up
    // along the corner's edge just far enough.
    const QList<DisplayPlacement> l{{QRect({0, 0}, hdAt1), hdAt125, {}},
                                    {QRect({0, 1080}, hdAt1), hdAt1, {}},
                                    {QRect({1920, 0}, hdAt1), hdAt1, {}}};
    const auto after = rearrangeDisplays(l, 0);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, (QList<QRect>{QRect({0, 0}, hdAt125), QRect({0, 864}, hdAt1), QRect({1536, -216}, hdAt1)}));
}

TEST(DisplayRearrangement, DisplaysGivenEveryOriginGoExactlyThere)
{
    // Putting back a whole earlier layout (Revert): each display to its old
    // place, though the rule would have aligned the neighbour differently.
    const QList<DisplayPlacement> back{{QRect({0, 0}, QSize(2560, 1440)), QSize(3840, 2160), QPoint(0, 0)},
                                       {QRect({2560, 0}, qhd), qhd, QPoint(3840, 360)}};
    EXPECT_EQ(rearrangeDisplays(back, 0), (QList<QRect>{QRect(0, 0, 3840, 2160), QRect({3840, 360}, qhd)}));
}
