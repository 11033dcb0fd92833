/*
 * Chooses how the session's displays are read and configured by probing the platform name,
 * environment variables and the session bus in a fixed order, where the first match wins. The
 * compositor probe serves two callers: the display services ask for a compositor that can
 * configure, the screen source for one whose list it should use. Without a compositor, an xcb
 * client gets RandR if its connection opens, and what remains falls back to the screen list.
 */
#include "platform/session/PlatformDisplayServices.h"

#include "platform/compositors/CompositorDisplayServices.h"
#include "platform/compositors/KScreenBackend.h"
#include "platform/compositors/MutterBackend.h"
#include "platform/compositors/SwayBackend.h"
#include "platform/screens/Edid.h"
#include "platform/screens/ScreenListDisplayServices.h"
#include "platform/screens/ScreenSource.h"
#include "platform/system/CommandRunner.h"
#include "platform/system/Log.h"
#include "platform/system/SessionBus.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XRandrDisplayServices.h"

#include <QGuiApplication>
#include <QStandardPaths>

namespace lunessa {

// One sign is enough. An X11 client on Xwayland runs on the "xcb" platform, so it is the
// environment variables that reveal the session.
bool isWaylandSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
        || !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
}

std::unique_ptr<CompositorBackend> createCompositorBackend(bool forScreens)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return nullptr;
    const bool wayland = isWaylandSession();
    if (wayland && !qEnvironmentVariable("SWAYSOCK").isEmpty())
        return std::make_unique<SwayBackend>(std::make_shared<ProcessCommandRunner>());
    // On X11 the compositor serves for configuration only; the screen list there comes from RandR,
    // so the remaining probes are skipped.
    if (forScreens && !wayland)
        return nullptr;
    if (sessionBusAnnounced() && MutterBackend::isAvailable(QDBusConnection::sessionBus()))
        return std::make_unique<MutterBackend>();
    // The variable holds a colon-separated list, so KDE may stand at any position in it.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    if (desktops.contains(QLatin1String("KDE"), Qt::CaseInsensitive)
        && !QStandardPaths::findExecutable(QStringLiteral("kscreen-doctor")).isEmpty())
        return std::make_unique<KScreenBackend>(std::make_shared<ProcessCommandRunner>(), wayland);
    return nullptr;
}

std::unique_ptr<DisplayServices> createPlatformDisplayServices(const ScreenSource& screens)
{
    if (std::unique_ptr<CompositorBackend> compositor = createCompositorBackend(false)) {
        qCInfo(lcDisplays).noquote() << QStringLiteral("Displays are configured through %1").arg(compositor->name());
        // Both sides must make the same display IDs: in a Wayland session the
        // screen list reads the EDID from the DRM connectors as well; on X11
        // it has RandR's, which is found by output name.
        EdidLookup edidOf = drmEdidLookup();
        if (!isWaylandSession()) {
            // The capture takes over the sysfs lookup before the assignment replaces edidOf, so
            // the fallback below does not call itself. The lambda holds `screens` by reference and
            // lives on in the returned services, which is why the source must outlive them.
            edidOf = [&screens, sysfs = std::move(edidOf)](const QString& connector) {
                for (const ScreenInfo& s : screens.screens())
                    if (s.connectorName == connector && !s.edid.isEmpty())
                        return s.edid;
                return sysfs(connector);
            };
        }
        return std::make_unique<CompositorDisplayServices>(std::move(compositor), std::move(edidOf));
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Xwayland shows the displays through RandR but accepts no changes.
        auto randr = std::make_unique<XRandrDisplayServices>(X11Connection::qtDisplayName(), !isWaylandSession());
        if (randr->isConnected())
            return randr;
    }
    qCInfo(lcDisplays) << "This session's displays cannot be configured by the application";
    return std::make_unique<ScreenListDisplayServices>(screens);
}

} // namespace lunessa
