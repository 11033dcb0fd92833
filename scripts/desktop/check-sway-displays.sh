#!/usr/bin/env bash
# sway: Lunessa's screen list under Wayland and under Xwayland, a picture set
# on each output through the engine and read back with grim, and the pixel
# size of an output at a fractional scale. Run by desktop-check.sh inside the
# session started by sway-session.sh (HEADLESS-1 1920x1080, HEADLESS-2
# 1280x1024 at 1920,0).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TOOL="$(desktop_tool lunessa-desktop-check)"
LOG="$DESKTOP_BASE/check-sway.log"

tool() { local platform="$1"; shift; as_user QT_QPA_PLATFORM="$platform" "$TOOL" "$@" 2>>"$LOG"; }
py() { /usr/bin/python3 -c 'import json, sys; d = json.load(sys.stdin); r = eval(sys.argv[1]); print(r if not isinstance(r, bool) else ("yes" if r else "no")); sys.exit(0 if r is not False else 1)' "$1"; }
flat() { tr -s ' \n' ' ' | cut -c1-400; }

wayland="$(tool wayland screens)"
if names="$(printf '%s' "$wayland" | py '" ".join(s["connector"] for s in d["screens"]) if d["platform"] == "wayland" and d["screenSource"] == "sway" and [s["connector"] for s in d["screens"]] == ["HEADLESS-1", "HEADLESS-2"] else False')"; then
  desktop_pass "outputs under Wayland: $names"
else
  desktop_fail "outputs under Wayland" "$(printf '%s' "$wayland" | flat)"
fi

xwayland="$(tool xcb screens)"
if found="$(printf '%s' "$xwayland" | W="$wayland" py '"%s (Xwayland calls them %s)" % (" ".join(s["connector"] for s in d["screens"]), " ".join(q["name"] for q in d["qtScreens"])) if d["platform"] == "xcb" and [(s["connector"], s["frame"], s["pixels"]) for s in d["screens"]] == [(s["connector"], s["frame"], s["pixels"]) for s in json.loads(__import__("os").environ["W"])["screens"]] else False')"; then
  desktop_pass "outputs under XWayland have the same names and frames: $found"
else
  desktop_fail "outputs under XWayland have the same names" "$(printf '%s' "$xwayland" | flat)"
fi

# A picture over both outputs through the engine, then each output read back;
# a picture of another size for the second client, so each shows its own.
for platform in xcb wayland; do
  picture="$DESKTOP_HOME/pattern-$platform.png"
  if [ "$platform" = xcb ]; then size="3200 1200"; else size="4000 1500"; fi
  as_user "$TOOL" pattern "$picture" $size 2>>"$LOG"
  applied="$(tool "$platform" apply "$picture")"
  if ! printf '%s' "$applied" | py 'd["ok"] and d["backend"] == "sway" and len(d["pictures"]) == 2' >/dev/null; then
    desktop_fail "picture set on each output ($platform)" "$(printf '%s' "$applied" | flat)"
    continue
  fi
  while IFS=' ' read -r connector file; do
    shot="$DESKTOP_HOME/grim-$platform-$connector.png"
    result=""
    for _ in $(seq 1 25); do # swaybg draws a moment after sway takes the command
      as_user grim -o "$connector" "$shot" 2>>"$LOG"
      result="$(as_user "$TOOL" compare "$file" "$shot" 2>>"$LOG")"
      printf '%s' "$result" | py 'd.get("meanDifference", 255) < 2' >/dev/null && break
      sleep 0.4
    done
    if diff="$(printf '%s' "$result" | py '"%.2f" % d["meanDifference"] if d.get("meanDifference", 255) < 2 else False')"; then
      desktop_pass "picture set on $connector ($platform client), grim reads back its slice (mean difference $diff of 255)"
    else
      desktop_fail "picture set on $connector ($platform client)" "$(printf '%s' "$result" | flat)"
    fi
  done < <(printf '%s' "$applied" | /usr/bin/python3 -c 'import json, sys; [print(p["connector"], p["file"]) for p in json.load(sys.stdin)["pictures"]]')
done

# HEADLESS-2 at scale 1.5 through the display services: 853x682 points, still 1280x1024 pixels.
scaled="$(tool wayland mode HEADLESS-2 1280 1024 1.5)"
after="$(tool wayland screens)"
if printf '%s' "$scaled" | py 'd["result"] == 0' >/dev/null &&
  found="$(printf '%s' "$after" | py '(lambda s: "frame %gx%g points, %dx%d pixels" % tuple(s["frame"][2:] + s["pixels"]) if s["pixels"] == [1280, 1024] and s["frame"][2] < 1000 else False)([s for s in d["screens"] if s["connector"] == "HEADLESS-2"][0])' 2>/dev/null)"; then
  desktop_pass "HEADLESS-2 at scale 1.5 set through Lunessa: $found"
else
  desktop_fail "HEADLESS-2 at scale 1.5" "mode: $(printf '%s' "$scaled" | flat); screens: $(printf '%s' "$after" | flat)"
fi
as_user swaymsg -q output HEADLESS-2 scale 1 2>>"$LOG" || true
