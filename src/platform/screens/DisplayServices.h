#pragma once

// The display list, display properties, display modes and configuration
// transactions of the windowing system, behind one small interface.
//
// Coordinates: everything here is in the *display-configuration space*:
// points, origin at the upper-left corner of the main display, x growing to
// the right, y growing DOWNWARDS. (ScreenSource frames use the other space,
// y up; do not mix them.) The main display's bounds therefore always start at
// (0, 0).
//
// Threading: every call is made on the GUI thread. Nothing is locked.
//
// Backends: the XRandR backend on X11, the screen list elsewhere, and a
// simulated one for tests (tests/support). A backend never throws; failures are reported through
// the return values documented below.

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace lunessa {

// The stable non-zero 32-bit display ID. It is the same number that
// ScreenSource reports in ScreenInfo::displayID for the same display.
using DisplayID = quint32;

// Result codes of the display services: 0 is success, anything else a failure.
// Backends use these codes (and may log details of their own).
using DisplayError = qint32;
inline constexpr DisplayError kDisplayErrorNone = 0;
inline constexpr DisplayError kDisplayErrorFailure = 1000;          // generic failure of the system
inline constexpr DisplayError kDisplayErrorIllegalArgument = 1001;  // unknown display, bad value, out of range
inline constexpr DisplayError kDisplayErrorInvalidOperation = 1004; // e.g. use of a finished transaction
inline constexpr DisplayError kDisplayErrorNotSupported = 1006;     // the session offers no display configuration
inline constexpr DisplayError kDisplayErrorCannotComplete = 1007;   // the system refused or could not apply the change
inline constexpr DisplayError kDisplayErrorNoLayout = 1008;         // no layout keeps the displays together (none sent)

// The identity numbers of a physical display, read from its EDID:
//   vendor = byte 8 * 256 + byte 9        (big-endian manufacturer ID)
//   model  = byte 10 + byte 11 * 256      (little-endian product code)
//   serial = bytes 12..15, little-endian  (numeric serial number; 0 when absent)
// A display without a readable EDID has 0 / 0 / 0.
struct DisplayIdentity {
    quint32 vendor = 0;
    quint32 model = 0;
    quint32 serial = 0;

    bool operator==(const DisplayIdentity&) const = default;
};

// One display mode.
struct DisplayMode {
    qint32 modeID = 0;        // identifies the mode when it is set (the RandR mode XID on X11); never 0 for a real mode
    int width = 0;            // points
    int height = 0;           // points
    int pixelWidth = 0;       // pixels
    int pixelHeight = 0;      // pixels
    double refreshRate = 0.0; // Hz as the system reports it (0 when unknown)
    bool usableForDesktopGUI = true; // false for modes not meant for a desktop (interlaced, doublescan, ...)

    bool operator==(const DisplayMode&) const = default;
};

// Whether a completed configuration lasts for this login session only, or is
// also kept for later sessions.
enum class DisplayConfigureOption {
    ForSession,
    Permanently,
};

// An open configuration transaction: changes are staged here and nothing is
// sent to the system until complete(). Created by DisplayServices::beginConfiguration().
//
// - configureOrigin/configureMode stage one change and return kDisplayErrorNone,
//   or an error (unknown display, mode not offered by that display, value out of
//   the system's range). An error leaves the staged plan as it was.
// - complete() applies every staged change at once. On success it returns
//   kDisplayErrorNone; on any failure it puts the previous configuration back
//   (best effort) and returns the error. With nothing staged it succeeds and
//   changes nothing.
// - cancel() drops the staged changes; nothing changes on any display.
// - After complete() or cancel() the transaction is finished: every further call
//   returns kDisplayErrorInvalidOperation (cancel() does nothing).
// - Destroying an unfinished transaction cancels it.
class DisplayConfiguration {
public:
    DisplayConfiguration() = default;
    DisplayConfiguration(const DisplayConfiguration&) = delete;
    DisplayConfiguration& operator=(const DisplayConfiguration&) = delete;
    virtual ~DisplayConfiguration() = default;

    // Moves the display so that its upper-left corner is at (x, y) in the
    // display-configuration space of the configuration as it is now (before
    // this transaction). After completion the space is re-based so that the
    // main display is again at (0, 0): when a display was placed at exactly
    // (0, 0) it becomes the main display; otherwise the main display keeps its
    // role and every display is shifted by the same amount.
    virtual DisplayError configureOrigin(DisplayID display, qint32 x, qint32 y) = 0;

    // Switches the display to `mode`, identified by mode.modeID among the modes
    // of DisplayServices::allModes(display). The display keeps its origin
    // unless configureOrigin is also called for it.
    virtual DisplayError configureMode(DisplayID display, const DisplayMode& mode) = 0;

    // Applies the staged changes. Permanently: the backend also keeps the
    // configuration for later sessions where the session offers that; a backend
    // that can only change the running session applies it for the session and
    // still reports success (the application remembers arrangements itself).
    virtual DisplayError complete(DisplayConfigureOption option) = 0;

    virtual void cancel() = 0;
};

class DisplayServices {
public:
    DisplayServices() = default;
    DisplayServices(const DisplayServices&) = delete;
    DisplayServices& operator=(const DisplayServices&) = delete;
    virtual ~DisplayServices() = default;

    // The active displays (connected and showing a picture), mirrors INCLUDED,
    // in the system's order with the main display first. std::nullopt when the
    // list cannot be read. An empty list is a valid answer.
    virtual std::optional<QList<DisplayID>> activeDisplayList() const = 0;

    // The display that `display` mirrors, or 0 when it mirrors none (also for an
    // unknown display). Of a set of displays showing the same picture, the first
    // in activeDisplayList() order is the one mirrored; the others name it here.
    virtual DisplayID mirrorsDisplay(DisplayID display) const = 0;

    // The EDID identity; 0/0/0 when there is no EDID or the display is unknown.
    virtual DisplayIdentity identity(DisplayID display) const = 0;

    // True for a panel built into the machine (eDP, LVDS, DSI connectors).
    virtual bool isBuiltin(DisplayID display) const = 0;

    // The display's rectangle in the display-configuration space (points,
    // y down, main display at (0, 0)). An empty rectangle for an unknown display.
    virtual QRectF bounds(DisplayID display) const = 0;

    // The visible area in millimetres; (0, 0) when unknown.
    virtual QSizeF physicalSizeMM(DisplayID display) const = 0;

    // The name the interface shows for the display. It is the same text as
    // ScreenInfo::localizedName of the screen with this display ID; empty when
    // no screen of the screen list has this ID.
    virtual QString localizedName(DisplayID display) const = 0;

    // The current mode; std::nullopt when the display has none (or is unknown).
    virtual std::optional<DisplayMode> currentMode(DisplayID display) const = 0;

    // Every mode the display offers, in the system's order, duplicates and
    // low-resolution modes included, no usability filter. Empty when the list
    // cannot be read or the display is unknown.
    virtual QList<DisplayMode> allModes(DisplayID display) const = 0;

    // Opens a configuration transaction. On failure returns nullptr and, when
    // `error` is not null, stores a non-zero code there (kDisplayErrorNotSupported
    // when the session cannot be configured at all, e.g. a Wayland session
    // without a supported service).
    virtual std::unique_ptr<DisplayConfiguration> beginConfiguration(DisplayError* error = nullptr) = 0;
};

} // namespace lunessa
