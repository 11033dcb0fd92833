#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

// Helpers for tests that a reader takes time linear in its input: CPU time of
// the calling thread, and JSON shapes to compare with a control of the same
// size.
namespace lunessa::test {

// CPU time the calling thread has used, in milliseconds.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The least CPU time of a few runs of `body`.
template <typename Body>
double leastCpuMs(Body&& body, int runs = 3)
{
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const double start = threadCpuMs();
        body();
        best = std::min(best, threadCpuMs() - start);
    }
    return best;
}

// `count` object members "k0000000":0,"k0000001":0,... (without braces).
inline QByteArray wideMembers(int count)
{
    QByteArray out;
    out.reserve(qsizetype(count) * 13);
    char member[24];
    for (int i = 0; i < count; ++i) {
        const int length = std::snprintf(member, sizeof member, "%s\"k%07d\":0", i > 0 ? "," : "", i);
        out.append(member, length);
    }
    return out;
}

// The same tokens as an array's items, "k0000000",0,"k0000001",0,...: byte
// for byte as long as wideMembers(count), and read in linear time whatever
// the parser does with object keys.
inline QByteArray sameSizeItems(int count)
{
    QByteArray out = wideMembers(count);
    out.replace("\":0", "\",0");
    return out;
}

} // namespace lunessa::test
