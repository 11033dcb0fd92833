#!/usr/bin/env bash
# KDE Plasma on Wayland: the outputs through KScreen, then "Match Window Sizes"
# with the best-matched proposal through Lunessa's Displays tab, its Keep, and
# the arrangement test's arrow keys, along and across the shared edge, each
# read back from KScreen and the compositor's xdg-output. Virtual-0 is given a
# 14" panel, Virtual-1 and Virtual-2 24" ones: the best match scales
# Virtual-0, whose neighbours have to follow its edge. Then the three in an L
# (Virtual-1 on the right of Virtual-0, Virtual-2 below it) with the corner
# and with an end display resized. Run by desktop-check.sh inside
# kde-session.sh's session.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TOOL="$(desktop_tool lunessa-desktop-check)"

screens="$(as_user QT_QPA_PLATFORM=wayland "$TOOL" screens 2>>"$DESKTOP_BASE/check-kde.log")"
if found="$(printf '%s' "$screens" | /usr/bin/python3 -c 'import json, sys
d = json.load(sys.stdin)
ok = d["screenSource"] == "kde" and d["displayServices"] == "kde" and len(d["screens"]) == 3
print(" ".join("%s %gx%g" % (s["connector"], s["frame"][2], s["frame"][3]) for s in d["screens"]) if ok else "")
sys.exit(0 if ok else 1)')"; then
  desktop_pass "screens and display services come from KScreen: $found"
else
  desktop_fail "screens and display services come from KScreen" "$(printf '%s' "$screens" | tr -s ' \n' ' ' | cut -c1-400)"
fi
mapfile -t names < <(printf '%s' "$screens" | /usr/bin/python3 -c 'import json, sys
print("\n".join(s["connector"] for s in json.load(sys.stdin)["screens"]))' 2>/dev/null)
[ ${#names[@]} -eq 3 ] || exit 1

status=0
# 14" and 24" panels of 16:9.
desktop_display_check match kde -- match "${names[0]}=310" "${names[1]}=531.3" "${names[2]}=531.3" || status=1
desktop_display_check arrows kde -- arrows "${names[1]}" || status=1
# Between the two others: a step left or right lays it over one of them.
desktop_display_check arrows kde -- arrows "${names[1]}" --keys Left,Right,Shift+Left,Shift+Right,Escape || status=1

# The L, laid out by hand with KScreen, all at scale 1.
l_shape() {
  as_user kscreen-doctor "output.${names[0]}.scale.1" "output.${names[0]}.position.0,0" \
    "output.${names[1]}.scale.1" "output.${names[1]}.position.1920,0" \
    "output.${names[2]}.scale.1" "output.${names[2]}.position.0,1080" >>"$DESKTOP_BASE/check-kde.log" 2>&1 &&
    sleep 1 || { desktop_fail "the L could not be laid out"; return 1; }
}
l_shape || exit 1
# The corner on a 14" panel shrinks; the arm on its right clears the arm below.
desktop_display_check match kde -- match "${names[0]}=310" "${names[1]}=531.3" "${names[2]}=531.3" || status=1
l_shape || exit 1
# The arm below on a 14" panel shrinks.
desktop_display_check match kde -- match "${names[0]}=531.3" "${names[1]}=531.3" "${names[2]}=310" || status=1
exit "$status"
