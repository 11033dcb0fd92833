#pragma once

#include <QEasingCurve>

namespace lunessa::Easing {

// The standard timing curves as cubic Béziers (Qt's built-in InOutCubic and
// friends are different curves).
QEasingCurve easeInOut(); // (0.42, 0, 0.58, 1)
QEasingCurve easeOut();   // (0, 0, 0.58, 1)

} // namespace lunessa::Easing
