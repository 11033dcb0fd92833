#pragma once

#include "displays/PortLayout.h"
#include "displays/ScalingDisplay.h"
#include "platform/screens/DisplayServices.h"
#include "platform/screens/PortRegistry.h"

#include <QMap>
#include <QPointF>

#include <functional>
#include <optional>

namespace lunessa {

// Reads the connected displays and changes their configuration. Positions are
// in the display-configuration space: points, origin at the main display's
// upper-left corner, y growing downwards. GUI thread only.
namespace DisplayConfigurator {

using Origins = QMap<DisplayID, QPointF>;           // display -> upper-left corner
using Modes = QMap<DisplayID, ScreenMode>;
using OriginsByKey = QMap<QString, QPointF>;        // display key -> upper-left corner
using DiagonalOverrides = QMap<QString, double>;    // display key -> diagonal in inches

// The active displays that mirror no other display, in the system's order;
// empty when the list cannot be read.
QList<DisplayID> activeDisplayIDs(const DisplayServices& services);
// "vendor-model-serial" in decimal: the identity of a physical display.
QString displayKey(const DisplayServices& services, DisplayID display);
// The screen's name, or "Display" when the display is not in the screen list.
QString displayName(const DisplayServices& services, DisplayID display);

// One snapshot per active display that has a current mode.
QList<ScalingDisplay> scalingDisplays(const DisplayServices& services, const DiagonalOverrides& diagonals);
std::optional<ScalingDisplay> scalingDisplay(const DisplayServices& services, DisplayID display,
                                             const DiagonalOverrides& diagonals);

// One transaction: begin, run `body`, then complete (for the session or
// permanently) or cancel when the body returns false. Failures are logged;
// `failure`, when given, receives the code of the step that failed
// (kDisplayErrorNoLayout: nothing was sent to the display system).
bool configureDisplays(DisplayServices& services, bool permanently,
                       const std::function<bool(DisplayConfiguration&)>& body, DisplayError* failure = nullptr);
bool setDisplayOrigins(DisplayServices& services, const Origins& origins, bool permanently);
bool setDisplayModes(DisplayServices& services, const Modes& modes, bool permanently, DisplayError* failure = nullptr);
// Modes and origins in one transaction: a whole earlier configuration put back.
bool setDisplayModesAndOrigins(DisplayServices& services, const Modes& modes, const Origins& origins,
                               bool permanently, DisplayError* failure = nullptr);

Origins currentDisplayOrigins(const DisplayServices& services);
// The displays with their tokens, names, ports and frames, for the port layout.
QList<PortLayout::Display> portLayoutDisplays(const DisplayServices& services, const PortRegistry& registry);
// Moves the connected displays named by key back to stored origins, permanently.
// False without a transaction when no key names a connected display.
bool restoreDisplayOrigins(DisplayServices& services, const OriginsByKey& byKey);

// Moves a display by (dx, dy), retrying up to five points further when the
// system keeps it in place; whether its position changed. A step that would
// leave the display touching none of the displays it touched, or overlapping
// one, is not sent: the display stays, as one the system keeps in place.
bool nudgeDisplay(DisplayServices& services, DisplayID display, double dx, double dy);
// The six origins the nudge tries.
QList<QPointF> nudgeCandidates(QPointF from, double dx, double dy);

} // namespace DisplayConfigurator

} // namespace lunessa
