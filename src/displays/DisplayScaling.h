#pragma once

#include "displays/ScalingDisplay.h"

#include <QMap>

#include <optional>

namespace lunessa {

// Proposals of display modes under which a point has nearly the same physical
// width on every display, so windows keep their size when moved between them.
namespace DisplayScaling {

struct Option {
    QMap<quint32, ScreenMode> modes;  // one mode per display ID
    double millimetresPerPoint = 0.0; // geometric mean over the displays
    double spread = 0.0;              // largest / smallest millimetres per point - 1

    bool operator==(const Option&) const = default;
};

// The proposals, physically largest windows first; empty for fewer than two displays.
QList<Option> options(const QList<ScalingDisplay>& displays);

// The proposal matching the current modes, else the one nearest to the current
// millimetres per point (0 when no display has a usable size); none without options.
std::optional<qsizetype> closestOptionIndex(const QList<Option>& options, const QList<ScalingDisplay>& displays);

// The sentence telling how far window sizes still differ.
QString spreadText(double spread);

} // namespace DisplayScaling

} // namespace lunessa
