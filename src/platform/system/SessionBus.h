#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace lunessa {

// Whether the session announces its message bus (DBUS_SESSION_BUS_ADDRESS,
// or the per-user bus socket in XDG_RUNTIME_DIR). Without that, asking for
// the session bus makes D-Bus launch a new, empty one through the X server:
// no desktop service is on a bus nobody announced, and the stray bus daemon
// outlives the process that started it.
bool sessionBusAnnounced();
bool sessionBusAnnounced(const QProcessEnvironment& environment);

// A bus address that never connects. Given to child processes as their
// session bus when none is announced, it keeps their D-Bus libraries from
// launching one of their own.
inline constexpr const char* unreachableBusAddress = "unix:path=/dev/null/no-session-bus";

// For this process and every program it starts: when no bus is announced,
// sets the unreachable address, so that nothing that asks for the session
// bus (Qt's tray, menu bar and theme included) launches one. Call before the
// application object is made. True when no bus was announced.
bool forbidSessionBusLaunch();

// The environment for a child process: `environment` itself, or with the
// unreachable bus address when it announces no bus.
QProcessEnvironment withoutBusAutolaunch(QProcessEnvironment environment);

} // namespace lunessa
