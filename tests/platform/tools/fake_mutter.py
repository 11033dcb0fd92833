#!/usr/bin/python3
"""A stand-in for GNOME's org.gnome.Mutter.DisplayConfig on the session bus
given by DBUS_SESSION_BUS_ADDRESS, fed a JSON state (argument 1).

It answers GetCurrentState from the state with the scales Mutter 43 offers
for each mode (whole numbers in the physical layout mode and where one scale
is required for all monitors, fractional ones in the logical layout mode, as
32-bit floats), checks ApplyMonitorsConfig the way Mutter does (serial, modes,
scales, one scale where required, logical monitors that touch without
overlapping and start at 0,0, one primary; Mutter's error texts), applies
methods 1 and 2 to the state (and bumps the serial; method 2 also keeps the
configuration under "stored", as Mutter writes monitors.xml), and records
every apply call. The test drives it through
org.lunessa.FakeMutter on the same object:
  SetState(s json)        replaces the state
  SetBehaviour(s word)    "" normal, "refuse": every apply is refused,
                          "fail-after-apply": applies, then answers with an error
  Calls() -> s json       the apply calls so far
  State() -> s json       the state now

State: {"serial": 1, "layout_mode": 2, "allowed": true, "global_scale_required": false,
        "monitors": [{"connector", "vendor", "product", "serial", "display_name",
                      "builtin", "width_mm", "height_mm", "current",
                      "modes": [{"id", "width", "height", "refresh"}]}],
        "logical_monitors": [{"x", "y", "scale", "transform", "primary", "monitors": [connector]}]}
"""
import json
import math
import struct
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


