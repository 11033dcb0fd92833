/*
 * Clamps a preset's own offsets and scales, then those of each time variant, through one template
 * that relies on both types sharing field names.
 */
#include "model/PlacementLimits.h"

#include <algorithm>
#include <cmath>

namespace lunessa {

namespace {

double scaleInRange(double value)
{
    // Must precede the clamp: NaN compares false with both bounds, so std::clamp would return it
    // unchanged.
    if (!std::isfinite(value))
        return 1;
    // Zero or -2 becomes 0.0001, so a scale is never zero or negative.
    return std::clamp(value, kMinPlacementScale, kMaxPlacementScale);
}

double offsetInRange(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, -kMaxPlacementOffset, kMaxPlacementOffset);
}

template <typename Placed>
void bringIntoRange(Placed& placed)
{
    placed.offsetX = offsetInRange(placed.offsetX);
    placed.offsetY = offsetInRange(placed.offsetY);
    placed.scale = scaleInRange(placed.scale);
    placed.previewScale = scaleInRange(placed.previewScale);
}

} // namespace

SavedPreset withPlacementInRange(SavedPreset preset)
{
    bringIntoRange(preset);
    for (TimeVariant& variant : preset.timeVariants)
        bringIntoRange(variant);
    return preset;
}

} // namespace lunessa
