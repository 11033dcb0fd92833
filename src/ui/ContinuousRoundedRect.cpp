#include "ui/ContinuousRoundedRect.h"

#include <algorithm>

namespace lunessa {

namespace {

// How far a continuous corner reaches along each edge, in radii.
constexpr qreal kReach = 1.52866483;

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    if (r.isEmpty())
        return path;
    const qreal shorter = std::min(r.width(), r.height());
    if (radius <= 0) {
        path.addRect(r);
        return path;
    }
    if (radius * kReach * 2 > shorter) {
        const qreal clamped = std::min(radius, shorter / 2);
        path.addRoundedRect(r, clamped, clamped);
        return path;
    }

    const qreal x0 = r.left(), y0 = r.top(), x1 = r.right(), y1 = r.bottom();
    const qreal k = radius;
    // One corner, described from the point where it leaves the top edge to the
    // point where it reaches the right edge, in local units of the radius
    // (u along the incoming edge towards the corner, v away from that edge).
    struct Step {
        bool curve;
        qreal c1u, c1v, c2u, c2v, u, v;
    };
    static constexpr Step corner[] = {
        {true, 1.08849323, 0.0, 0.86840689, 0.02185001, 0.66993427, 0.06549600},
        {false, 0, 0, 0, 0, 0.63149399, 0.07491100},
        {true, 0.37282392, 0.16905899, 0.16905899, 0.37282392, 0.07491100, 0.63149399},
        {true, 0.02185001, 0.86840689, 0.0, 1.08849323, 0.0, kReach},
    };
    // Each corner maps (u, v) to a point: u measured back from the corner
    // along the incoming edge, v measured along the outgoing edge.
    auto emitCorner = [&](QPointF cornerPoint, QPointF in, QPointF out) {
        auto at = [&](qreal u, qreal v) { return cornerPoint - in * (u * k) + out * (v * k); };
        for (const Step& s : corner) {
            if (s.curve)
                path.cubicTo(at(s.c1u, s.c1v), at(s.c2u, s.c2v), at(s.u, s.v));
            else
                path.lineTo(at(s.u, s.v));
        }
    };
    // Clockwise in screen coordinates (y down), starting on the top edge.
    path.moveTo(x0 + kReach * k, y0);
    path.lineTo(x1 - kReach * k, y0);
    emitCorner({x1, y0}, {1, 0}, {0, 1});
    path.lineTo(x1, y1 - kReach * k);
    emitCorner({x1, y1}, {0, 1}, {-1, 0});
    path.lineTo(x0 + kReach * k, y1);
    emitCorner({x0, y1}, {-1, 0}, {0, -1});
    path.lineTo(x0, y0 + kReach * k);
    emitCorner({x0, y0}, {0, -1}, {1, 0});
    path.closeSubpath();
    return path;
}

} // namespace lunessa
