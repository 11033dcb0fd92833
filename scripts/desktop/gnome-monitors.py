#!/usr/bin/env python3
"""Lays GNOME's monitors out by hand through Mutter's own DisplayConfig, the
way GNOME's display settings do, for the starting layouts of the checks:

    gnome-monitors.py CONNECTOR=X,Y,SCALE...

Each named monitor keeps its current mode (or its preferred one when it is
off) and goes to (X, Y) at SCALE; the first named is the primary; monitors
not named are switched off. For the session only (method 1). Exits 1 with
Mutter's answer when it refuses.
"""
import sys

import dbus


def main(places):
    proxy = dbus.SessionBus().get_object("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig")
    iface = "org.gnome.Mutter.DisplayConfig"
    serial, monitors, _logical, _props = proxy.GetCurrentState(dbus_interface=iface)
    modes = {}
    for monitor in monitors:
        listed = monitor[1]
        chosen = next((m for m in listed if m[6].get("is-current")), None) or \
            next((m for m in listed if m[6].get("is-preferred")), None) or (listed[0] if listed else None)
        if chosen is not None:
            modes[str(monitor[0][0])] = str(chosen[0])
    config = []
    for i, place in enumerate(places):
        name, at = place.split("=", 1)
        x, y, scale = at.split(",")
        config.append((dbus.Int32(int(x)), dbus.Int32(int(y)), dbus.Double(float(scale)), dbus.UInt32(0),
                       dbus.Boolean(i == 0),
                       dbus.Array([(name, modes[name], dbus.Dictionary({}, signature="sv"))], signature="(ssa{sv})")))
    try:
        proxy.ApplyMonitorsConfig(dbus.UInt32(serial), dbus.UInt32(1), dbus.Array(config, signature="(iiduba(ssa{sv}))"),
                                  dbus.Dictionary({}, signature="sv"), dbus_interface=iface)
    except dbus.DBusException as error:
        print(f"Mutter refused {' '.join(places)}: {error.get_dbus_message()}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
