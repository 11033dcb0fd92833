#pragma once

#include <QFile>
#include <QString>

#include <chrono>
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
template <typename Call>
bool returnsWithin(std::chrono::milliseconds bound, const QString& fifo, Call call)
{
    std::packaged_task<void()> task(std::move(call));
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    const bool inTime = done.wait_for(bound) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    worker.join();
    return inTime;
}

} // namespace lunessa::test
