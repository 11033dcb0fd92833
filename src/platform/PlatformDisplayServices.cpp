/*
 * Picks RandR when Qt runs on xcb and the X connection works, and otherwise falls back to the
 * plain screen list.
 */
#include "platform/PlatformDisplayServices.h"

#include "platform/Log.h"
#include "platform/ScreenListDisplayServices.h"
#include "platform/X11Connection.h"
#include "platform/XRandrDisplayServices.h"

#include <QGuiApplication>

namespace lunessa {

bool isWaylandSession()
{
    // For a client on Xwayland the platform name is "xcb", so only the session variable reveals
    // Wayland there.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

std::unique_ptr<DisplayServices> createPlatformDisplayServices(const ScreenSource& screens)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Xwayland shows the displays through RandR but accepts no changes.
        auto randr = std::make_unique<XRandrDisplayServices>(X11Connection::qtDisplayName(), !isWaylandSession());
        // A failed connection falls through to the list below.
        if (randr->isConnected())
            return randr;
    }
    qCInfo(lcDisplays) << "This session's displays cannot be configured by the application";
    return std::make_unique<ScreenListDisplayServices>(screens);
}

} // namespace lunessa
