#!/usr/bin/env bash
# GNOME: Lunessa's display configuration through Mutter's DisplayConfig,
# read back from GNOME Shell. Run by desktop-check.sh inside the session
# started by gnome-session.sh (virtual monitors Meta-0 1920x1080 and Meta-1
# 1280x1024 side by side).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TOOL="$(desktop_tool lunessa-desktop-check)"

tool() { as_user QT_QPA_PLATFORM=wayland "$TOOL" "$@" 2>>"$DESKTOP_BASE/check-gnome.log"; }
# py EXPRESSION: evaluates EXPRESSION with `d` = the JSON document on stdin.
py() { /usr/bin/python3 -c 'import json, sys; d = json.load(sys.stdin); r = eval(sys.argv[1]); print(r if not isinstance(r, bool) else ("yes" if r else "no")); sys.exit(0 if r is not False else 1)' "$1"; }
# GNOME Shell's own view: {connector: {x, y, scale, mode}} from GetCurrentState.
mutter_state() {
  as_user /usr/bin/python3 - <<'PY'
import dbus, json
proxy = dbus.SessionBus().get_object("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig")
serial, monitors, logical, props = proxy.GetCurrentState(dbus_interface="org.gnome.Mutter.DisplayConfig")
modes = {str(m[0][0]): next((str(x[0]) for x in m[1] if x[6].get("is-current")), "") for m in monitors}
out = {}
for l in logical:
    for spec in l[5]:
        out[str(spec[0])] = {"x": int(l[0]), "y": int(l[1]), "scale": float(l[2]), "mode": modes.get(str(spec[0]))}
print(json.dumps(out))
PY
}

screens="$(tool screens)"
if printf '%s' "$screens" | py 'd["screenSource"] == "gnome" and d["displayServices"] == "gnome" and [s["connector"] for s in d["screens"]] == ["Meta-0", "Meta-1"] and [s["pixels"] for s in d["screens"]] == [[1920, 1080], [1280, 1024]]' >/dev/null; then
  desktop_pass "screens and display services come from Mutter: Meta-0 1920x1080, Meta-1 1280x1024 pixels"
else
  desktop_fail "screens and display services come from Mutter" "$(printf '%s' "$screens" | tr -s ' \n' ' ' | cut -c1-400)"
fi

# Meta-1 from the right of Meta-0 to below it, for the session.
moved="$(tool move Meta-1 0 1080)"
state="$(mutter_state)"
if printf '%s' "$moved" | py 'd["result"] == 0' >/dev/null &&
  printf '%s' "$state" | py 'd["Meta-1"]["x"] == 0 and d["Meta-1"]["y"] == 1080 and d["Meta-0"]["x"] == 0' >/dev/null &&
  [ ! -e "$DESKTOP_HOME/.config/monitors.xml" ]; then
  desktop_pass "origin moved for the session: GetCurrentState puts Meta-1 at 0,1080 (no monitors.xml written)"
else
  desktop_fail "origin moved for the session" "move: $(printf '%s' "$moved" | tr -d ' \n'); state: $state"
fi

# Meta-0 at scale 2 (GNOME's physical layout keeps its 1920x1080 in the layout).
scaled="$(tool mode Meta-0 1920 1080 2)"
state="$(mutter_state)"
screens="$(tool screens)"
if printf '%s' "$scaled" | py 'd["result"] == 0' >/dev/null &&
  printf '%s' "$state" | py 'd["Meta-0"]["scale"] == 2.0' >/dev/null &&
  printf '%s' "$screens" | py '[s for s in d["screens"] if s["connector"] == "Meta-0"][0]["pixels"] == [1920, 1080]' >/dev/null; then
  qt="$(printf '%s' "$screens" | py '(lambda q: "%dx%d" % tuple(round(v * q["devicePixelRatio"]) for v in q["geometry"][2:]))([q for q in d["qtScreens"] if q["name"] == "Meta-0"][0])' 2>/dev/null)"
  desktop_pass "scale-2 monitor: Meta-0 at scale 2 is 1920x1080 pixels in Lunessa's screen list (Qt geometry x ratio: ${qt:-?})"
else
  desktop_fail "scale-2 monitor's pixel size" "mode: $(printf '%s' "$scaled" | tr -d ' \n'); state: $state; screens: $(printf '%s' "$screens" | tr -s ' \n' ' ' | cut -c1-400)"
fi

# The virtual monitors report no size; the diagonal a user would enter stands in.
proposals="$(tool proposals Meta-0=19 Meta-1=19)"
if found="$(printf '%s' "$proposals" | py '"%d proposal(s); %s mm per point" % (len(d["options"]), " and ".join("%.3f" % x["mmPerPoint"] for x in d["displays"])) if d["options"] and len(set(round(x["mmPerPoint"], 3) for x in d["displays"])) == 2 else False')"; then
  desktop_pass "match window sizes for two monitors of different density: $found"
else
  desktop_fail "match window sizes proposals" "$(printf '%s' "$proposals" | tr -s ' \n' ' ' | cut -c1-400)"
fi
