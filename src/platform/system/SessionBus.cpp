/*
 * Decides from environment variables whether a session bus is announced, and otherwise puts in an
 * address that cannot connect.
 */
#include "platform/system/SessionBus.h"

#include <QFile>

#include <unistd.h>

namespace lunessa {

bool sessionBusAnnounced()
{
    return sessionBusAnnounced(QProcessEnvironment::systemEnvironment());
}

bool sessionBusAnnounced(const QProcessEnvironment& environment)
{
    // A non-empty address decides alone; the socket is looked for only without one. The
    // unreachable address counts as no bus, so repeating these calls gives the same result.
    const QString address = environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (!address.isEmpty())
        return address != QLatin1String(unreachableBusAddress);
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // Tests only that the socket path exists, without connecting.
    return !runtime.isEmpty() && ::access(QFile::encodeName(runtime + QStringLiteral("/bus")).constData(), F_OK) == 0;
}

bool forbidSessionBusLaunch()
{
    if (sessionBusAnnounced())
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", unreachableBusAddress);
    return true;
}

QProcessEnvironment withoutBusAutolaunch(QProcessEnvironment environment)
{
    if (!sessionBusAnnounced(environment))
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QLatin1String(unreachableBusAddress));
    return environment;
}

} // namespace lunessa
