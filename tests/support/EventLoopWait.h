#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace lunessa::test {

// Runs the event loop, sliceMs at a time, until the condition holds: a bounded
// real-time wait for work on other threads. False when timeoutMs ran out first.
inline bool processEventsUntil(const std::function<bool()>& condition, int timeoutMs, int sliceMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

} // namespace lunessa::test
