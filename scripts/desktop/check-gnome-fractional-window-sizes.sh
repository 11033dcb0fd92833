#!/usr/bin/env bash
# GNOME with fractional scaling: a 27" 4K (Meta-0) and a 25" 1440p (Meta-1)
# display, centred beside each other at scale 1. "Match Window Sizes" with the
# best-matched proposal through Lunessa's Displays tab, its Keep, the seam of a
# picture spread over both (also with the 1.75 / 1.25 proposal), and the
# arrangement test's arrow keys, each read back from Mutter. Run by
# desktop-check.sh inside gnome-fractional-session.sh's session.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TOOL="$(desktop_tool lunessa-desktop-check)"
XML="$DESKTOP_HOME/.config/monitors.xml"

status=0
as_user QT_QPA_PLATFORM=wayland "$TOOL" move Meta-1 3840 360 >/dev/null 2>>"$DESKTOP_BASE/check-gnome.log" ||
  { desktop_fail "the starting layout (Meta-1 centred beside Meta-0) could not be set"; exit 1; }
# 27" and 25" panels of 16:9.
rm -f "$XML"
desktop_display_check match gnome --monitors-xml "$XML" --seam -- match Meta-0=597.7 Meta-1=553.4 || status=1
# The 1.75 / 1.25 proposal too: Mutter's 1.7518248558 makes 2191.99996 points.
rm -f "$XML"
desktop_display_check match gnome --monitors-xml "$XML" --seam -- match --prefer Meta-0@1.75 Meta-0=597.7 Meta-1=553.4 ||
  status=1
rm -f "$XML"
desktop_display_check arrows gnome --monitors-xml "$XML" -- arrows Meta-1 || status=1
exit "$status"
