#pragma once

#include <QDateTime>

namespace lunessa {

// The times fed to the two loops of the creation modal's illustration, in
// seconds: a 7-second light/dark loop and a 12-second day loop.
struct HeroClock {
    double themed = 0;
    double day = 0;
    bool operator==(const HeroClock&) const = default;
};

// Where the day loop stands at a time t in seconds: the day photo showing, the
// one coming next, and how far the cross-fade between them has gone (0..1).
struct DayBlend {
    int current = 0;
    int next = 0;
    double fraction = 0;
    bool operator==(const DayBlend&) const = default;
};

// Length of the day loop and of the light/dark loop, in seconds.
inline constexpr double dayLoopSeconds = 12;
inline constexpr double themedLoopSeconds = 7;

// The hour shown by the day loop's clock caption at t (each hour for half a second, 0..23).
int heroHour(double t);
// The day photo showing at t, the next one and the cross-fade between them
// (linear, during the last second before the next photo's start).
DayBlend dynamicBlend(double t);
// The opacity the day photo of this index is drawn with at t. The photos are
// stacked in index order: of a fading pair the lower one is drawn opaque and
// the upper one carries the blend.
double dynamicPhotoOpacity(int index, double t);
// The opacity of the night photo over the day photo in the light/dark loop at t.
double appearanceBlend(double t);

// Seconds since 2001-01-01 00:00:00 UTC: the loops run on absolute time, so
// every illustration on screen shows the same phase.
double referenceSeconds(const QDateTime& time);

} // namespace lunessa
