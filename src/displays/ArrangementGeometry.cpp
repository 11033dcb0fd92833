/*
 * Finds where one display's border meets its neighbours. sharedEdge() compares the facing edges of
 * two normalised rectangles and yields a side with the covered stretch; sharedEdges() collects
 * these for a list.
 */
#include "displays/ArrangementGeometry.h"

#include <algorithm>
#include <cmath>

namespace lunessa::ArrangementGeometry {

std::optional<SharedEdge> sharedEdge(const QRectF& rect, const QRectF& neighbour)
{
    // QRectF's right()/bottom() are x + width and y + height; normalising makes
    // them the larger coordinates.
    const QRectF r = rect.normalized();
    // With rect at (0, 0) sized 100 x 100 and neighbour at (100, 20) sized 50 x 200, left minus
    // right is 0 and the common y stretch is 20 to 100: Side::Right, 20, 100.
    const QRectF n = neighbour.normalized();
    const double yLo = std::max(r.top(), n.top());
    const double yHi = std::min(r.bottom(), n.bottom());
    const double xLo = std::max(r.left(), n.left());
    const double xHi = std::min(r.right(), n.right());

    if (std::abs(n.right() - r.left()) <= 1 && yHi - yLo > 1)
        return SharedEdge{Side::Left, yLo, yHi};
    if (std::abs(n.left() - r.right()) <= 1 && yHi - yLo > 1)
        return SharedEdge{Side::Right, yLo, yHi};
    if (std::abs(n.top() - r.bottom()) <= 1 && xHi - xLo > 1)
        return SharedEdge{Side::Top, xLo, xHi};
    if (std::abs(n.bottom() - r.top()) <= 1 && xHi - xLo > 1)
        return SharedEdge{Side::Bottom, xLo, xHi};
    return std::nullopt;
}

QList<SharedEdge> sharedEdges(const QRectF& rect, const QList<QRectF>& others)
{
    QList<SharedEdge> result;
    for (const QRectF& other : others)
        if (auto edge = sharedEdge(rect, other))
            result.append(*edge);
    return result;
}

} // namespace lunessa::ArrangementGeometry
