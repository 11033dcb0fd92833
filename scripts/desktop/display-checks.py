#!/usr/bin/env python3
"""Judges what `lunessa-desktop-check match|arrows` did against the desktop's
own view of its layout (desktop-layout.py): one PASS or FAIL line per check,
exit status 1 when any failed. Reads the tool's JSON on standard input.

    display-checks.py match DESKTOP [--monitors-xml FILE] [--seam]
    display-checks.py arrows DESKTOP [--monitors-xml FILE]
"""
import argparse
import json
import math
import sys
import time
import xml.etree.ElementTree as ET

failed = False


def report(ok, desktop, text, detail=""):
    global failed
    if ok:
        print(f"PASS {desktop}: {text}")
    else:
        failed = True
        print(f"FAIL {desktop}: {text}" + (f" ({detail})" if detail else ""))


def outputs(state):
    desktop = (state or {}).get("desktop")
    return desktop.get("outputs", {}) if isinstance(desktop, dict) else {}


def main_origin(state):
    """The desktop's origin of the display Lunessa has at (0, 0)."""
    out = outputs(state)
    for name, own in state.get("lunessa", {}).items():
        b = own.get("bounds")
        if b and b[0] == 0 and b[1] == 0 and name in out:
            return out[name]["rect"][:2]
    return [0, 0]


def overlap(a0, a1, b0, b1):
    return min(a1, b1) - max(a0, b0)


def touching(rects):
    """Whether no two rectangles overlap and every one is joined to the others
    by shared edges of positive length; the reason otherwise."""
    names = list(rects)
    joined = {n: set() for n in names}
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            ax, ay, aw, ah = rects[a]
            bx, by, bw, bh = rects[b]
            ox, oy = overlap(ax, ax + aw, bx, bx + bw), overlap(ay, ay + ah, by, by + bh)
            if ox > 0 and oy > 0:
                return f"{a} and {b} overlap"
            if (ox == 0 and oy > 0) or (oy == 0 and ox > 0):
                joined[a].add(b)
                joined[b].add(a)
    seen, todo = set(), names[:1]
    while todo:
        n = todo.pop()
        if n not in seen:
            seen.add(n)
            todo.extend(joined[n])
    if len(seen) != len(names):
        return "not touching: " + ", ".join(f"{n} {rects[n]}" for n in names)
    return None


def fmt_modes(modes):
    return ", ".join(f"{n} {m['points'][0]}x{m['points'][1]} points ({m['pixels'][0]}x{m['pixels'][1]} pixels)"
                     for n, m in sorted(modes.items()))


def views_agree(state):
    """Lunessa's bounds, point and pixel sizes against the desktop's; the differences."""
    out, origin, wrong = outputs(state), main_origin(state), []
    if not out:
        return [f"the desktop's layout was not read: {state.get('desktop')}"]
    for name, d in sorted(out.items()):
        own = state.get("lunessa", {}).get(name)
        if own is None:
            wrong.append(f"{name} missing from Lunessa's screens")
            continue
        rect = [d["rect"][0] - origin[0], d["rect"][1] - origin[1]] + list(d["rect"][2:])
        if own.get("bounds") != rect:
            wrong.append(f"{name} bounds {own.get('bounds')} vs desktop {rect}")
        if own.get("mode", {}).get("points") != d["points"]:
            wrong.append(f"{name} points {own.get('mode', {}).get('points')} vs desktop {d['points']}")
        if own.get("pixels") != d["pixels"]:
            wrong.append(f"{name} screen pixels {own.get('pixels')} vs desktop {d['pixels']}")
    return wrong


