#pragma once

#include <QEasingCurve>
#include <QtGlobal>

namespace lunessa {

// One animated number, driven by a clock instead of a timer: it moves from
// where it stands towards a target over a duration with an easing curve, and
// its value is read for any moment of that clock. A start delay lets a change
// wait a little before it runs. Widgets read it while painting and keep
// repainting while isRunning(); tests move a ManualClock and read the value.
class Transition {
public:
    explicit Transition(qreal value = 0) : m_from(value), m_to(value) {}

    // The value at a moment of the clock (monotonic milliseconds).
    qreal value(qint64 nowMs) const;
    qreal target() const { return m_to; }
    bool isRunning(qint64 nowMs) const { return nowMs < m_startMs + m_durationMs; }

    // Takes the value at once, without animation.
    void jump(qreal value);
    // Animates from the value at nowMs to `to`.
    void animate(qreal to, qint64 nowMs, int durationMs, const QEasingCurve& curve, int delayMs = 0);

private:
    qreal m_from;
    qreal m_to;
    qint64 m_startMs = 0;
    int m_durationMs = 0;
    QEasingCurve m_curve;
};

// The timing curves of the creation modal and the wizard.
namespace Motion {
// Cubic timing curve through (x1, y1) and (x2, y2).
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2);
QEasingCurve easeInOut();
QEasingCurve easeOut();
// The curve of changes the platform animates without a curve of their own.
QEasingCurve standard();
inline constexpr int standardMs = 350;
} // namespace Motion

} // namespace lunessa
