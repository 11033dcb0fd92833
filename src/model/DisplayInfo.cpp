/*
 * Builds the display record, lifting the ID out of the screen so both agree.
 */
#include "model/DisplayInfo.h"

namespace lunessa {

DisplayInfo::DisplayInfo(const ScreenInfo& info, std::optional<QRectF> givenFrame, Bezel givenBezel)
    : displayID(info.displayID)
    , screen(info)
    , frame(givenFrame.value_or(info.frame))
    , bezel(givenBezel)
{
}

} // namespace lunessa
