#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <coroutine>

namespace lunessa {

// co_await of a QFuture that resumes the coroutine exactly once. A watcher set
// on a future that finishes at that very moment can report "finished" twice in
// Qt 6.4; resuming twice would run the rest of the coroutine twice.
template <typename T>
class FutureAwaiter {
public:
    explicit FutureAwaiter(QFuture<T> future) : m_future(std::move(future)) {}

    bool await_ready() const { return m_future.isFinished() || m_future.isCanceled(); }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(
            watcher, &QFutureWatcherBase::finished, watcher,
            [watcher, awaiting] {
                watcher->disconnect();
                watcher->deleteLater();
                awaiting.resume();
            },
            Qt::SingleShotConnection);
        watcher->setFuture(m_future);
    }

    T await_resume()
    {
        if constexpr (std::is_void_v<T>)
            m_future.waitForFinished();
        else
            return m_future.result();
    }

private:
    QFuture<T> m_future;
};

// `co_await finished(QtConcurrent::run(...))`.
template <typename T>
FutureAwaiter<T> finished(QFuture<T> future)
{
    return FutureAwaiter<T>(std::move(future));
}

} // namespace lunessa
