/*
 * Supplies time and coroutine sleeps from two sources: the system, or a manual clock whose time
 * moves only when it is told to. Manual sleepers wait in two lists, one by monotonic deadline and
 * one by wall-clock deadline. advance() moves both times and then resumes what is due, while
 * setNow() changes only the wall time and wakes every wall sleeper. With either clock sleepUntil()
 * can return before its deadline, so a caller has to compare now() with the deadline again.
 */
#include "platform/Clock.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <QSocketNotifier>

#include <algorithm>

#include <sys/timerfd.h>
#include <unistd.h>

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

    QCoro::Task<void> sleepUntil(QDateTime deadline) override
    {
        // A wall-clock timer that the kernel also ends when the clock is set
        // (TFD_TIMER_CANCEL_ON_SET), and that fires at once after a resume
        // that carried the clock past the deadline.
        const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
        // Without a timer descriptor the wait is cut to 60 s: a deadline an hour away returns
        // after a minute, and a past one gives 0 ms.
        if (fd < 0) {
            const qint64 ms = std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(deadline));
            co_await sleep(std::chrono::milliseconds(std::min<qint64>(ms, 60'000)));
            co_return;
        }
        // An it_value of zero would disarm the timer and the wait would never end, hence at least
        // 1 ms. A value of 1500 ms becomes 1 s and 500,000,000 ns.
        const qint64 ms = std::max<qint64>(deadline.toMSecsSinceEpoch(), 1);
        itimerspec spec{};
        spec.it_value.tv_sec = ms / 1000;
        spec.it_value.tv_nsec = (ms % 1000) * 1'000'000;
        if (::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0) {
            // The notifier lives only in this block, so it is gone before its descriptor is
            // closed.
            QSocketNotifier notifier(fd, QSocketNotifier::Read);
            co_await qCoro(&notifier, &QSocketNotifier::activated);
            quint64 expirations = 0;
            [[maybe_unused]] const auto n = ::read(fd, &expirations, sizeof expirations);  // ECANCELED after a clock change
        }
        ::close(fd);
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
    // A deadline already reached does not suspend: sleep(0) goes on at once, without an advance().
    bool await_ready() const noexcept { return clock->m_monotonic >= deadline; }
    void await_suspend(std::coroutine_handle<> handle) { clock->m_sleepers.push_back({deadline, handle}); }
    void await_resume() const noexcept {}
};

QCoro::Task<void> ManualClock::sleep(std::chrono::milliseconds duration)
{
    co_await Awaiter{this, m_monotonic + duration.count()};
}

struct ManualClock::WallAwaiter {
    ManualClock* clock;
    QDateTime deadline;
    bool await_ready() const noexcept { return clock->m_wall >= deadline; }
    void await_suspend(std::coroutine_handle<> handle) { clock->m_wallSleepers.push_back({deadline, handle}); }
    void await_resume() const noexcept {}
};

QCoro::Task<void> ManualClock::sleepUntil(QDateTime deadline)
{
    co_await WallAwaiter{this, deadline};
}

void ManualClock::resumeWallSleepers(bool all)
{
    // Due sleepers leave the list before the first is resumed, since a resumed coroutine may call
    // sleepUntil() again and invalidate the iterators.
    std::vector<WallSleeper> due;
    for (auto it = m_wallSleepers.begin(); it != m_wallSleepers.end();) {
        if (all || it->deadline <= m_wall) {
            due.push_back(*it);
            it = m_wallSleepers.erase(it);
        } else {
            ++it;
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.deadline < b.deadline; });
    for (const WallSleeper& sleeper : due)
        sleeper.handle.resume();
}

void ManualClock::advance(std::chrono::milliseconds step)
{
    m_monotonic += step.count();
    m_wall = m_wall.addMSecs(step.count());
    // Resume due sleepers in deadline order; a resumed sleeper may add new ones.
    for (;;) {
        // Searched afresh on each pass because resuming can change the list. The time has already
        // moved by the full step: in advance(30) from 0, a coroutine due at 10 that sleeps 10 more
        // gets deadline 40 and waits for a later advance().
        auto due = std::min_element(m_sleepers.begin(), m_sleepers.end(),
                                    [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
        if (due == m_sleepers.end() || due->deadline > m_monotonic)
            break;
        const auto handle = due->handle;
        m_sleepers.erase(due);
        handle.resume();
    }
    resumeWallSleepers(false);
    Q_EMIT advanced();
}

void ManualClock::setNow(const QDateTime& wallClock)
{
    m_wall = wallClock;
    resumeWallSleepers(true);
}

} // namespace lunessa
