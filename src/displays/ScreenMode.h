#pragma once

#include <QHashFunctions>
#include <QtGlobal>

namespace lunessa {

// One display mode as the match-window-sizes computation sees it.
struct ScreenMode {
    qint32 modeID = 0;        // identifies the mode when it is set
    int width = 0;            // points
    int height = 0;           // points
    int pixelWidth = 0;
    int pixelHeight = 0;
    double refreshRate = 0.0; // Hz

    // Two or more pixels per point horizontally.
    bool isHiDPI() const { return pixelWidth >= 2 * width; }

    bool operator==(const ScreenMode&) const = default;
};

inline size_t qHash(const ScreenMode& m, size_t seed = 0)
{
    return qHashMulti(seed, m.modeID, m.width, m.height, m.pixelWidth, m.pixelHeight, m.refreshRate);
}

} // namespace lunessa
