#pragma once

#include <QPainterPath>
#include <QRectF>

namespace lunessa {

// A rounded rectangle with continuous (curvature-smoothed) corners: each
// corner blends into the straight edge over about 1.53 times the radius
// instead of meeting it with a circular arc. Where the rectangle is too small
// for that, the corners fall back to circular arcs with the radius clamped to
// half the shorter side (so a radius of half the height gives a capsule).
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

} // namespace lunessa