def gnome_stored(path):
    """The logical monitors of each configuration in monitors.xml: {connector: (x, y, scale, w, h)}."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as error:
        return None, str(error)
    configurations = []
    for config in root.iter("configuration"):
        found = {}
        for lm in config.iter("logicalmonitor"):
            x, y = int(lm.findtext("x", "0")), int(lm.findtext("y", "0"))
            scale = float(lm.findtext("scale", "1"))
            for mon in lm.iter("monitor"):
                mode = mon.find("mode")
                found[mon.findtext("monitorspec/connector")] = (
                    x, y, scale, int(mode.findtext("width", "0")), int(mode.findtext("height", "0")))
        configurations.append(found)
    return configurations, None


def gnome_keep_check(desktop, path, state, what):
    """monitors.xml holds the layout. GNOME writes it once its own prompt is
    answered (by the session's extension, a moment after the change)."""
    want = {n: (d["rect"][0], d["rect"][1], d["scale"], d["pixels"][0], d["pixels"][1])
            for n, d in outputs(state).items()}

    def same(c):
        return set(c) == set(want) and all(
            c[n][:2] == want[n][:2] and abs(c[n][2] - want[n][2]) < 1e-4 and c[n][3:] == want[n][3:] for n in want)

    deadline = time.monotonic() + 5
    while True:
        configurations, error = gnome_stored(path)
        ok = configurations is not None and any(same(c) for c in configurations)
        if ok or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    report(ok, desktop, f"{what}: monitors.xml written with that layout",
           f"stored {configurations}, desktop {want}" if configurations is not None else f"monitors.xml: {error}")


def seam(result, state, before):
    """Mean and largest misalignment in mm of a picture across the vertical
    seam of two displays standing side by side, physically centred on each
    other: where a row of the picture meets the seam on each display, measured
    from the displays' common centre line."""
    widths = {d["connector"]: d["widthMM"] for d in result["displays"]}

    def measure(st):
        out = outputs(st)
        names = sorted(out, key=lambda n: out[n]["rect"][0])
        if len(names) != 2:
            return None
        a, b = (out[n] for n in names)
        ax, ay, aw, ah = a["rect"]
        bx, by, bw, bh = b["rect"]
        if ax + aw != bx:
            return None
        # The picture spans the layout in points; a display shows its part
        # over its whole panel, so a point is panel width / width in points.
        mm = []
        for (name, d) in zip(names, (a, b)):
            width_mm = widths[name]
            height_mm = width_mm * d["pixels"][1] / d["pixels"][0]
            mm.append((d["rect"][1], width_mm / d["rect"][2], height_mm))
        top, bottom = max(ay, by), min(ay + ah, by + bh)
        if bottom <= top:
            return None
        samples = []
        steps = 1000
        for i in range(steps + 1):
            row = top + (bottom - top) * i / steps
            heights = [(row - t) * p - h / 2 for (t, p, h) in mm]
            samples.append(abs(heights[0] - heights[1]))
        return sum(samples) / len(samples), max(samples)

    after, earlier = measure(state), measure(before)
    if after is None:
        return None, earlier
    return after, earlier


def match(args, result):
    d = args.desktop
    best = result.get("best")
    if "error" in result:
        report(False, d, "match window sizes", result["error"])
        return
    report(bool(best), d, "match window sizes: proposals for two displays of different density",
           json.dumps(result.get("displays"))[:300])
    if not best:
        return
    current = {x["connector"]: {"points": x["points"], "pixels": x["pixels"]} for x in result["displays"]}
    changes = {n: m for n, m in best["modes"].items() if current.get(n) != m}
    density = ", ".join(f"{x['connector']} {x['widthMM'] / x['points'][0]:.4f}" for x in result["displays"])
    report(bool(changes), d,
           f"{'best-matched' if best.get('chosenBy', 'smallest spread') == 'smallest spread' else 'best-matched with ' + best['chosenBy']}"
           f" of {result['options']} proposals (spread {best['spread'] * 100:.1f} %): "
           f"{fmt_modes(best['modes'])}; mm per point before: {density}",
           "it changes nothing")
    m = result.get("match", {})
    report(m.get("accepted") and not m.get("message") and m.get("calls") == 1, d,
           "the desktop accepted the proposal through Lunessa's Match, in one call",
           f"accepted {m.get('accepted')}, {m.get('calls')} calls, message: {m.get('message')}")
    out = outputs(m)
    shown = {n: {"points": o["points"], "pixels": o["pixels"]} for n, o in out.items()}
    report(shown == best["modes"], d, "the desktop shows the proposal's point and pixel sizes",
           f"desktop {fmt_modes(shown)}")
    reason = touching({n: o["rect"] for n, o in out.items()}) if out else "no layout read"
    report(reason is None, d, "displays touching after the match: " +
           "; ".join(f"{n} {o['rect']}" for n, o in sorted(out.items())), reason or "")
    wrong = views_agree(m)
    report(not wrong, d, "Lunessa's bounds, point and pixel sizes equal the desktop's", "; ".join(wrong))

    r = result.get("revert")
    if r is not None:
        before = outputs(result.get("before"))
        back = outputs(r)
        moved = [f"{n} {back.get(n)} (was {o})" for n, o in sorted(before.items()) if back.get(n) != o]
        report(not moved and r.get("calls") == 1 and not r.get("message"), d,
               "Revert: one transaction puts every display back at its mode, scale and place: " +
               "; ".join(f"{n} {o['rect']} at {o['scale']:g}" for n, o in sorted(back.items())),
               f"{r.get('calls')} calls, message: {r.get('message')}; " + "; ".join(moved))
    k = result.get("keep")
    if k is not None:
        report(not k.get("message") and k.get("calls") == 1 and outputs(k) == out, d,
               "Keep: one permanent transaction, and the layout stays",
               f"{k.get('calls')} calls, message: {k.get('message')}, layout {outputs(k)}")
        if args.monitors_xml:
            gnome_keep_check(d, args.monitors_xml, k, "Keep")
    slices = result.get("slices", {})
    after = outputs(k if k is not None else m)
    pictures = {p["connector"]: p["pixels"] for p in slices.get("pictures", [])}
    wrong = [f"{n} slice {pictures.get(n)} vs screen {o['pixels']}" for n, o in after.items()
             if pictures.get(n) != o["pixels"]] if after else ["the desktop's layout was not read"]
    report(slices.get("ok") and not wrong, d,
           "a picture over all displays: every slice has its screen's pixel size",
           "; ".join(wrong) or slices.get("lastError", ""))
    if args.seam:
        now, earlier = seam(result, k if k is not None else m, result.get("before"))
        if now is None:
            report(False, d, "seam across the two displays", "they do not stand side by side")
        else:
            text = (f"seam misalignment of a spread picture (proposal of {best['spread'] * 100:.1f} % spread): "
                    f"mean {now[0]:.2f} mm, largest {now[1]:.2f} mm")
            if earlier:
                text += f" (before the match: mean {earlier[0]:.2f} mm, largest {earlier[1]:.2f} mm)"
            report(now[0] <= 1.0, d, text + "; displays physically centred on each other", "more than 1 mm")


def arrows(args, result):
    d = args.desktop
    name = result.get("connector")
    if "error" in result or not result.get("steps"):
        report(False, d, "the arrangement test's arrow keys", result.get("error", "no steps"))
        return
    expected = {"Down": 1, "Shift+Down": 10, "Up": -1, "Shift+Up": -10}
    # Steps across the edge the display shares with its neighbours: a gap on
    # one side, an overlap on the other, so the display stays.
    across = {"Left", "Right", "Shift+Left", "Shift+Right"}
    report(result.get("selected") == name, d, f"the arrangement test selects {name}", f"selected {result.get('selected')}")
    last = None
    for step in result.get("steps", []):
        before, after = step["before"], step["after"]
        if step["key"] in ("Return", "Escape"):
            last = step
            continue

        def place(st):
            o, origin = outputs(st).get(name), main_origin(st)
            return None if o is None else (o["rect"][0] - origin[0], o["rect"][1] - origin[1])

        def own(st):
            b = st.get("lunessa", {}).get(name, {}).get("bounds")
            return None if b is None else (b[0], b[1])

        p0, p1, l0, l1 = place(before), place(after), own(before), own(after)
        if step["key"] in across:
            rects = {n: o["rect"] for n, o in outputs(after).items()}
            reason = touching(rects) if rects else "no layout read"
            report(p0 is not None and p0 == p1 and l0 == l1 and step["calls"] == 0 and reason is None, d,
                   f"arrangement test {step['key']} across the shared edge: {name} stays, nothing is sent, "
                   f"and the displays still touch", f"desktop {p0} -> {p1}, Lunessa {l0} -> {l1}, "
                   f"{step['calls']} calls{', ' + reason if reason else ''}")
            continue
        want = expected[step["key"]]
        moved = p0 is not None and p1 is not None and p1[0] == p0[0] and p1[1] - p0[1] == want
        report(moved and step["calls"] == 1 and l1 is not None and l0 is not None and l1[1] - l0[1] == want, d,
               f"arrangement test {step['key']}: {name} moves {abs(want)} point{'s' if abs(want) > 1 else ''} "
               f"{'down' if want > 0 else 'up'} in one call",
               f"desktop {p0} -> {p1}, Lunessa {l0} -> {l1}, {step['calls']} calls")
    if last is not None and last["key"] == "Escape":
        report(result.get("stored") is False and last["calls"] == 0 and outputs(last["after"]) == outputs(last["before"]),
               d, "arrangement test Escape after moves that did not happen: nothing is sent",
               f"stored {result.get('stored')}, {last['calls']} calls")
    elif last is not None:
        report(result.get("stored") is True and last["calls"] == 1 and outputs(last["after"]) == outputs(last["before"]),
               d, "arrangement test Return: one permanent transaction, reported stored",
               f"stored {result.get('stored')}, {last['calls']} calls")
        if args.monitors_xml:
            gnome_keep_check(d, args.monitors_xml, last["after"], "arrangement test Keep")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["match", "arrows"])
    parser.add_argument("desktop")
    parser.add_argument("--monitors-xml")
    parser.add_argument("--seam", action="store_true")
    args = parser.parse_args()
    try:
        data = json.load(sys.stdin)
    except json.JSONDecodeError as error:
        report(False, args.desktop, f"{args.what}: the check tool answered", str(error))
        sys.exit(1)
    {"match": match, "arrows": arrows}[args.what](args, data)
    sys.exit(1 if failed else 0)
