#pragma once

#include "platform/screens/DisplayServices.h"
#include "platform/x11/RandrSnapshot.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace lunessa {

// One display as the application sees it on X11: a RandR monitor, the same
// unit Qt makes a QScreen of and desktops paint one picture on. Normally the
// server makes one automatic monitor per lit CRTC (named after its first
// output); monitors set by the user (xrandr --setmonitor) are displays too.
struct RandrDisplay {
    DisplayID id = 0;
    QString monitorName;
    QString connector;           // first output's name; the monitor name when it has no output
    QRect rect;                  // root-window pixels (y down)
    QSize mm;                    // physical size; (0, 0) when unknown
    bool primary = false;        // the main display (listed first)
    bool automatic = false;      // placed through its CRTC; otherwise through the monitor itself
    RandrSnapshot::XId crtc = 0; // CRTC of an automatic monitor
    QList<RandrSnapshot::XId> outputs;
    QByteArray edid;
    std::optional<DisplayIdentity> identity; // none without a readable EDID
    QString key;                 // displayKeyText(identity); empty without EDID
    QString localizedName;
    bool builtin = false;
    QList<DisplayMode> modes;    // modes of the first output (automatic monitors only)
    std::optional<DisplayMode> currentMode;
    DisplayID mirrorOf = 0;      // the display shown at the same place, listed earlier

    bool operator==(const RandrDisplay&) const = default;
};

// The displays of a snapshot: main display first, then the server's monitor
// order; mirrors are included and name the display they mirror. Monitors
// whose outputs are all non-desktop (head-mounted displays) are left out.
QList<RandrDisplay> randrDisplays(const RandrSnapshot& snapshot);

// A RandR mode as a display mode (rotation swaps width and height).
DisplayMode displayModeOf(const RandrSnapshot::Mode& mode, int rotation);

} // namespace lunessa
