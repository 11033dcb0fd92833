#pragma once

class QThreadPool;

namespace lunessa {

// The threads that decode, render, encode, copy files and talk to the desktop.
// They are kept apart from Qt's global pool on purpose: the GUI thread's own
// painting borrows that pool (large fills, image conversions and smooth
// scaling are split into pieces there and the GUI thread waits for them), so
// work of seconds queued in it would freeze the window until a thread came
// free. Every QtConcurrent call of the application names this pool. Its
// threads run at a lower scheduling priority than the GUI thread.
QThreadPool* workerPool();

} // namespace lunessa
