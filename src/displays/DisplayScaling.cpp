/*
 * Works out combinations of display modes that give a point nearly the same physical width on each
 * display. options() takes every usable width per point that some candidate mode offers as a
 * target, picks the nearest mode on each display, and rates the combination by its spread.
 * closestOptionIndex() then finds the proposal that fits the current modes, and spreadText() words
 * the spread for the user. Widths are compared by ratio, through logarithms.
 */
#include "displays/DisplayScaling.h"

#include "platform/system/Translations.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lunessa::DisplayScaling {

namespace {

double millimetresPerPoint(double physicalWidthMM, int width)
{
    return width < 1 ? 0.0 : physicalWidthMM / double(width);
}

// |ln(v / t)|, infinite for a v that is not positive.
double logDistance(double v, double t)
{
    if (!(v > 0) || !(t > 0))
        return std::numeric_limits<double>::infinity();
    // The logarithm makes the distance depend on the ratio alone: 0.1 against 0.2 is as far as 0.4
    // against 0.2, both ln 2, about 0.69.
    return std::abs(std::log(v / t));
}

} // namespace

QList<Option> options(const QList<ScalingDisplay>& displays)
{
    if (displays.size() < 2)
        return {};

    struct Candidate {
        ScreenMode mode;
        double v;
    };
    QList<QList<Candidate>> candidates;
    QList<double> targets;
    for (const ScalingDisplay& d : displays) {
        QList<Candidate> list;
        for (const ScreenMode& m : d.candidateModes()) {
            const double v = millimetresPerPoint(d.physicalWidthMM, m.width);
            list.append({m, v});
            // Only exact repeats are dropped here. Targets that differ by a rounding error may
            // remain, and lead to the same modes, which the check against seen removes.
            if (v > 0 && std::isfinite(v) && !targets.contains(v))
                targets.append(v);
        }
        candidates.append(list);
    }

    QList<Option> all;
    QList<QMap<quint32, ScreenMode>> seen;
    for (double target : targets) {
        QMap<quint32, ScreenMode> modes;
        QList<double> chosen;
        for (qsizetype i = 0; i < displays.size(); ++i) {
            const Candidate* best = nullptr;
            double bestDistance = std::numeric_limits<double>::infinity();
            for (const Candidate& c : candidates[i]) {
                const double distance = logDistance(c.v, target);
                // The first candidate is taken even at infinite distance, so a display of unknown
                // size still gets a mode. On a tie the earlier candidate stays.
                if (!best || distance < bestDistance) {
                    best = &c;
                    bestDistance = distance;
                }
            }
            if (best) {
                modes.insert(displays[i].id, best->mode);
                chosen.append(best->v);
            }
        }
        // The sizes differ when a display has no candidate modes or two displays share an ID; such
        // a combination is incomplete.
        if (modes.size() != displays.size() || seen.contains(modes))
            continue;
        seen.append(modes);
        const double smallest = *std::min_element(chosen.begin(), chosen.end());
        // A width of 0 would break the logarithm and the division below. One display of unknown
        // size therefore leaves no proposals at all.
        if (!(smallest > 0))
            continue;
        const double largest = *std::max_element(chosen.begin(), chosen.end());
        double logSum = 0;
        for (double v : chosen)
            logSum += std::log(v);
        // With 0.20 and 0.22 mm per point the geometric mean is about 0.21 and the spread 0.22 /
        // 0.20 - 1 = 0.10, within the limit of 0.12 below.
        all.append({modes, std::exp(logSum / double(chosen.size())), largest / smallest - 1.0});
    }

    QList<Option> kept;
    for (const Option& o : all)
        if (o.spread <= 0.12)
            kept.append(o);
    // When no combination is within the limit, the one with the smallest spread is offered alone,
    // so the list is empty only if nothing could be rated.
    if (kept.isEmpty() && !all.isEmpty()) {
        kept.append(*std::min_element(all.begin(), all.end(),
                                      [](const Option& l, const Option& r) { return l.spread < r.spread; }));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Option& l, const Option& r) {
        return l.millimetresPerPoint > r.millimetresPerPoint;
    });
    return kept;
}

std::optional<qsizetype> closestOptionIndex(const QList<Option>& options, const QList<ScalingDisplay>& displays)
{
    if (options.isEmpty())
        return std::nullopt;
    QMap<quint32, ScreenMode> current;
    for (const ScalingDisplay& d : displays)
        current.insert(d.id, d.current);
    for (qsizetype i = 0; i < options.size(); ++i)
        if (options[i].modes == current)
            return i;

    double logSum = 0;
    int count = 0;
    for (const ScalingDisplay& d : displays) {
        const double v = millimetresPerPoint(d.physicalWidthMM, d.current.width);
        if (v > 0 && std::isfinite(v)) {
            logSum += std::log(v);
            ++count;
        }
    }
    if (count == 0)
        return 0;
    // Without an exact match, the current modes are reduced to a geometric mean, the same measure
    // the options carry. Displays without a usable width are left out of it.
    const double g = std::exp(logSum / count);
    qsizetype best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < options.size(); ++i) {
        const double distance = logDistance(options[i].millimetresPerPoint, g);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QString spreadText(double spread)
{
    const double p = std::round(spread * 100.0);
    if (!(p >= 1)) // below 1, and NaN
        return tr("Windows are the same size on every display.");
    // Capped before the cast, since an infinite or huge spread does not fit the integer type. A
    // spread of 0.004 rounds to 0 and gets the sentence above; 0.083 gives 8 %.
    const qlonglong percent = p > 1e15 ? qlonglong(1e15) : qlonglong(p);
    return tr("Windows differ by up to %1 % between displays.").arg(percent);
}

} // namespace lunessa::DisplayScaling
