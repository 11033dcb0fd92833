#pragma once

// Ours against a peer program doing the same work, each run in a fresh
// process of its own: wall time, CPU time, peak resident memory and the user-
// space instructions of the whole process tree (steady on a shared machine,
// where wall time is not). Runs alternate (ours, peer, ours, ...) so a change
// in the machine's load hits both; the table prints medians and the ratio
// ours / peer.
//
// Our side is this bench program started again with `--child MODE ...`; a
// bench's main() hands such a call to its own work before anything else runs.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// The niceness of the engine's workers: ours runs on them, and a peer runs
// at the same niceness (under `nice -n`) so both get the same share of a
// busy machine.
inline constexpr int kWorkerNice = 10;

// The command run at the workers' niceness.
inline QStringList atWorkerNice(const QStringList& command)
{
    return QStringList{QStringLiteral("nice"), QStringLiteral("-n"), QString::number(kWorkerNice)} + command;
}

struct RunStats {
    bool ok = false;
    double wallMs = 0;
    double cpuMs = 0;
    double peakMB = 0;
    double instructions = 0;  // user space, every thread of the process; 0 when not countable
    double firstFrameMs = 0;  // from the start to the "first-frame <ns>" line the program printed
};

// Runs the program with the arguments and measures it. With readFirstFrame,
// the program's standard output is read for a "first-frame <CLOCK_MONOTONIC ns>" line.
inline RunStats runMeasured(const QStringList& arguments, bool readFirstFrame = false)
{
    RunStats stats;
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0)
        return stats;
    int output[2] = {-1, -1};
    if (readFirstFrame && pipe2(output, O_CLOEXEC) != 0)
        return stats;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        char go = 0;
        if (read(gate[0], &go, 1) != 1)
            _exit(126);
        if (output[1] >= 0)
            dup2(output[1], STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(gate[0]);
    if (output[1] >= 0)
        close(output[1]);
    if (pid < 0) {
        close(gate[1]);
        return stats;
    }
    // Counts the child and every thread or process it starts, from its exec on.
    perf_event_attr attr{};
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof(attr);
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.enable_on_exec = 1;
    attr.inherit = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    const int counter = int(syscall(SYS_perf_event_open, &attr, pid, -1, -1, PERF_FLAG_FD_CLOEXEC));
    const char go = 1;
    (void)!write(gate[1], &go, 1);
    close(gate[1]);
    QByteArray printed;
    if (output[0] >= 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(output[0], buffer, sizeof(buffer))) > 0)
            printed.append(buffer, n);
        close(output[0]);
    }
    int status = 0;
    rusage usage{};
    const bool waited = wait4(pid, &status, 0, &usage) == pid;
    stats.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (counter >= 0) {
        std::uint64_t count = 0;
        if (read(counter, &count, sizeof(count)) == sizeof(count))
            stats.instructions = double(count);
        close(counter);
    }
    stats.ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    stats.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    stats.peakMB = usage.ru_maxrss / 1024.0;
    if (readFirstFrame) {
        const qsizetype at = printed.indexOf("first-frame ");
        const qint64 ns = at >= 0 ? printed.mid(at + 12).split('\n').value(0).trimmed().toLongLong() : 0;
        const qint64 startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
        stats.firstFrameMs = ns > 0 ? double(ns - startNs) / 1e6 : 0;
        stats.ok = stats.ok && ns > 0;
    }
    return stats;
}

// This program again, in child mode.
inline QStringList self(const QString& mode, const QStringList& arguments = {})
{
    return QStringList{QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), QStringLiteral("--child"), mode}
        + arguments;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline void printLoad()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("machine load (1, 5, 15 min): %s", load.readLine().constData());
    std::printf("cores: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
}

// The sum of the numbers (peak resident kB, as /usr/bin/time -f %M writes
// them) in the files, in MB: the peak of processes that ran side by side.
inline double summedPeakMb(const QStringList& files)
{
    double kb = 0;
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A file may hold the peaks of processes that ran one after another:
        // together they never held more than the largest.
        double largest = 0;
        for (const QByteArray& line : file.readAll().trimmed().split('\n'))
            largest = std::max(largest, line.toDouble());
        kb += largest;
    }
    return kb / 1024.0;
}

// Runs each side `repeats` times, alternating, and prints the medians and
// the machine's load before and after. When the peer is several processes
// at once, peerPeakFiles name where each wrote its peak (kB), one file per
// process or chain of processes; their sum is the peer's peak. Returns false
// when a run failed.
inline bool compare(const char* title, const char* oursName, const QStringList& ours, const char* peerName,
                    const QStringList& peer, int repeats, bool firstFrame = false,
                    const QStringList& peerPeakFiles = {})
{
    std::vector<RunStats> a;
    std::vector<RunStats> b;
    std::printf("\n%s: before the runs\n", title);
    printLoad();
    std::fflush(stdout);
    for (int i = 0; i < repeats; ++i) {
        a.push_back(runMeasured(ours, firstFrame));
        b.push_back(runMeasured(peer, firstFrame));
        if (!peerPeakFiles.isEmpty())
            b.back().peakMB = summedPeakMb(peerPeakFiles);
        if (!a.back().ok || !b.back().ok) {
            std::printf("%s: a run failed (%s %s, %s %s)\n", title, oursName, a.back().ok ? "ok" : "FAILED", peerName,
                        b.back().ok ? "ok" : "FAILED");
            return false;
        }
    }
    const auto column = [](const std::vector<RunStats>& runs, double RunStats::*field) {
        std::vector<double> values;
        values.reserve(runs.size());
        for (const RunStats& r : runs)
            values.push_back(r.*field);
        return median(values);
    };
    std::printf("\n%s (median of %d runs each, alternating)\n", title, repeats);
    double RunStats::*const timeField = firstFrame ? &RunStats::firstFrameMs : &RunStats::wallMs;
    std::printf("  %-28s %14s %12s %12s %14s\n", "", firstFrame ? "first frame ms" : "wall ms", "cpu ms",
                "peak MB", "Ginstructions");
    // Virtual machines often have no hardware counters: "n/a" then.
    const auto row = [&](const char* name, const std::vector<RunStats>& runs) {
        const double instructions = column(runs, &RunStats::instructions);
        std::printf("  %-28s %14.0f %12.0f %12.0f %14s\n", name, column(runs, timeField),
                    column(runs, &RunStats::cpuMs), column(runs, &RunStats::peakMB),
                    instructions > 0 ? qPrintable(QString::number(instructions / 1e9, 'f', 3)) : "n/a");
    };
    row(oursName, a);
    row(peerName, b);
    const auto ratio = [&](double RunStats::*field) {
        const double p = column(b, field);
        return p > 0 ? column(a, field) / p : 0.0;
    };
    const double instructionRatio = ratio(&RunStats::instructions);
    std::printf("  %-28s %14.2f %12.2f %12.2f %14s\n", "ratio ours / peer", ratio(timeField),
                ratio(&RunStats::cpuMs), ratio(&RunStats::peakMB),
                instructionRatio > 0 ? qPrintable(QString::number(instructionRatio, 'f', 2)) : "n/a");
    std::printf("  each run (%s, ours / peer):", firstFrame ? "first frame ms" : "wall ms");
    for (std::size_t i = 0; i < a.size(); ++i)
        std::printf(" %.0f / %.0f", a[i].*timeField, b[i].*timeField);
    std::printf("\n  after the runs: ");
    printLoad();
    std::fflush(stdout);
    return true;
}

} // namespace bench
