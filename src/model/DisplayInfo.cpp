#include "model/DisplayInfo.h"

namespace lunessa {

DisplayInfo::DisplayInfo(const ScreenInfo& screen, std::optional<QRectF> frame, Bezel bezel)
    : displayID(screen.displayID)
    , screen(screen)
    , frame(frame.value_or(screen.frame))
    , bezel(bezel)
{
}

} // namespace lunessa
