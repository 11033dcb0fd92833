#!/usr/bin/env bash
# GNOME (default physical layout, whole-number scales): "Match Window Sizes"
# with the best-matched proposal through Lunessa's Displays tab, its Keep, and
# the arrangement test's arrow keys, each read back from Mutter. Run by
# desktop-check.sh inside gnome-session.sh's session, after the other GNOME
# checks. Meta-0 (1920x1080) is given a 24" panel and starts at scale 2,
# Meta-1 (1280x1024) a 19" one beside it: the best match puts Meta-0 back to
# scale 1.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TOOL="$(desktop_tool lunessa-desktop-check)"
XML="$DESKTOP_HOME/.config/monitors.xml"
tool() { as_user QT_QPA_PLATFORM=wayland "$TOOL" "$@" >/dev/null 2>>"$DESKTOP_BASE/check-gnome.log"; }

status=0
tool move Meta-1 1920 0 && tool mode Meta-0 1920 1080 2 ||
  { desktop_fail "the starting layout (Meta-0 at scale 2, Meta-1 to its right) could not be set"; exit 1; }
rm -f "$XML"
desktop_display_check match gnome --monitors-xml "$XML" -- match Meta-0=531.3 Meta-1=376.9 || status=1
rm -f "$XML"
desktop_display_check arrows gnome --monitors-xml "$XML" -- arrows Meta-1 || status=1
exit "$status"
