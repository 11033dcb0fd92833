#pragma once

#include <functional>

class QObject;
class QWidget;

// The moment a window has shown its first frame. Work that the first frame
// does not need (thumbnails, scans) waits for it, so start-up shows the
// window as early as it can.
namespace lunessa {

// Runs `work` on a later turn of the event loop once the window of `widget`
// has painted (at once, on the next turn, when it is already on screen).
// Dropped when `context` is gone by then.
void afterFirstFrame(QWidget* widget, QObject* context, std::function<void()> work);

// For start-up measurements: once the window has painted its first frame and
// the event loop has handed it to the window system, prints
// "first-frame <CLOCK_MONOTONIC nanoseconds>" on standard output and ends the
// process at once (no clean-up, nothing saved).
void exitAfterFirstFrame(QWidget* window);

} // namespace lunessa
