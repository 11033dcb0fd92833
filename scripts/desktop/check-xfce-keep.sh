#!/usr/bin/env bash
# Xfce: pictures are reported as set only where xfdesktop shows them, and a
# run without a session bus launches none. Run by desktop-check.sh inside
# xfce-session.sh's session.
#  1. The X server gets a RandR monitor EXTRA with no output (as Xvfb's
#     monitors are): Lunessa sees it as a display, xfdesktop does not list or
#     draw it. Applying a wallpaper fails for EXTRA, nothing is written for it,
#     and the three outputs get their pictures.
#  2. Without DBUS_SESSION_BUS_ADDRESS and $XDG_RUNTIME_DIR/bus, xfconf-query
#     (through dbus-x11) would launch a private bus: Lunessa fails with "no
#     session bus", no dbus-daemon appears, and the pictures stay as they were.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TOOL="$(desktop_tool lunessa-picture-keep-check)"
LOG="$DESKTOP_BASE/check-xfce-keep.log"
status=0
# dbus-launch is what GDBus and libdbus autolaunch through.
desktop_install dbus-x11 procps >/dev/null

picture_of() { as_user xfconf-query -c xfce4-desktop -p "/backdrop/screen0/monitor$1/workspace0/last-image" 2>/dev/null; }

# 1. A monitor xfdesktop does not know.
xrandr --setmonitor EXTRA 576/150x768/200+4224+0 none || desktop_fail "xrandr could not add the monitor EXTRA"
as_user QT_QPA_PLATFORM=xcb "$TOOL" --library "$DESKTOP_HOME/keep-check" --check unknown-display --unknown EXTRA \
  2>>"$LOG" | tee -a "$DESKTOP_RESULTS"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
if as_user xfconf-query -c xfce4-desktop -l 2>/dev/null | grep -q "/monitorEXTRA/"; then
  desktop_fail "nothing is written to xfconf for EXTRA" "$(as_user xfconf-query -c xfce4-desktop -l | grep monitorEXTRA | head -n2)"
  status=1
else
  desktop_pass "nothing is written to xfconf for EXTRA"
fi
for output in DUMMY0 DUMMY1 DUMMY2; do
  image="$(picture_of "$output")"
  case "$image" in
    "$DESKTOP_HOME"/*lunessa_wall_*.png) desktop_pass "$output got its slice $(basename "$image") though EXTRA failed" ;;
    *) desktop_fail "$output did not get its slice" "$image"; status=1 ;;
  esac
done
xrandr --delmonitor EXTRA >/dev/null 2>&1

# 2. No session bus announced.
buses() { pgrep -u "$DESKTOP_USER" -x dbus-daemon | sort | tr '\n' ' '; }
before="$(buses)"
shown="$(picture_of DUMMY0)"
nobus="$DESKTOP_HOME/no-bus-runtime"
mkdir -p "$nobus" && chown "$DESKTOP_USER:$DESKTOP_USER" "$nobus" && chmod 0700 "$nobus"
as_user QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$nobus" env -u DBUS_SESSION_BUS_ADDRESS \
  "$TOOL" --library "$DESKTOP_HOME/keep-check-nobus" --check no-bus 2>>"$LOG" | tee -a "$DESKTOP_RESULTS"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
grep -q "no session bus" "$LOG" && desktop_pass "the Xfce setter's reason is \"no session bus\"" ||
  { desktop_fail "the Xfce setter's reason is \"no session bus\"" "$(tail -n3 "$LOG" | tr '\n' ' ')"; status=1; }
sleep 2
after="$(buses)"
if [ "$before" = "$after" ]; then
  desktop_pass "no dbus-daemon was launched (the user's buses: $after)"
else
  desktop_fail "no dbus-daemon was launched" "before: $before after: $after"
  status=1
fi
[ "$(picture_of DUMMY0)" = "$shown" ] && desktop_pass "DUMMY0 still shows $(basename "$shown")" ||
  { desktop_fail "DUMMY0 still shows its picture" "$(picture_of DUMMY0)"; status=1; }

# The same environment does launch a bus for a program run without care:
# the check above is not empty.
as_user XDG_RUNTIME_DIR="$nobus" env -u DBUS_SESSION_BUS_ADDRESS xfconf-query -c xfce4-desktop -l >/dev/null 2>&1
sleep 1
control="$(buses)"
if [ "$control" != "$after" ]; then
  desktop_pass "control: xfconf-query run plainly in that environment launches a bus"
else
  desktop_fail "control: xfconf-query run plainly in that environment launches a bus" "buses: $control"
  status=1
fi
exit "$status"
