#include "platform/system/Clock.h"

#include <QCoreApplication>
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
        SignalAwaiter<QTimer, decltype(&QTimer::timeout)> fired{this, &timer, &QTimer::timeout};
        co_await fired;
    }

    QCoro::Task<void> sleepContinuous(std::chrono::milliseconds duration) override
    {
        // CLOCK_BOOTTIME counts the time spent suspended; Qt's timers run on
        // the monotonic clock, which stops then.
        const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
        if (fd < 0) {
            co_await sleep(duration);
            co_return;
        }
        const struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        const qint64 ms = std::max<qint64>(duration.count(), 1);
        itimerspec spec{};
        spec.it_value.tv_sec = ms / 1000;
        spec.it_value.tv_nsec = (ms % 1000) * 1'000'000;
        if (::timerfd_settime(fd, 0, &spec, nullptr) != 0) {
            co_await sleep(duration);
            co_return;
        }
        QSocketNotifier notifier(fd, QSocketNotifier::Read);
        SignalAwaiter<QSocketNotifier, decltype(&QSocketNotifier::activated)> fired{this, &notifier,
                                                                                  &QSocketNotifier::activated};
        co_await fired;
        quint64 expirations = 0;
        [[maybe_unused]] const auto n = ::read(fd, &expirations, sizeof expirations);
    }

    QCoro::Task<void> sleepUntil(QDateTime deadline) override
    {
        // A wall-clock timer that the kernel also ends when the clock is set
        // (TFD_TIMER_CANCEL_ON_SET), and that fires at once after a resume
        // that carried the clock past the deadline.
        const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
        if (fd < 0) {
            const qint64 ms = std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(deadline));
            co_await sleep(std::chrono::milliseconds(std::min<qint64>(ms, 60'000)));
            co_return;
        }
        // Closed however the sleep ends, a cancellation included.
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        const qint64 ms = std::max<qint64>(deadline.toMSecsSinceEpoch(), 1);
        itimerspec spec{};
        spec.it_value.tv_sec = ms / 1000;
        spec.it_value.tv_nsec = (ms % 1000) * 1'000'000;
        if (::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0) {
            QSocketNotifier notifier(fd, QSocketNotifier::Read);
            SignalAwaiter<QSocketNotifier, decltype(&QSocketNotifier::activated)> fired{this, &notifier,
                                                                                      &QSocketNotifier::activated};
            co_await fired;
            quint64 expirations = 0;
            [[maybe_unused]] const auto n = ::read(fd, &expirations, sizeof expirations);  // ECANCELED after a clock change
        }
    }

private:
    // Suspends until `sender` emits `signal`, or until the application ends
    // first (then it throws SleepCancelled).
    template <typename Sender, typename Signal>
    struct SignalAwaiter {
        SystemClock* clock;
        Sender* sender;
        Signal signal;
        PendingSleep pending{};
        QMetaObject::Connection connection{};
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            pending.handle = handle;
            clock->add(&pending);
            connection = QObject::connect(sender, signal, [this] {
                QObject::disconnect(connection);
                clock->remove(&pending);
                pending.resume(false);
            });
        }
        void await_resume() const { pending.throwIfCancelled(); }
    };

    void add(PendingSleep* sleep)
    {
        m_pending.push_back(sleep);
        // Post routines run once, when a QCoreApplication is destroyed; a
        // later application gets its own.
        if (!m_cancelRegistered) {
            m_cancelRegistered = true;
            qAddPostRoutine(&SystemClock::cancelPendingSleeps);
        }
    }
    void remove(PendingSleep* sleep) { std::erase(m_pending, sleep); }

    // The event loop is gone for good: no timer of a pending sleep will fire,
    // and the frames waiting on them would never be freed.
    static void cancelPendingSleeps()
    {
        auto& clock = static_cast<SystemClock&>(systemClock());
        clock.m_cancelRegistered = false;
        while (!clock.m_pending.empty()) {
            PendingSleep* sleep = clock.m_pending.back();
            clock.m_pending.pop_back();
            sleep->resume(true);
        }
    }

    QElapsedTimer m_elapsed;
    std::vector<PendingSleep*> m_pending;
    bool m_cancelRegistered = false;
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

ManualClock::~ManualClock()
{
    // A sleeper left waiting would never be resumed, and its coroutine frame
    // (with those awaiting it) never freed. A cancelled sleeper that sleeps
    // again lands in the lists once more and is cancelled in the next round.
    while (!m_sleepers.empty() || !m_continuousSleepers.empty() || !m_wallSleepers.empty()) {
        std::vector<PendingSleep*> waiting;
        for (const Sleeper& sleeper : m_sleepers)
            waiting.push_back(sleeper.sleep);
        for (const Sleeper& sleeper : m_continuousSleepers)
            waiting.push_back(sleeper.sleep);
        m_continuousSleepers.clear();
        for (const WallSleeper& sleeper : m_wallSleepers)
            waiting.push_back(sleeper.sleep);
        m_sleepers.clear();
        m_wallSleepers.clear();
        for (PendingSleep* sleep : waiting)
            sleep->resume(true);
    }
}

QDateTime ManualClock::now() const
{
    return m_wall;
}

namespace {

// Waits in one of a ManualClock's lists of sleepers until advance() or
// setNow() resumes it, or the clock goes.
template <typename List, typename Deadline>
struct ListedSleep {
    List& sleepers;
    Deadline deadline;
    bool due;
    PendingSleep pending{};
    bool await_ready() const noexcept { return due; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        pending.handle = handle;
        sleepers.push_back({deadline, &pending});
    }
    void await_resume() const { pending.throwIfCancelled(); }
};

} // namespace

QCoro::Task<void> ManualClock::sleep(std::chrono::milliseconds duration)
{
    const qint64 deadline = m_monotonic + duration.count();
    ListedSleep<std::vector<Sleeper>, qint64> listed{m_sleepers, deadline, m_monotonic >= deadline};
    co_await listed;
}

QCoro::Task<void> ManualClock::sleepContinuous(std::chrono::milliseconds duration)
{
    const qint64 deadline = m_continuous + duration.count();
    ListedSleep<std::vector<Sleeper>, qint64> listed{m_continuousSleepers, deadline, m_continuous >= deadline};
    co_await listed;
}

QCoro::Task<void> ManualClock::sleepUntil(QDateTime deadline)
{
    ListedSleep<std::vector<WallSleeper>, QDateTime> listed{m_wallSleepers, deadline, m_wall >= deadline};
    co_await listed;
}

void ManualClock::resumeWallSleepers(bool all)
{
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
        sleeper.sleep->resume(false);
}

void ManualClock::resumeDue(std::vector<Sleeper>& sleepers, qint64 now)
{
    // In deadline order; a resumed sleeper may add new ones.
    for (;;) {
        auto due = std::min_element(sleepers.begin(), sleepers.end(),
                                    [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
        if (due == sleepers.end() || due->deadline > now)
            break;
        PendingSleep* sleep = due->sleep;
        sleepers.erase(due);
        sleep->resume(false);
    }
}

void ManualClock::advance(std::chrono::milliseconds step)
{
    m_monotonic += step.count();
    m_continuous += step.count();
    m_wall = m_wall.addMSecs(step.count());
    resumeDue(m_sleepers, m_monotonic);
    resumeDue(m_continuousSleepers, m_continuous);
    resumeWallSleepers(false);
    Q_EMIT advanced();
}

void ManualClock::suspendFor(std::chrono::milliseconds step)
{
    m_continuous += step.count();
    m_wall = m_wall.addMSecs(step.count());
    resumeDue(m_continuousSleepers, m_continuous);
    resumeWallSleepers(true);
    Q_EMIT advanced();
}

void ManualClock::setNow(const QDateTime& wallClock)
{
    m_wall = wallClock;
    resumeWallSleepers(true);
}

} // namespace lunessa
