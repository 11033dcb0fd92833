#pragma once

// What the benches that drive the engine on a fixed set of displays share:
// the displays, a screen source that keeps them, the process's peak memory
// and the longest wait of the GUI thread.

#include "platform/screens/ScreenSource.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QList>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

namespace lunessa {

// Two 3840 x 2160 displays and one 2560 x 1440 side by side, lower edges
// aligned: a 10240 x 2160 canvas.
inline QList<ScreenInfo> threeDisplays()
{
    const QList<QRectF> frames = {{0, 0, 3840, 2160}, {3840, 0, 3840, 2160}, {7680, 0, 2560, 1440}};
    QList<ScreenInfo> list;
    for (int i = 0; i < frames.size(); ++i) {
        ScreenInfo s;
        s.displayID = quint32(i + 1);
        s.frame = frames[i];
        s.nativeRect = frames[i].toRect();
        s.backingScaleFactor = 1;
        s.pixelSize = frames[i].size().toSize();
        s.localizedName = QStringLiteral("Display %1").arg(i + 1);
        s.connectorName = QStringLiteral("DP-%1").arg(i + 1);
        list.append(s);
    }
    return list;
}

// A fixed list of screens (the tests' simulated source needs their moc).
class FixedScreens : public ScreenSource {
public:
    QList<ScreenInfo> screens() const override { return m_screens; }
    void setScreens(QList<ScreenInfo> screens) { m_screens = std::move(screens); }

private:
    QList<ScreenInfo> m_screens;
};

// A figure in MiB from /proc/<pid>/status ("VmHWM:", "VmRSS:"); the
// process's own address space only (a spawned process keeps its parent's
// high-water mark in getrusage). 0 when it cannot be read.
inline double statusMb(const char* key, const QString& pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The peak resident size of this process, in MiB.
inline double peakResidentMb()
{
    return statusMb("VmHWM:");
}

// The longest gap between beats of a fast timer on the GUI thread.
class Heartbeat {
public:
    Heartbeat()
    {
        m_timer.setInterval(kBeatMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double gap = m_since.nsecsElapsed() / 1e6 - kBeatMs;
            if (gap > m_longest) {
                m_longest = gap;
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                m_longestEnd = double(now.tv_sec) + now.tv_nsec / 1e9;
            }
            m_since.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        // On the monotonic clock, to find the stall in a profile (perf record -k CLOCK_MONOTONIC).
        if (qEnvironmentVariableIsSet("LUNESSA_BENCH_STALLS"))
            std::fprintf(stderr, "longest stall: %.1f ms ending at %.3f s\n", m_longest, m_longestEnd);
        return std::max(0.0, m_longest);
    }

private:
    static constexpr int kBeatMs = 2;
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
    double m_longestEnd = 0;
};

} // namespace lunessa
