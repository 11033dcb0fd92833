#include "displays/DisplayLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace lunessa::DisplayLayout {

namespace {

// Edges of one frame along one axis; `low` is the left or bottom edge, `high`
// the right or top edge.
struct Span {
    double low;
    double high;
};

// The shift of frame `self` along one axis: for every seam at or before its low
// edge (within half a point), the widest bezel ending there plus the widest
// bezel starting there (or the frame's own when none starts there).
double shiftAlongAxis(const QList<Span>& spans, const QList<double>& widths, qsizetype self)
{
    const double limit = spans[self].low + 0.5;
    std::set<double> seams;
    for (const Span& g : spans) {
        if (g.high <= limit)
            seams.insert(std::round(g.high)); // halves away from zero
    }

    double shift = 0;
    for (const double seam : seams) {
        std::optional<double> before, after;
        for (qsizetype i = 0; i < spans.size(); ++i) {
            if (std::round(spans[i].high) == seam && (!before || widths[i] > *before))
                before = widths[i];
            if (std::abs(spans[i].low - seam) <= 0.5 && (!after || widths[i] > *after))
                after = widths[i];
        }
        // A seam always has a frame ending there: it was made from one.
        shift = (shift + before.value_or(0)) + after.value_or(widths[self]);
    }
    return shift;
}

} // namespace

QList<QRectF> applyingBezels(const QList<QRectF>& frames, const QList<Bezel>& bezels)
{
    if (frames.size() < 2 || frames.size() != bezels.size())
        return frames;
    const bool allZero = std::all_of(bezels.cbegin(), bezels.cend(),
                                     [](const Bezel& b) { return b.horizontal == 0 && b.vertical == 0; });
    if (allZero)
        return frames;

    QList<Span> xs, ys;
    QList<double> horizontal, vertical;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QRectF f = frames[i].normalized();
        xs.append({f.x(), f.x() + f.width()});
        ys.append({f.y(), f.y() + f.height()});
        horizontal.append(bezels[i].horizontal);
        vertical.append(bezels[i].vertical);
    }

    QList<QRectF> result;
    result.reserve(frames.size());
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const double dx = shiftAlongAxis(xs, horizontal, i);
        const double dy = shiftAlongAxis(ys, vertical, i);
        result.append(frames[i].translated(dx, dy));
    }
    return result;
}

} // namespace lunessa::DisplayLayout
