#pragma once

#include "platform/screens/DisplayServices.h"

#include <memory>

namespace lunessa {

class CompositorBackend;
class ScreenSource;

// The display services of the running session, chosen at run time: GNOME's
// display configuration where Mutter answers on the session bus (Wayland and
// X11), KScreen on KDE Plasma, sway's IPC under sway, RandR on other X11
// sessions; elsewhere (other Wayland compositors, the offscreen platform) the
// screen list, with every configuration refused. `screens` must outlive the result.
std::unique_ptr<DisplayServices> createPlatformDisplayServices(const ScreenSource& screens);

// The compositor that configures the session's outputs itself, or nullptr.
// With `forScreens`, only where the compositor's own list is the better screen
// list: in Wayland sessions, for Wayland and X11 (Xwayland) clients alike.
std::unique_ptr<CompositorBackend> createCompositorBackend(bool forScreens);

// True in a Wayland session (also for an X11 client running on Xwayland).
bool isWaylandSession();

} // namespace lunessa
