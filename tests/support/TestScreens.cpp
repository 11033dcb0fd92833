/*
 * Builds a ScreenInfo whose pixel size is its frame size, rounded to whole pixels.
 */
#include "support/TestScreens.h"

namespace lunessa::test {

ScreenInfo screen(quint32 id, const QString& connector, QRectF frame)
{
    ScreenInfo s;
    s.displayID = id;
    s.connectorName = connector;
    s.frame = frame;
    s.pixelSize = frame.size().toSize();
    return s;
}

} // namespace lunessa::test
