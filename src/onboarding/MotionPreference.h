#pragma once

namespace lunessa {

// Whether the user asked the desktop for less motion: LUNESSA_REDUCE_MOTION=1
// (or 0) decides when set; otherwise GNOME's "enable-animations" setting, read
// once. False where neither says anything.
bool prefersReducedMotion();

} // namespace lunessa
