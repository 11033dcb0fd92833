#pragma once

namespace lunessa {

// Whether the session announces its message bus (DBUS_SESSION_BUS_ADDRESS,
// or the per-user bus socket in XDG_RUNTIME_DIR). Without that, asking Qt
// for the session bus makes D-Bus launch a new, empty bus: tens of
// milliseconds, and no desktop service is on a bus nobody announced.
bool sessionBusAnnounced();

} // namespace lunessa
