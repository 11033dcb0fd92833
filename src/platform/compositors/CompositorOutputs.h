#pragma once

#include "platform/screens/DisplayServices.h"
#include "platform/screens/ScreenSource.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QObject;

namespace lunessa {

// One mode a compositor offers for an output, at one of the scales it offers
// with it. The point size of the mode is its pixel size divided by the scale.
struct CompositorMode {
    QString token;            // the compositor's own name of the pixel mode ("1920x1080@60.000", "3")
    int pixelWidth = 0;
    int pixelHeight = 0;
    double refreshRate = 0.0; // Hz
    double scale = 1.0;

    bool operator==(const CompositorMode&) const = default;
};

// One output of a Wayland compositor (or of GNOME on X11) as its own
// configuration interface reports it.
struct CompositorOutput {
    QString name;             // connector name ("DP-1", "HEADLESS-1", "Meta-0")
    QString displayName;      // the compositor's name for the monitor; empty when it has none
    QRect rect;               // in the compositor's layout space (y down), as laid out now
    QSize pixelSize;          // the current mode's pixels, as shown (rotation applied)
    double scale = 1.0;
    int transform = 0;        // the compositor's rotation/flip code, kept as it is
    bool builtin = false;
    bool primary = false;
    QSizeF physicalSizeMM;    // (0, 0) when the compositor does not say
    QString mirrorOf;         // the output whose picture this one shows; empty for none
    QList<CompositorMode> modes;
    int currentMode = -1;     // index into modes; -1 when none is current

    bool operator==(const CompositorOutput&) const = default;
};

// The pixel count for a length in points at a scale. Screens and rendered
// slices share this one rule, so a slice always has its screen's pixel size:
// whole pixels, cut towards zero, with a millionth of a pixel of tolerance,
// because compositors pick fractional scales that divide the mode exactly and
// a product like 1707 * (2560 / 1707.0) may come out a hair below 2560.
// 0 for values that are not finite or out of range.
int pixelsForPoints(double points, double scale);

// The EDID bytes of a connector; empty when unknown.
using EdidLookup = std::function<QByteArray(const QString& connector)>;

// Reads the EDID from the DRM connectors under `drmRoot`.
EdidLookup drmEdidLookup(const QString& drmRoot = QStringLiteral("/sys/class/drm"));

// The display IDs of the outputs, in order (mirrors included), made from each
// output's EDID the same way as for every other screen list. `edids`, when
// given, receives the EDID bytes.
QList<DisplayID> compositorDisplayIds(const QList<CompositorOutput>& outputs, const EdidLookup& edidOf,
                                      QList<QByteArray>* edids = nullptr);

// The screen list of a compositor: one screen per output that mirrors none,
// main display first (the primary output, else the one at the layout's
// origin, else the first), frames in the screen space, pixel sizes and
// scales as the compositor has them.
QList<ScreenInfo> screensFromCompositor(const QList<CompositorOutput>& outputs, const EdidLookup& edidOf);

// The name the interface shows for an output: the EDID's monitor name, else
// "Built-in Display" for a panel, else the compositor's name, else the connector.
QString compositorOutputName(const CompositorOutput& output, const QByteArray& edid);

// The index of the main output as screensFromCompositor() picks it; -1 for none.
qsizetype mainCompositorOutput(const QList<CompositorOutput>& outputs);

// Fractional scales offered where the compositor accepts any scale (sway,
// KDE Plasma on Wayland): these and the output's current one.
QList<double> commonScales(double current);

// A compositor's output list and configuration: the part that talks to the
// compositor. CompositorDisplayServices builds the display services on it;
// PlatformScreenSource reads screens through it.
class CompositorBackend {
public:
    virtual ~CompositorBackend() = default;

    // "gnome", "kde", "sway".
    virtual QString name() const = 0;

    // The outputs that show a picture, in the compositor's order; std::nullopt
    // when they cannot be read.
    virtual std::optional<QList<CompositorOutput>> readOutputs() = 0;

    // The size in points of `pixels` shown at `scale`, rounded the way the
    // compositor rounds its own layout. By default sway's (wlroots divides in
    // 32-bit floats and cuts towards zero: 1920 at 1.75 is 1097).
    virtual QSize pointSize(QSize pixels, double scale) const;

    // The size an output takes in the layout space with `mode`: its points
    // (pointSize(), rotated like the output) unless the compositor lays
    // outputs out in pixels.
    virtual QSize layoutSize(const CompositorOutput& output, const CompositorMode& mode) const;

    // Whether the compositor keeps a permanent change apart from one for the
    // session (GNOME): then apply() is also asked to make a layout that is
    // already in place permanent.
    virtual bool keepsPermanentChanges() const { return false; }

    // Calls `slot` of `receiver` when the compositor announces a change of
    // its outputs that Qt's screens may not show (GNOME's MonitorsChanged).
    virtual void watchChanges(QObject* receiver, const char* slot) { Q_UNUSED(receiver); Q_UNUSED(slot); }

    // Whether transactions may be opened at all (GNOME can forbid it).
    virtual DisplayError canConfigure() { return kDisplayErrorNone; }

    // What identifies the state of the last readOutputs() (GNOME's serial);
    // a transaction keeps the one of its beginning and hands it to apply().
    virtual QVariant stateTag() const { return {}; }

    // Applies `planned` (every output of `before`, in the same order, with its
    // new rect, currentMode and primary flag; layout space starting at 0,0).
    // On failure puts `before` back as far as it can and returns the error.
    virtual DisplayError apply(const QList<CompositorOutput>& before, const QList<CompositorOutput>& planned,
                               DisplayConfigureOption option, const QVariant& tag) = 0;
};

} // namespace lunessa
