/*
 * Checks how two display frames are found to touch, and which side and stretch of the edge they
 * share. One frame is held fixed while neighbours are placed around it, first singly from a table,
 * then as a list. The distances on either side of each limit are both tried, so a change of
 * tolerance shows up here.
 */
#include "displays/ArrangementGeometry.h"

#include <gmock/gmock.h>

using namespace lunessa;
using namespace lunessa::ArrangementGeometry;

namespace {

TEST(ArrangementGeometry, SharedEdges)
{
    const QRectF r(0, 0, 100, 100);
    struct Case {
        const char* what;
        QRectF neighbour;
        std::optional<SharedEdge> expected;
    };
    // The stretch is given in y for Left and Right and in x for Top and Bottom. In the last row
    // the neighbour spans x -100 to 1 and y 100 to 150: it shares no height on the left and
    // exactly 1 point on the top, and a stretch must exceed 1.
    const Case cases[] = {
        {"right, same height", {100, 0, 100, 100}, SharedEdge{Side::Right, 0, 100}},
        {"left, half higher", {-100, 50, 100, 100}, SharedEdge{Side::Left, 50, 100}},
        {"top is the larger y", {20, 100, 50, 100}, SharedEdge{Side::Top, 20, 70}},
        {"bottom", {-50, -100, 100, 100}, SharedEdge{Side::Bottom, 0, 50}},
        {"gap of 1 touches", {101, 0, 100, 100}, SharedEdge{Side::Right, 0, 100}},
        {"overlap of 1 touches", {99, 0, 100, 100}, SharedEdge{Side::Right, 0, 100}},
        {"gap of 1.5 does not", {101.5, 0, 100, 100}, std::nullopt},
        {"stretch of exactly 1", {100, 99, 100, 100}, std::nullopt},
        {"stretch of 1.01", {100, 98.99, 100, 100}, SharedEdge{Side::Right, 98.99, 100}},
        {"corner only", {100, 100, 100, 100}, std::nullopt},
        {"same frame", {0, 0, 100, 100}, std::nullopt},
        {"negative size is normalised", {200, 100, -100, -100}, SharedEdge{Side::Right, 0, 100}},
        {"touching left and top, too short on both", {-100, 100, 101, 50}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto edge = sharedEdge(r, c.neighbour);
        // Must be an ASSERT, as c.expected is dereferenced below and may be empty.
        ASSERT_EQ(edge.has_value(), c.expected.has_value());
        if (edge) {
            EXPECT_EQ(edge->side, c.expected->side);
            EXPECT_DOUBLE_EQ(edge->lower, c.expected->lower);
            EXPECT_DOUBLE_EQ(edge->upper, c.expected->upper);
        }
    }
}

TEST(ArrangementGeometry, EdgesInListOrderLeavingOutStrangers)
{
    const QRectF r(0, 0, 100, 100);
    EXPECT_TRUE(sharedEdges(r, {}).isEmpty());
    // The frame at 500,500 leaves no gap in the result, so result indices do not match neighbour
    // indices.
    EXPECT_EQ(sharedEdges(r, {{0, 100, 100, 100}, {500, 500, 10, 10}, {-100, 0, 100, 100}}),
              (QList<SharedEdge>{{Side::Top, 0, 100}, {Side::Left, 0, 100}}));
}

} // namespace
