/*
 * Looks for a session bus without connecting: a non-empty address variable is enough, otherwise
 * the socket's path must merely exist.
 */
#include "platform/SessionBus.h"

#include <QFile>
#include <QString>

#include <unistd.h>

namespace lunessa {

bool sessionBusAnnounced()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && ::access(QFile::encodeName(runtime + QStringLiteral("/bus")).constData(), F_OK) == 0;
}

} // namespace lunessa
