#pragma once

#include "displays/ScreenMode.h"

#include <QList>
#include <QString>

namespace lunessa {

// One active display as the match-window-sizes computation sees it.
struct ScalingDisplay {
    quint32 id = 0;
    QString name;
    QString key;                  // the display key (vendor-model-serial); keys the diagonal overrides
    double physicalWidthMM = 0.0; // 0 when unknown
    ScreenMode current;
    QList<ScreenMode> modes;      // the modes usable for the desktop, in the system's order

    // Width over height of the widest pixel mode, else of the current mode, else 0.
    double nativeAspectRatio() const;
    // The largest pixel width among the modes; the current one when there are none.
    int nativePixelWidth() const;
    // The panel's diagonal in inches from its width and native aspect; 0 when unknown.
    double diagonalInches() const;
    // The modes worth proposing: same aspect as the current mode, HiDPI or at the
    // native pixel width, one per size in points, sorted by width. Always holds
    // the current mode.
    QList<ScreenMode> candidateModes() const;

    // The panel width for a diagonal of `inches` at `aspectRatio`; 0 when the
    // aspect is not positive.
    static double widthMMForDiagonal(double inches, double aspectRatio);

    bool operator==(const ScalingDisplay&) const = default;
};

} // namespace lunessa
