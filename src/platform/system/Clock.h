#pragma once

#include <QDateTime>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

namespace lunessa {

// Thrown out of a sleep that can no longer end normally: its clock is going
// away (a ManualClock destroyed, or the application ending while the system
// clock's timer was pending). It unwinds the sleeping coroutine and every
// coroutine awaiting it, so their frames are freed and nothing written after
// the sleep runs: the objects it would touch may already be gone.
// It is deliberately no std::exception: the handlers that turn an engine
// failure into a message must not catch it and carry on.
struct SleepCancelled {};

// One suspended sleeper, kept by its clock until it is resumed: normally when
// due, or cancelled (it then throws SleepCancelled).
struct PendingSleep {
    std::coroutine_handle<> handle;
    bool cancelled = false;
    void resume(bool cancel)
    {
        cancelled = cancel;
        handle.resume();
    }
    // For the awaiter's await_resume().
    void throwIfCancelled() const
    {
        if (cancelled)
            throw SleepCancelled{};
    }
};

// Time as the application sees it. Everything that sleeps, waits or stamps
// files takes a Clock, so tests can run timed behaviour without real waiting.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time (file timestamps, clock texts).
    virtual QDateTime now() const = 0;
    // Milliseconds since 1970 in UTC.
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // A continuous clock for intervals, in milliseconds from an arbitrary start.
    virtual qint64 monotonicMs() const = 0;
    // Resumes after the given duration of monotonic time has passed (time
    // the computer spends suspended does not count).
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration) = 0;
    // Resumes after the given duration has passed on a clock that runs on
    // while the computer is suspended: a wait that is due during a suspend
    // ends right after the resume.
    virtual QCoro::Task<void> sleepContinuous(std::chrono::milliseconds duration) = 0;
    // Resumes when the wall clock reaches `deadline`, or earlier when the wall
    // clock jumps (set by hand or by time synchronisation, or the machine woke
    // from suspend); the caller reads now() again and decides.
    virtual QCoro::Task<void> sleepUntil(QDateTime deadline) = 0;
};

// The real clock of the system. Sleeps are for the GUI thread. Sleepers whose
// timer has not fired when the QCoreApplication is destroyed end with
// SleepCancelled then.
Clock& systemClock();

// A clock that only moves when told to. Sleepers resume, in deadline order,
// when advance() carries the time past their deadline. Sleepers still waiting
// when the clock is destroyed end with SleepCancelled.
class ManualClock : public QObject, public Clock {
    Q_OBJECT
public:
    explicit ManualClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
    ~ManualClock() override;
    QDateTime now() const override;
    qint64 monotonicMs() const override { return m_monotonic; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override;
    QCoro::Task<void> sleepContinuous(std::chrono::milliseconds duration) override;
    QCoro::Task<void> sleepUntil(QDateTime deadline) override;

    // Moves the time on and resumes every sleeper whose deadline has passed.
    void advance(std::chrono::milliseconds step);
    // The computer is suspended for `step`: the wall clock and the continuous
    // clock move on, the monotonic clock does not. Every wall-clock sleeper
    // resumes, as after a resume from suspend.
    void suspendFor(std::chrono::milliseconds step);
    // Sets the wall clock alone, as a clock change or a resume from suspend
    // does: every wall-clock sleeper resumes.
    void setNow(const QDateTime& wallClock);
    int sleeperCount() const { return int(m_sleepers.size() + m_continuousSleepers.size() + m_wallSleepers.size()); }

Q_SIGNALS:
    void advanced();

private:
    struct Sleeper {
        qint64 deadline;
        PendingSleep* sleep;
    };
    struct WallSleeper {
        QDateTime deadline;
        PendingSleep* sleep;
    };
    void resumeWallSleepers(bool all);
    static void resumeDue(std::vector<Sleeper>& sleepers, qint64 now);
    QDateTime m_wall;
    qint64 m_monotonic = 0;
    qint64 m_continuous = 0;
    std::vector<Sleeper> m_sleepers;
    std::vector<Sleeper> m_continuousSleepers;
    std::vector<WallSleeper> m_wallSleepers;
};

} // namespace lunessa
