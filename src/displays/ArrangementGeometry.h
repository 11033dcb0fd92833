#pragma once

#include <QList>
#include <QRectF>

#include <optional>

namespace lunessa {

// Where the border of one display touches its neighbours. Rectangles are taken
// as they are given; Top is the edge at the larger y, Bottom the one at the smaller y.
namespace ArrangementGeometry {

enum class Side { Left, Right, Top, Bottom };

struct SharedEdge {
    Side side = Side::Left;
    double lower = 0.0; // the covered stretch of the edge: y for Left/Right, x for Top/Bottom
    double upper = 0.0;

    bool operator==(const SharedEdge&) const = default;
};

// The edge of `rect` that `neighbour` touches (edges up to 1 point apart, common
// stretch longer than 1 point), tried in the order left, right, top, bottom.
std::optional<SharedEdge> sharedEdge(const QRectF& rect, const QRectF& neighbour);
// One edge per touching neighbour, in the order of the list.
QList<SharedEdge> sharedEdges(const QRectF& rect, const QList<QRectF>& others);

} // namespace ArrangementGeometry

} // namespace lunessa
