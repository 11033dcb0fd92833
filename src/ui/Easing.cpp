/*
 * Builds cubic timing curves from two control points; the segment starts at Qt's implied (0, 0)
 * and ends at (1, 1).
 */
#include "ui/Easing.h"

#include <QPointF>

namespace lunessa::Easing {

namespace {

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

QEasingCurve easeInOut()
{
    return bezier({0.42, 0}, {0.58, 1});
}

QEasingCurve easeOut()
{
    return bezier({0, 0}, {0.58, 1});
}

} // namespace lunessa::Easing
