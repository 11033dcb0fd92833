#!/usr/bin/env bash
# Xfce: a time-based wallpaper applied through the engine shows its current
# slice on every output (read back from the X server), xfdesktop is handed
# plain pictures, and moving the engine's clock across 12:00 (and back)
# switches them. Run by desktop-check.sh inside xfce-session.sh's session.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TOOL="$(desktop_tool lunessa-wallpaper-check)"

# xfdesktop takes a picture per monitor and workspace through one xfconf-query
# each: on a loaded machine a switch takes several seconds.
as_user QT_QPA_PLATFORM=xcb "$TOOL" --library "$DESKTOP_HOME/wallpaper-check" --settle-ms 10000 2>>"$DESKTOP_BASE/check-xfce.log" |
  tee -a "$DESKTOP_RESULTS"
status=${PIPESTATUS[0]}

for output in DUMMY0 DUMMY1 DUMMY2; do
  image="$(as_user xfconf-query -c xfce4-desktop -p "/backdrop/screen0/monitor$output/workspace0/last-image" 2>/dev/null)"
  case "$image" in
    *.png) desktop_pass "xfdesktop shows the plain picture $(basename "$image") on $output" ;;
    *) desktop_fail "xfdesktop's picture on $output is not a PNG" "$image"; status=1 ;;
  esac
done
exit "$status"
