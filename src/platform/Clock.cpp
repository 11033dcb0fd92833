#include "platform/Clock.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace lunessa {

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_elapsed.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override { return m_elapsed.elapsed(); }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(duration);
        co_await timer;
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(QDateTime start)
    : m_wall(std::move(start))
{
}

QDateTime ManualClock::now() const
{
    return m_wall;
}

struct ManualClock::Awaiter {
    ManualClock* clock;
    qint64 deadline;
    bool await_ready() const noexcept { return clock->m_monotonic >= deadline; }
    void await_suspend(std::coroutine_handle<> handle) { clock->m_sleepers.push_back({deadline, handle}); }
    void await_resume() const noexcept {}
};

QCoro::Task<void> ManualClock::sleep(std::chrono::milliseconds duration)
{
    co_await Awaiter{this, m_monotonic + duration.count()};
}

void ManualClock::advance(std::chrono::milliseconds step)
{
    m_monotonic += step.count();
    m_wall = m_wall.addMSecs(step.count());
    // Resume due sleepers in deadline order; a resumed sleeper may add new ones.
    for (;;) {
        auto due = std::min_element(m_sleepers.begin(), m_sleepers.end(),
                                    [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
        if (due == m_sleepers.end() || due->deadline > m_monotonic)
            break;
        const auto handle = due->handle;
        m_sleepers.erase(due);
        handle.resume();
    }
    Q_EMIT advanced();
}

void ManualClock::setNow(const QDateTime& wallClock)
{
    m_wall = wallClock;
}

} // namespace lunessa
