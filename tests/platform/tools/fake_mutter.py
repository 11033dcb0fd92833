#!/usr/bin/python3
"""A stand-in for GNOME's org.gnome.Mutter.DisplayConfig on the session bus
given by DBUS_SESSION_BUS_ADDRESS, fed a JSON state (argument 1).

It answers GetCurrentState from the state, checks ApplyMonitorsConfig's serial
the way Mutter does, applies methods 1 and 2 to the state (and bumps the
serial), and records every apply call. The test drives it through
org.lunessa.FakeMutter on the same object:
  SetState(s json)        replaces the state
  SetBehaviour(s word)    "" normal, "refuse": every apply is refused,
                          "fail-after-apply": applies, then answers with an error
  Calls() -> s json       the apply calls so far
  State() -> s json       the state now

State: {"serial": 1, "layout_mode": 2, "allowed": true, "global_scale_required": false,
        "monitors": [{"connector", "vendor", "product", "serial", "display_name",
                      "builtin", "width_mm", "height_mm", "current",
                      "modes": [{"id", "width", "height", "refresh", "preferred_scale", "scales"}]}],
        "logical_monitors": [{"x", "y", "scale", "transform", "primary", "monitors": [connector]}]}
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.gnome.Mutter.DisplayConfig"
PATH = "/org/gnome/Mutter/DisplayConfig"
IFACE = "org.gnome.Mutter.DisplayConfig"
CONTROL = "org.lunessa.FakeMutter"


class AccessDenied(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.AccessDenied"


class Failed(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.Failed"


def sv(d):
    return dbus.Dictionary(d, signature="sv")


class DisplayConfig(dbus.service.Object):
    def __init__(self, bus, state):
        super().__init__(bus, PATH)
        self.state = state
        self.behaviour = ""
        self.calls = []

    def spec(self, connector):
        m = next(m for m in self.state["monitors"] if m["connector"] == connector)
        return (m["connector"], m.get("vendor", ""), m.get("product", ""), m.get("serial", ""))

    @dbus.service.method(IFACE, in_signature="",
                         out_signature="ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}")
    def GetCurrentState(self):
        monitors = []
        for m in self.state["monitors"]:
            modes = []
            for mode in m["modes"]:
                props = {}
                if mode["id"] == m.get("current"):
                    props["is-current"] = dbus.Boolean(True)
                modes.append((mode["id"], dbus.Int32(mode["width"]), dbus.Int32(mode["height"]),
                              dbus.Double(mode.get("refresh", 60.0)), dbus.Double(mode.get("preferred_scale", 1.0)),
                              dbus.Array([dbus.Double(s) for s in mode.get("scales", [1.0])], signature="d"),
                              sv(props)))
            props = {"is-builtin": dbus.Boolean(m.get("builtin", False)),
                     "display-name": dbus.String(m.get("display_name", ""))}
            if m.get("width_mm"):
                props["width-mm"] = dbus.Int32(m["width_mm"])
                props["height-mm"] = dbus.Int32(m["height_mm"])
            monitors.append((self.spec(m["connector"]), dbus.Array(modes, signature="(siiddada{sv})"), sv(props)))
        logical = []
        for l in self.state["logical_monitors"]:
            logical.append((dbus.Int32(l["x"]), dbus.Int32(l["y"]), dbus.Double(l["scale"]),
                            dbus.UInt32(l.get("transform", 0)), dbus.Boolean(l.get("primary", False)),
                            dbus.Array([self.spec(c) for c in l["monitors"]], signature="(ssss)"), sv({})))
        props = {"layout-mode": dbus.UInt32(self.state.get("layout_mode", 2)),
                 "supports-changing-layout-mode": dbus.Boolean(True),
                 "global-scale-required": dbus.Boolean(self.state.get("global_scale_required", False))}
        return (dbus.UInt32(self.state["serial"]), dbus.Array(monitors, signature="((ssss)a(siiddada{sv})a{sv})"),
                dbus.Array(logical, signature="(iiduba(ssss)a{sv})"), sv(props))

    @dbus.service.method(IFACE, in_signature="uua(iiduba(ssa{sv}))a{sv}", out_signature="")
    def ApplyMonitorsConfig(self, serial, method, logical_monitors, properties):
        call = {"serial": int(serial), "method": int(method), "logical_monitors": [
            {"x": int(l[0]), "y": int(l[1]), "scale": float(l[2]), "transform": int(l[3]), "primary": bool(l[4]),
             "monitors": [[str(m[0]), str(m[1])] for m in l[5]]} for l in logical_monitors]}
        self.calls.append(call)
        if self.behaviour == "refuse":
            raise AccessDenied("The configuration was refused")
        if int(serial) != self.state["serial"]:
            raise AccessDenied("The requested configuration is based on stale information")
        if int(method) == 0:
            return
        for l in call["logical_monitors"]:
            for connector, mode in l["monitors"]:
                m = next(m for m in self.state["monitors"] if m["connector"] == connector)
                if not any(x["id"] == mode for x in m["modes"]):
                    raise dbus.exceptions.DBusException("Invalid mode", name="org.freedesktop.DBus.Error.InvalidArgs")
                m["current"] = mode
        self.state["logical_monitors"] = [
            {"x": l["x"], "y": l["y"], "scale": l["scale"], "transform": l["transform"], "primary": l["primary"],
             "monitors": [c for c, _ in l["monitors"]]} for l in call["logical_monitors"]]
        self.state["serial"] += 1
        self.MonitorsChanged()
        if self.behaviour == "fail-after-apply":
            self.behaviour = ""
            raise Failed("The configuration was applied only in part")

    @dbus.service.signal(IFACE, signature="")
    def MonitorsChanged(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if prop == "ApplyMonitorsConfigAllowed":
            return dbus.Boolean(self.state.get("allowed", True))
        raise dbus.exceptions.DBusException("No such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetState(self, text):
        self.state = json.loads(text)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetBehaviour(self, word):
        self.behaviour = word

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Calls(self):
        return json.dumps(self.calls)

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def State(self):
        return json.dumps(self.state)


def main():
    DBusGMainLoop(set_as_default=True)
    with open(sys.argv[1]) as f:
        state = json.load(f)
    bus = dbus.SessionBus()
    service = DisplayConfig(bus, state)
    name = dbus.service.BusName(NAME, bus)  # noqa: F841 (kept for the life of the process)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
