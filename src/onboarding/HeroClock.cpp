/*
 * Maps a time in seconds onto two repeating loops and works out what each one shows there. Times
 * are first folded into one loop length, so large and negative values work too. The day loop finds
 * the current and next photo with the fade between them, and the opacities for drawing the stack
 * are derived from that pair.
 */
#include "onboarding/HeroClock.h"

#include "onboarding/HeroPhotos.h"

#include <algorithm>
#include <cmath>

namespace lunessa {

namespace {

// t modulo the period, brought into [0, period).
double wrapped(double t, double period)
{
    double p = std::fmod(t, period);
    if (p < 0)
        p += period;
    if (p >= period) // a tiny negative remainder plus the period can round up to it
        p = 0;
    return p;
}

double smoothstep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// Tests current before next, so if both are the same photo it weighs 1 - fraction.
double weight(const DayBlend& blend, int index)
{
    if (index == blend.current)
        return 1 - blend.fraction;
    if (index == blend.next)
        return blend.fraction;
    return 0;
}

} // namespace

int heroHour(double t)
{
    const double p = wrapped(t, dayLoopSeconds);
    return std::min(23, int(p / dayLoopSeconds * 24));
}

// With starts at 3, 6, 9 and 11.5 s, t = 2.5 lies before the first start and becomes 14.5; the
// last photo is current, the first is next at 15, and the fraction is 0.5.
DayBlend dynamicBlend(double t)
{
    const QList<HeroDayPhoto>& photos = HeroDayPhoto::all();
    const int n = int(photos.size());
    if (n == 0)
        return {};
    double p = wrapped(t, dayLoopSeconds);
    const double first = photos.first().start();
    if (p < first)
        p += dayLoopSeconds;
    int current = 0;
    for (int i = n - 1; i >= 0; --i) {
        if (photos[i].start() <= p) {
            current = i;
            break;
        }
    }
    const bool isLast = current == n - 1;
    const int next = isLast ? 0 : current + 1;
    const double nextStart = isLast ? first + dayLoopSeconds : photos[next].start();
    return {current, next, std::clamp(p - (nextStart - 1), 0.0, 1.0)};
}

double dynamicPhotoOpacity(int index, double t)
{
    const DayBlend blend = dynamicBlend(t);
    const double own = weight(blend, index);
    if (!(own > 0))
        return 0;
    const int n = int(HeroDayPhoto::all().size());
    for (int i = 0; i < n; ++i) {
        if (weight(blend, i) > 0)
            return i == index ? 1.0 : own;
    }
    return own;
}

// Night rises from 2.5 to 3.5 s and falls from 6 to 7 s, reaching 0 as the loop restarts.
double appearanceBlend(double t)
{
    const double p = wrapped(t, themedLoopSeconds);
    if (p < 2.5)
        return 0;
    if (p < 3.5)
        return smoothstep(p - 2.5);
    if (p < 6)
        return 1;
    return smoothstep(7 - p);
}

double referenceSeconds(const QDateTime& time)
{
    // 2001-01-01 00:00:00 UTC in seconds since 1970.
    constexpr qint64 referenceEpochMs = 978'307'200'000;
    return double(time.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

} // namespace lunessa
