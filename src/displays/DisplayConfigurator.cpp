/*
 * Takes snapshots of the connected displays from DisplayServices and writes modes and origins back
 * to it. Readers start from activeDisplayIDs(), which leaves mirroring displays out, and name a
 * display by ID or by its vendor-model-serial key. Writers all end in configureDisplays(), which
 * runs a callback inside one begin/complete transaction, so a change of several displays is
 * submitted as a whole or cancelled. nudgeDisplay() adds a loop on top: it sends a candidate
 * origin, reads the bounds back and goes on to a larger step if nothing moved.
 */
#include "displays/DisplayConfigurator.h"

#include "displays/PortConnection.h"
#include "platform/screens/DisplayRearrangement.h"
#include "platform/system/Log.h"
#include "platform/system/Translations.h"

#include <cmath>
#include <limits>

namespace lunessa::DisplayConfigurator {

namespace {

ScreenMode toScreenMode(const DisplayMode& m)
{
    return {m.modeID, m.width, m.height, m.pixelWidth, m.pixelHeight, m.refreshRate};
}

// Rounds half away from zero; none when the value is not finite or no 32-bit
// integer holds the result (only possible with corrupt stored arrangements).
std::optional<qint32> roundedCoordinate(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value);
    // Both limits are exact as doubles, so the comparison is exact too. It has to come before the
    // cast, because converting an out-of-range double to an integer is undefined behaviour.
    if (rounded < double(std::numeric_limits<qint32>::min()) || rounded > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(rounded);
}

// Stops at the first origin that cannot be rounded or is refused. Origins configured before it
// stay pending in the transaction, so the caller must cancel on false; configureDisplays() does.
bool originsBody(DisplayConfiguration& configuration, const Origins& origins)
{
    for (auto it = origins.constBegin(); it != origins.constEnd(); ++it) {
        const std::optional<qint32> x = roundedCoordinate(it->x());
        const std::optional<qint32> y = roundedCoordinate(it->y());
        if (!x || !y) {
            qCWarning(lcDisplays).noquote()
                << QStringLiteral("Display %1 cannot be placed at (%2, %3)").arg(it.key()).arg(it->x()).arg(it->y());
            return false;
        }
        if (configuration.configureOrigin(it.key(), *x, *y) != kDisplayErrorNone)
            return false;
    }
    return true;
}

} // namespace

QList<DisplayID> activeDisplayIDs(const DisplayServices& services)
{
    const std::optional<QList<DisplayID>> list = services.activeDisplayList();
    if (!list)
        return {};
    QList<DisplayID> result;
    // A mirrored display's ID is 0 for a display that mirrors nothing, so this test keeps the
    // independent displays and, in a mirror set, the one being mirrored.
    for (DisplayID id : *list)
        if (services.mirrorsDisplay(id) == 0)
            result.append(id);
    return result;
}

QString displayKey(const DisplayServices& services, DisplayID display)
{
    const DisplayIdentity identity = services.identity(display);
    return QStringLiteral("%1-%2-%3").arg(identity.vendor).arg(identity.model).arg(identity.serial);
}

QString displayName(const DisplayServices& services, DisplayID display)
{
    const QString name = services.localizedName(display);
    return name.isEmpty() ? tr("Display") : name;
}

// None when the display has no current mode. The offered modes are limited to those usable for the
// desktop, but the current mode is stored whether or not it is among them.
std::optional<ScalingDisplay> scalingDisplay(const DisplayServices& services, DisplayID display,
                                             const DiagonalOverrides& diagonals)
{
    const std::optional<DisplayMode> current = services.currentMode(display);
    if (!current)
        return std::nullopt;
    ScalingDisplay snapshot;
    for (const DisplayMode& m : services.allModes(display))
        if (m.usableForDesktopGUI)
            snapshot.modes.append(toScreenMode(m));
    snapshot.id = display;
    snapshot.name = displayName(services, display);
    snapshot.key = displayKey(services, display);
    snapshot.current = toScreenMode(*current);
    const double measured = services.physicalSizeMM(display).width();
    // A missing, negative or non-finite width becomes 0, which DisplayScaling treats as an unknown
    // size, since no positive millimetres per point can come from it.
    snapshot.physicalWidthMM = std::isfinite(measured) && measured > 0 ? measured : 0.0;

    // A stored diagonal that is not a positive finite number is no override.
    const auto diagonal = diagonals.constFind(snapshot.key);
    // This runs last because it reads what was filled in above: the key selects the override, and
    // the snapshot itself supplies the aspect ratio that turns a diagonal into a width. The
    // override replaces the measured width.
    if (diagonal != diagonals.constEnd() && *diagonal > 0 && std::isfinite(*diagonal))
        snapshot.physicalWidthMM = ScalingDisplay::widthMMForDiagonal(*diagonal, snapshot.nativeAspectRatio());
    return snapshot;
}

QList<ScalingDisplay> scalingDisplays(const DisplayServices& services, const DiagonalOverrides& diagonals)
{
    QList<ScalingDisplay> result;
    for (DisplayID id : activeDisplayIDs(services))
        if (auto snapshot = scalingDisplay(services, id, diagonals))
            result.append(*snapshot);
    return result;
}

bool configureDisplays(DisplayServices& services, bool permanently,
                       const std::function<bool(DisplayConfiguration&)>& body, DisplayError* failure)
{
    const auto failed = [failure](DisplayError code) {
        if (failure)
            *failure = code;
        return false;
    };
    // Cleared up front, so that on success the caller reads kDisplayErrorNone and not a value left
    // from an earlier call.
    if (failure)
        *failure = kDisplayErrorNone;
    DisplayError error = kDisplayErrorNone;
    std::unique_ptr<DisplayConfiguration> configuration = services.beginConfiguration(&error);
    // Either sign of failure is enough. A null configuration without an error code is reported as
    // kDisplayErrorFailure, so a false result never comes with kDisplayErrorNone.
    if (!configuration || error != kDisplayErrorNone) {
        qCWarning(lcDisplays) << "Beginning a display configuration failed";
        return failed(error != kDisplayErrorNone ? error : kDisplayErrorFailure);
    }
    // The body returns just a bool, so its failures all reach the caller as
    // kDisplayErrorIllegalArgument, whatever code the inner call gave. The cancel drops what the
    // body had already configured.
    if (!body(*configuration)) {
        configuration->cancel();
        qCWarning(lcDisplays) << "Configuring the displays failed";
        return failed(kDisplayErrorIllegalArgument);
    }
    error = configuration->complete(permanently ? DisplayConfigureOption::Permanently
                                                : DisplayConfigureOption::ForSession);
    if (error != kDisplayErrorNone) {
        qCWarning(lcDisplays).noquote() << QStringLiteral("Completing the display configuration failed: %1").arg(error);
        return failed(error);
    }
    return true;
}

bool setDisplayOrigins(DisplayServices& services, const Origins& origins, bool permanently)
{
    return configureDisplays(services, permanently,
                             [&](DisplayConfiguration& configuration) { return originsBody(configuration, origins); });
}

bool setDisplayModes(DisplayServices& services, const Modes& modes, bool permanently, DisplayError* failure)
{
    return setDisplayModesAndOrigins(services, modes, {}, permanently, failure);
}

bool setDisplayModesAndOrigins(DisplayServices& services, const Modes& modes, const Origins& origins,
                               bool permanently, DisplayError* failure)
{
    // The given ScreenMode serves only for its mode ID: the matching DisplayMode is looked up
    // among those offered now, because a remembered mode may have gone. One missing mode fails the
    // whole transaction. Modes are configured before origins, and an empty origins map leaves the
    // positions out.
    const auto body = [&](DisplayConfiguration& configuration) {
        for (auto it = modes.constBegin(); it != modes.constEnd(); ++it) {
            std::optional<DisplayMode> offered;
            for (const DisplayMode& m : services.allModes(it.key())) {
                if (m.modeID == it->modeID) {
                    offered = m;
                    break;
                }
            }
            if (!offered) {
                qCWarning(lcDisplays).noquote()
                    << QStringLiteral("Display %1 no longer offers mode %2").arg(it.key()).arg(it->modeID);
                return false;
            }
            if (configuration.configureMode(it.key(), *offered) != kDisplayErrorNone)
                return false;
        }
        return originsBody(configuration, origins);
    };
    return configureDisplays(services, permanently, body, failure);
}

Origins currentDisplayOrigins(const DisplayServices& services)
{
    Origins origins;
    for (DisplayID id : activeDisplayIDs(services))
        origins.insert(id, services.bounds(id).topLeft());
    return origins;
}

QList<PortLayout::Display> portLayoutDisplays(const DisplayServices& services, const PortRegistry& registry)
{
    // Scanned once and shared by all displays, so their ports are matched against the same list of
    // connections.
    const QList<PortConnection> connections = PortConnection::scanAll(registry);
    QList<PortLayout::Display> displays;
    for (DisplayID id : activeDisplayIDs(services)) {
        displays.append({displayKey(services, id), displayName(services, id),
                         PortConnection::portForDisplay(id, connections, services), services.bounds(id)});
    }
    return displays;
}

bool restoreDisplayOrigins(DisplayServices& services, const OriginsByKey& byKey)
{
    QMap<QString, DisplayID> idsByKey;
    for (DisplayID id : activeDisplayIDs(services)) {
        const QString key = displayKey(services, id);
        // Identical displays can report the same key. The first in the system's order takes the
        // stored origin and the others are left out of the transaction.
        if (!idsByKey.contains(key))
            idsByKey.insert(key, id);
    }
    Origins origins;
    for (auto it = byKey.constBegin(); it != byKey.constEnd(); ++it)
        if (auto found = idsByKey.constFind(it.key()); found != idsByKey.constEnd())
            origins.insert(*found, *it);
    if (origins.isEmpty())
        return false;
    return setDisplayOrigins(services, origins, true);
}

// The extra points go in the direction of each movement, and an axis with no movement stays put.
// From (100, 50) with dx = -10 and dy = 0 the x values are 90, 89, 88, 87, 86 and 85, with y at
// 50.
QList<QPointF> nudgeCandidates(QPointF from, double dx, double dy)
{
    auto sign = [](double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); };
    QList<QPointF> candidates;
    for (int i = 0; i <= 5; ++i)
        candidates.append(QPointF(from.x() + (dx + sign(dx) * i), from.y() + (dy + sign(dy) * i)));
    return candidates;
}

