#!/usr/bin/env bash
# GNOME: a time-based wallpaper applied through the engine becomes a timed
# background: picture-uri and picture-uri-dark name one XML slideshow that
# parses, fills the day and names existing composed pictures. Run by
# desktop-check.sh inside gnome-session.sh's session.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TOOL="$(desktop_tool lunessa-wallpaper-check)"

as_user QT_QPA_PLATFORM=wayland "$TOOL" --library "$DESKTOP_HOME/wallpaper-check" \
  2>>"$DESKTOP_BASE/check-gnome-wallpaper.log" | tee -a "$DESKTOP_RESULTS"
exit "${PIPESTATUS[0]}"
