#pragma once

#include "platform/screens/DisplayServices.h"
#include "platform/x11/RandrDisplay.h"
#include "platform/x11/RandrSnapshot.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

typedef struct _XDisplay Display; // NOLINT(bugprone-reserved-identifier): Xlib's own name

namespace lunessa {

// The requests that turn one RandR configuration into another.
struct RandrPlan {
    QSize screenSize;
    QSize screenSizeMM;
    QList<RandrSnapshot::Crtc> crtcs;       // CRTCs to set, as they should be
    QList<RandrSnapshot::Monitor> monitors; // user monitors to set again, as they should be
    RandrSnapshot::XId primaryOutput = 0;
    bool changesPrimaryOutput = false;

    bool isEmpty(const RandrSnapshot& from) const
    {
        return crtcs.isEmpty() && monitors.isEmpty() && !changesPrimaryOutput && screenSize == from.screenSize;
    }
};

// Staged changes of a transaction, in the display-configuration space.
struct RandrRequest {
    QHash<DisplayID, QPoint> origins;            // upper-left corner, main display at (0, 0)
    QHash<DisplayID, RandrSnapshot::XId> modes;  // a mode of the display's first output
};

// Plans `request` against `snapshot`. Displays that are not named keep their
// place on screen, except that a new mode keeps the displays together
// (DisplayRearrangement.h); everything is shifted right or down only when something
// would otherwise leave the root window's positive quadrant. A display other
// than the main one placed at exactly (0, 0) becomes the main display.
// nullopt (and the reason) when a display is unknown, a mode is not offered by
// the display, no arrangement keeps the displays together (then `noLayout`,
// when given, is set), or the result does not fit the largest screen the
// server allows.
std::optional<RandrPlan> planRandrChanges(const RandrSnapshot& snapshot, const QList<RandrDisplay>& displays,
                                          const RandrRequest& request, QString* whyNot = nullptr,
                                          bool* noLayout = nullptr);

// Sends `plan` under a server grab. Before anything is sent, the configuration
// must still be `before`; any refused request or X error puts `before` back
// and returns false with the reason.
bool applyRandrPlan(Display* dpy, const RandrSnapshot& before, const RandrPlan& plan, QString* whyNot = nullptr);

} // namespace lunessa
