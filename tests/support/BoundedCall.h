#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lunessa::test {

// Makes a FIFO at `path`; false when it cannot.
inline bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Runs `call` on a thread of its own and waits at most `bound` for it: a read
// that would wait for ever fails the test instead of hanging it. A call still
// running then is let go by opening and closing the writing end of `fifo`
// (a reader waiting in open() or read() sees the end of the file) until it
// returns. True when the call returned within the bound.
//
// A read that no writer can end (a device such as /dev/zero, read to its
// end) cannot be let go, and the thread running it cannot be stopped: after
// `release` more the whole test program ends with a message and a failing
// status, so the regression shows at once instead of at the test runner's
// time-out.
template <typename Call>
bool returnsWithin(std::chrono::milliseconds bound, const QString& fifo, Call call,
                   std::chrono::milliseconds release = std::chrono::seconds(3))
{
    std::packaged_task<void()> task(std::move(call));
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    const bool inTime = done.wait_for(bound) == std::future_status::ready;
    const auto giveUp = std::chrono::steady_clock::now() + release;
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > giveUp) {
            std::fprintf(stderr, "returnsWithin: the call did not return within %lld ms and cannot be let go; "
                                 "ending the test program\n",
                         static_cast<long long>((bound + release).count()));
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    worker.join();
    return inTime;
}

} // namespace lunessa::test
