#pragma once

#include "platform/DisplayServices.h"

#include <memory>

namespace lunessa {

class ScreenSource;

// The display services of the running session: RandR on X11; on Wayland and
// the offscreen platform the screen list, with every configuration refused.
// `screens` must outlive the result.
std::unique_ptr<DisplayServices> createPlatformDisplayServices(const ScreenSource& screens);

// True in a Wayland session (also for an X11 client running on Xwayland).
bool isWaylandSession();

} // namespace lunessa
