#!/usr/bin/env bash
# sway: "Match Window Sizes" with the best-matched proposal through Lunessa's
# Displays tab, its Keep, and the arrangement test's arrow keys (along and
# across the shared edge), each read back with swaymsg. HEADLESS-1 (1920x1080)
# is given a 14.6" panel, HEADLESS-2 (1280x1024, to its right) a 19" one: the
# best match puts HEADLESS-1 at scale 1.75, so HEADLESS-2 has to follow its
# shrinking edge. Run by desktop-check.sh
# inside sway-session.sh's session, after the other sway checks.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

as_user swaymsg -q output HEADLESS-1 scale 1 pos 0 0 && as_user swaymsg -q output HEADLESS-2 scale 1 pos 1920 0 ||
  { desktop_fail "the starting layout could not be set"; exit 1; }
status=0
desktop_display_check match sway -- match HEADLESS-1=323 HEADLESS-2=376.9 || status=1
desktop_display_check arrows sway -- arrows HEADLESS-2 || status=1
# Across the edge it shares with HEADLESS-1: a gap one way, an overlap the other.
desktop_display_check arrows sway -- arrows HEADLESS-2 --keys Left,Right,Shift+Left,Shift+Right,Escape || status=1
exit "$status"
