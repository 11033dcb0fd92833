#pragma once

#include "platform/screens/ScreenSource.h"

#include <QRectF>
#include <QString>

namespace lunessa::test {

// A screen of scale 1 at `frame` (global space, y up) with that many pixels.
ScreenInfo screen(quint32 id, const QString& connector, QRectF frame);

} // namespace lunessa::test