namespace {

// Position and size are rounded separately, so a display keeps the same whole size wherever it
// stands. On whole points, frames that merely share a border do not count as intersecting.
QRect wholePoints(const QRectF& r)
{
    return QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height()));
}

// Whether the display may stand at `at`: touching one of the displays it
// touched at `from` (when it touched any), and overlapping none it did not
// overlap there. Every display system gets the same answer, whether it would
// refuse such a layout (Mutter) or take it silently (KWin, sway, RandR).
bool keepsItsNeighbours(const QRect& from, const QRect& at, const QList<QRect>& others)
{
    bool hadNeighbour = false, keepsOne = false;
    for (const QRect& other : others) {
        const bool overlapped = from.intersects(other);
        if (!overlapped && at.intersects(other))
            return false;
        if (displaysTouch(from, other)) {
            hadNeighbour = true;
            keepsOne = keepsOne || displaysTouch(at, other);
        }
    }
    // A display that touched nothing at the start may go anywhere that causes no new overlap.
    // Otherwise one kept neighbour is enough, even if contact with others is lost.
    return !hadNeighbour || keepsOne;
}

} // namespace

// Example: a display at (0, 0) sized 100 x 100 with a neighbour at (100, 0), nudged by dx = 1. All
// six candidates, x = 1 to 6, would newly overlap the neighbour, so each is skipped and the result
// is false with nothing sent.
bool nudgeDisplay(DisplayServices& services, DisplayID display, double dx, double dy)
{
    const QRectF bounds = services.bounds(display);
    const QPointF start = bounds.topLeft();
    QList<QRect> others;
    for (DisplayID other : activeDisplayIDs(services))
        if (other != display)
            others.append(wholePoints(services.bounds(other)));
    for (const QPointF& candidate : nudgeCandidates(start, dx, dy)) {
        // A step that would cut the display off or lay it over another one is
        // one the system leaves undone: the next, one point larger, is tried.
        if (candidate != start
            && !keepsItsNeighbours(wholePoints(bounds), wholePoints(QRectF(candidate, bounds.size())), others))
            continue;
        // Sent for the session only, and for this display alone. A failed transaction ends the
        // attempt; larger steps are meant for the case where the system accepts the request but
        // leaves the display in place.
        if (!setDisplayOrigins(services, {{display, candidate}}, false))
            return false;
        // The position is read back because a completed transaction does not prove a move. Any
        // change from the start counts, even if the display landed somewhere other than the
        // candidate.
        const QPointF now = services.bounds(display).topLeft();
        if (now.x() != start.x() || now.y() != start.y())
            return true;
    }
    return false;
}

} // namespace lunessa::DisplayConfigurator
