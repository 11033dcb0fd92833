/*
 * Computes an animated number purely from a start, an end and the moment asked about, so reading
 * it changes nothing and it needs no ticks.
 */
#include "onboarding/Transition.h"

#include "ui/Easing.h"

#include <QPointF>

namespace lunessa {

qreal Transition::value(qint64 nowMs) const
{
    if (nowMs <= m_startMs)
        return m_from;
    if (nowMs >= m_startMs + m_durationMs || m_durationMs <= 0)
        return m_to;
    // Started at 1000 for 320 ms, a read at 1160 gives progress 0.5, which the curve then maps.
    // During a delay the start lies ahead and the old value holds.
    const qreal progress = qreal(nowMs - m_startMs) / m_durationMs;
    return m_from + (m_to - m_from) * m_curve.valueForProgress(progress);
}

void Transition::jump(qreal value)
{
    m_from = m_to = value;
    m_durationMs = 0;
    m_startMs = 0;
}

void Transition::animate(qreal to, qint64 nowMs, int durationMs, const QEasingCurve& curve, int delayMs)
{
    // Must come first: value() still needs the fields of the previous animation.
    m_from = value(nowMs);
    m_to = to;
    m_startMs = nowMs + delayMs;
    m_durationMs = durationMs;
    m_curve = curve;
}

namespace Motion {

QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

QEasingCurve easeInOut()
{
    return Easing::easeInOut();
}

QEasingCurve easeOut()
{
    return Easing::easeOut();
}

QEasingCurve standard()
{
    return Easing::easeInOut();
}

} // namespace Motion

} // namespace lunessa
