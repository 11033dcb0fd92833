#!/usr/bin/env python3
"""Prints a desktop's own view of its display layout as JSON, for the checks.

    desktop-layout.py gnome|kde|sway

{"outputs": {NAME: {"rect": [x, y, w, h], "points": [w, h], "pixels": [w, h],
"scale": s}}, ...}: "rect" is the output's place in the desktop's layout space
as the desktop itself computes it, "points" the size applications are given
(the logical size), "pixels" the current mode's size. Read from the desktop's
own interfaces only (GNOME: Mutter's DisplayConfig, KDE: kscreen-doctor and
the compositor's xdg-output, sway: swaymsg), never through Lunessa.
"""
import json
import re
import subprocess
import sys


def gnome():
    import dbus

    proxy = dbus.SessionBus().get_object("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig")
    iface = "org.gnome.Mutter.DisplayConfig"
    serial, monitors, logical_monitors, props = proxy.GetCurrentState(dbus_interface=iface)
    layout_mode = int(props.get("layout-mode", 2))
    # The logical rectangles as Mutter computed them (its own rounding of a
    # fractional scale) reach clients through xdg-output.
    xdg = xdg_outputs()
    current = {}
    for m in monitors:
        for mode in m[1]:
            if mode[6].get("is-current"):
                current[str(m[0][0])] = (int(mode[1]), int(mode[2]), str(mode[0]))
    outputs = {}
    for lm in logical_monitors:
        x, y, scale = int(lm[0]), int(lm[1]), float(lm[2])
        for spec in lm[5]:
            name = str(spec[0])
            pw, ph, mode_id = current.get(name, (0, 0, ""))
            if layout_mode == 1:
                size = [round(pw / scale), round(ph / scale)]
                points = size
            else:
                size = [pw, ph]
                points = [round(pw / scale), round(ph / scale)]
            rect = xdg.get(name)
            if layout_mode == 1 and rect is not None:
                size = points = rect[2:]
            outputs[name] = {"rect": [x, y] + size, "points": points, "pixels": [pw, ph], "scale": scale,
                             "mode": mode_id, "xdgOutput": rect}
    return {"outputs": outputs, "layoutMode": layout_mode, "serial": int(serial),
            "globalScaleRequired": bool(props.get("global-scale-required", False))}


def xdg_outputs():
    """Logical rectangles from the compositor's xdg-output (wayland-info)."""
    try:
        text = subprocess.run(["wayland-info", "-i", "zxdg_output_manager_v1"], capture_output=True, text=True,
                              timeout=20).stdout
    except (OSError, subprocess.SubprocessError):
        return {}
    found = {}
    for block in re.split(r"\n(?=\s*xdg_output_v1)", text):
        name = re.search(r"\bname: '([^']*)'", block)
        pos = re.search(r"logical_x: (-?\d+), logical_y: (-?\d+)", block)
        size = re.search(r"logical_width: (\d+), logical_height: (\d+)", block)
        if name and pos and size:
            found[name.group(1)] = [int(pos.group(1)), int(pos.group(2)), int(size.group(1)), int(size.group(2))]
    return found


def kde():
    doc = json.loads(subprocess.run(["kscreen-doctor", "-j"], capture_output=True, text=True, timeout=30).stdout)
    xdg = xdg_outputs()
    outputs = {}
    for o in doc.get("outputs", []):
        if not (o.get("connected") and o.get("enabled")):
            continue
        mode = next((m for m in o.get("modes", []) if m.get("id") == o.get("currentModeId")), {})
        pw, ph = int(mode.get("size", {}).get("width", 0)), int(mode.get("size", {}).get("height", 0))
        if o.get("rotation", 1) in (2, 8):
            pw, ph = ph, pw
        scale = float(o.get("scale", 1))
        pos = o.get("pos", {})
        rect = xdg.get(o["name"])
        if rect is None:  # no xdg-output: KScreen's own numbers
            rect = [int(pos.get("x", 0)), int(pos.get("y", 0)), pw / scale, ph / scale]
        outputs[o["name"]] = {"rect": rect, "points": rect[2:], "pixels": [pw, ph], "scale": scale,
                              "kscreenPos": [int(pos.get("x", 0)), int(pos.get("y", 0))],
                              "xdgOutput": o["name"] in xdg}
    return {"outputs": outputs}


def sway():
    doc = json.loads(subprocess.run(["swaymsg", "-r", "-t", "get_outputs"], capture_output=True, text=True,
                                    timeout=30).stdout)
    outputs = {}
    for o in doc:
        if not o.get("active"):
            continue
        r, m = o["rect"], o.get("current_mode", {})
        pw, ph = int(m.get("width", 0)), int(m.get("height", 0))
        if o.get("transform") in ("90", "270", "flipped-90", "flipped-270"):
            pw, ph = ph, pw
        rect = [r["x"], r["y"], r["width"], r["height"]]
        outputs[o["name"]] = {"rect": rect, "points": rect[2:], "pixels": [pw, ph], "scale": float(o.get("scale", 1))}
    return {"outputs": outputs}


if __name__ == "__main__":
    print(json.dumps({"gnome": gnome, "kde": kde, "sway": sway}[sys.argv[1]]()))
