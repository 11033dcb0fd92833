#pragma once

#include "model/SavedPreset.h"

namespace lunessa {

// Bounds of the placement numbers of a preset that came from outside (an
// earlier library, an archive from someone else). Rendering divides by the
// scales and converts the resulting rectangles to pixels, so a zero, negative,
// enormous or non-finite value must never reach it.
inline constexpr double kMinPlacementScale = 1e-4;
inline constexpr double kMaxPlacementScale = 1e4;
inline constexpr double kMaxPlacementOffset = 1e6; // preview points either way

// The preset with the placement numbers of the preset and of each of its
// images brought into range: a number that is not finite becomes the neutral
// value (offset 0, scale 1); scales are clamped to kMinPlacementScale ...
// kMaxPlacementScale and offsets to ±kMaxPlacementOffset. Everything else is
// kept. (Times of day and the rotation length are already brought into range
// when a record is read.)
SavedPreset withPlacementInRange(SavedPreset preset);

} // namespace lunessa