class InvalidArgs(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.InvalidArgs"


def f32(x):
    """x rounded to a 32-bit float, as Mutter keeps scales and divides."""
    return struct.unpack("f", struct.pack("f", x))[0]


# Mutter 43's scale search: 1 to 4 in quarters, each moved to the nearest
# value that divides the mode into whole logical pixels, and a logical size of
# at least 800x480 pixels' worth of area. Checked against gnome-shell 43
# --headless: 1080p offers 1, 1.25, 1.5, 1.7391304, 2, 2.3076923 (whole: 1, 2),
# 1440p 1, 1.25, 1.4953271, 1.7582418, 2, 2.2535212, 2.5, 2.7586207, 3.0188679
# (1-3), 4K 1, 1.25, 1.5, 1.7518248, 2, 2.2018349, 2.5, 2.7586207, 3, 3.2432432,
# 3.4782608, 3.75, 4 (1-4), 5K 1, 1.25, 1.4953271, 1.7486339, 2, 2.2535212,
# 2.5, 2.7586207, 2.9906542, 3.2653062, 3.5164835, 3.7647059, 4 (1-4).
MIN_SCALE, MAX_SCALE, PER_INTEGER = 1.0, 4.0, 4
STEP = f32(1.0 / PER_INTEGER)
MIN_AREA = 800 * 480


def scale_fits(w, h, s):
    return MIN_SCALE <= s <= MAX_SCALE and math.floor(f32(w / s)) * math.floor(f32(h / s)) >= MIN_AREA


def closest_scale(w, h, scale, threshold):
    scale = f32(scale)
    best = 0.0
    if not scale_fits(w, h, scale):
        return best
    if math.fmod(w, scale) == 0 and math.fmod(h, scale) == 0:
        return scale
    i = 0
    base = math.floor(f32(w / scale))
    while True:
        found = False
        for j in range(2):
            scaled_w = base + (i if j else -i)
            current = f32(w / scaled_w)
            scaled_h = f32(h / current)
            if (current >= f32(scale + threshold) or current <= f32(scale - threshold)
                    or current < MIN_SCALE or current > MAX_SCALE):
                return best
            if math.floor(scaled_h) == scaled_h:
                found = True
                if abs(f32(current - scale)) < abs(f32(best - scale)):
                    best = current
        i += 1
        if found:
            return best


def supported_scales(w, h, fractional):
    scales = []
    for i in range(int(MIN_SCALE), int(math.ceil(MAX_SCALE)) + 1):
        if not fractional:
            if scale_fits(w, h, i):
                scales.append(float(i))
            continue
        bound = STEP if i in (int(MIN_SCALE), int(math.ceil(MAX_SCALE))) else f32(STEP / 2)
        for j in range(PER_INTEGER):
            s = closest_scale(w, h, f32(i + j * STEP), bound)
            if s > 0:
                scales.append(s)
    return scales


def logical_size(mode, scale, transform, layout_mode):
    w, h = mode["width"], mode["height"]
    if transform % 2 == 1:
        w, h = h, w
    if layout_mode == 1:
        return int(math.floor(f32(w / f32(scale)) + 0.5)), int(math.floor(f32(h / f32(scale)) + 0.5))
    return w, h


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def adjacent(a, b):
    if (a[0] == b[0] + b[2] or a[0] + a[2] == b[0]) and not (a[1] + a[3] <= b[1] or a[1] >= b[1] + b[3]):
        return True
    return (a[1] == b[1] + b[3] or a[1] + a[3] == b[1]) and not (a[0] + a[2] <= b[0] or a[0] >= b[0] + b[2])


class DisplayConfig(dbus.service.Object):
    def __init__(self, bus, state):
        super().__init__(bus, PATH)
        self.state = state
        self.behaviour = ""
        self.calls = []

    def fractional(self):
        return self.state.get("layout_mode", 2) == 1 and not self.state.get("global_scale_required", False)

    def scales_of(self, mode):
        return supported_scales(mode["width"], mode["height"], self.fractional())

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
                              dbus.Double(mode.get("refresh", 60.0)), dbus.Double(1.0),
                              dbus.Array([dbus.Double(s) for s in self.scales_of(mode)], signature="d"),
                              sv(props)))
            props = {"is-builtin": dbus.Boolean(m.get("builtin", False)),
                     "display-name": dbus.String(m.get("display_name", ""))}
            if m.get("width_mm"):
                props["width-mm"] = dbus.Int32(m["width_mm"])
                props["height-mm"] = dbus.Int32(m["height_mm"])
            monitors.append((self.spec(m["connector"]), dbus.Array(modes, signature="(siiddada{sv})"), sv(props)))
        logical = []
        for l in self.state["logical_monitors"]:
            logical.append((dbus.Int32(l["x"]), dbus.Int32(l["y"]), dbus.Double(f32(l["scale"])),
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
        self.verify(call["logical_monitors"])
        if int(method) == 0:
            return
        for l in call["logical_monitors"]:
            for connector, mode in l["monitors"]:
                next(m for m in self.state["monitors"] if m["connector"] == connector)["current"] = mode
        self.state["logical_monitors"] = [
            {"x": l["x"], "y": l["y"], "scale": l["scale"], "transform": l["transform"], "primary": l["primary"],
             "monitors": [c for c, _ in l["monitors"]]} for l in call["logical_monitors"]]
        if int(method) == 2:
            self.state["stored"] = self.state["logical_monitors"]
        self.state["serial"] += 1
        self.MonitorsChanged()
        if self.behaviour == "fail-after-apply":
            self.behaviour = ""
            raise Failed("The configuration was applied only in part")

    def verify(self, logical_monitors):
        """Mutter's checks of a configuration, in its order and with its texts."""
        layout_mode = self.state.get("layout_mode", 2)
        rects = []
        has_primary = False
        first_scale = None
        for l in logical_monitors:
            scale = f32(l["scale"])
            if self.state.get("global_scale_required", False):
                if first_scale is not None and scale != first_scale:
                    raise InvalidArgs("Logical monitor scales must be identical")
                first_scale = scale
            size = None
            for connector, mode_id in l["monitors"]:
                m = next((m for m in self.state["monitors"] if m["connector"] == connector), None)
                mode = m and next((x for x in m["modes"] if x["id"] == mode_id), None)
                if mode is None:
                    raise InvalidArgs("Invalid mode '%s' specified" % mode_id)
                if scale not in [f32(s) for s in self.scales_of(mode)]:
                    raise InvalidArgs("Scale %g not valid for resolution %dx%d" % (scale, mode["width"], mode["height"]))
                size = size or logical_size(mode, scale, l["transform"], layout_mode)
            rects.append((l["x"], l["y"], size[0], size[1]))
        for i, (l, r) in enumerate(zip(logical_monitors, rects)):
            if any(overlaps(r, other) for other in rects[:i]):
                raise InvalidArgs("Logical monitors overlap")
            if l["primary"]:
                if has_primary:
                    raise InvalidArgs("Config contains multiple primary logical monitors")
                has_primary = True
            if len(rects) > 1 and not any(adjacent(r, other) for j, other in enumerate(rects) if j != i):
                raise InvalidArgs("Logical monitors not adjacent")
        if rects and (min(r[0] for r in rects) != 0 or min(r[1] for r in rects) != 0):
            raise InvalidArgs("Logical monitors positions are offset")
        if rects and not has_primary:
            raise InvalidArgs("Config is missing primary logical")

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
