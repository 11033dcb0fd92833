#!/usr/bin/env bash
# GNOME with fractional scaling: a 27" 4K (Meta-0) and a 25" 1440p (Meta-1)
# display, centred beside each other at scale 1 (Meta-2 off). "Match Window
# Sizes" with the proposal of equal heights (4K at 1.5, 1440p at 1) and its
# Revert; then the best-matched proposal through Lunessa's Displays tab, its
# Keep, the seam of a picture spread over both (also with the 1.75 / 1.25
# proposal), and the arrangement test's arrow keys; then all three in an L
# (Meta-1 on the right of Meta-0, Meta-2 below it) with the corner and with
# an end display resized, each read back from Mutter. Run by desktop-check.sh
# inside gnome-fractional-session.sh's session.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
XML="$DESKTOP_HOME/.config/monitors.xml"

# Sets the starting layout by hand, through Mutter itself.
lay_out() {
  as_user /usr/bin/python3 "$DESKTOP_LIB_DIR/gnome-monitors.py" "$@" 2>>"$DESKTOP_BASE/check-gnome.log" &&
    sleep 1 ||
    { desktop_fail "the starting layout $* could not be set"; return 1; }
}

status=0
lay_out Meta-0=0,0,1 Meta-1=3840,360,1 || exit 1
# 27" and 25" panels of 16:9. Equal heights leave the centring out of the
# layout: Revert must put Meta-1 back 360 points down all the same.
desktop_display_check match gnome -- match --prefer Meta-0@1.5 --prefer Meta-1@1 --revert Meta-0=597.7 Meta-1=553.4 ||
  status=1
rm -f "$XML"
desktop_display_check match gnome --monitors-xml "$XML" --seam -- match Meta-0=597.7 Meta-1=553.4 || status=1
# The 1.75 / 1.25 proposal too: Mutter's 1.7518248558 makes 2191.99996 points.
rm -f "$XML"
desktop_display_check match gnome --monitors-xml "$XML" --seam -- match --prefer Meta-0@1.75 Meta-0=597.7 Meta-1=553.4 ||
  status=1
rm -f "$XML"
desktop_display_check arrows gnome --monitors-xml "$XML" -- arrows Meta-1 || status=1

# The L. The corner to 1.75 (2192x1233 points, both arms at 1 on 31.5"
# panels): the arm on the right, taller than the corner now, has to move up
# along its edge to clear the arm below, which is wider.
lay_out Meta-0=0,0,1 Meta-1=3840,0,1 Meta-2=0,2160,1 || exit 1
rm -f "$XML"
desktop_display_check match gnome --monitors-xml "$XML" -- \
  match --prefer Meta-0@1.75 --prefer Meta-1@1 --prefer Meta-2@1 Meta-0=597.7 Meta-1=698 Meta-2=698 || status=1
# The arm below to 1.25 (a 14.4" panel), the corner and the other arm at 1.
lay_out Meta-0=0,0,1 Meta-1=3840,0,1 Meta-2=0,2160,1 || exit 1
rm -f "$XML"
desktop_display_check match gnome --monitors-xml "$XML" -- \
  match --prefer Meta-0@1 --prefer Meta-1@1 Meta-0=597.7 Meta-1=398.5 Meta-2=318.8 || status=1
exit "$status"
