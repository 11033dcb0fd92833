#pragma once

class QWidget;

namespace lunessa {

// For start-up measurements: once the window has painted its first frame and
// the event loop has handed it to the window system, prints
// "first-frame <CLOCK_MONOTONIC nanoseconds>" on standard output and ends the
// process at once (no clean-up, nothing saved).
void exitAfterFirstFrame(QWidget* window);

} // namespace lunessa
