#pragma once

#include "displays/Bezel.h"
#include "platform/screens/ScreenSource.h"

#include <QRectF>

#include <optional>

namespace lunessa {

// One connected display as the engine keeps it: its screen, its frame on the
// spread canvas (already pushed apart by the bezels) and its bezel. Identified
// by displayID.
struct DisplayInfo {
    quint32 displayID = 0; // the screen's display ID; 0 when the screen has none
    ScreenInfo screen;
    QRectF frame;          // points, global screen space (y up)
    Bezel bezel;

    DisplayInfo() = default;
    // Without a frame the record takes the screen's own frame.
    DisplayInfo(const ScreenInfo& info, std::optional<QRectF> givenFrame, Bezel givenBezel);

    bool operator==(const DisplayInfo&) const = default;
};

} // namespace lunessa
