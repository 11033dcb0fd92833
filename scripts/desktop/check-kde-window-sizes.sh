#!/usr/bin/env bash
# KDE Plasma on Wayland: the outputs through KScreen, then "Match Window Sizes"
# with the best-matched proposal through Lunessa's Displays tab, its Keep, and
# the arrangement test's arrow keys, each read back from KScreen and the
# compositor's xdg-output. Virtual-0 is given a 14" panel, Virtual-1 and
# Virtual-2 24" ones: the best match scales Virtual-0, whose neighbours have
# to follow its edge. Run by desktop-check.sh inside kde-session.sh's session.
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
exit "$status"
