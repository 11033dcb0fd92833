#!/usr/bin/env bash
# sway: `swaymsg reload` drops every picture set over IPC. Lunessa notices the
# reload on sway's IPC socket and sets each output's picture again, without
# rendering; both outputs are read back with grim before and after. Run by
# desktop-check.sh inside sway-session.sh's session.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TOOL="$(desktop_tool lunessa-picture-keep-check)"

as_user QT_QPA_PLATFORM=wayland "$TOOL" --library "$DESKTOP_HOME/keep-check" --check reload \
  --grab 'grim -o {output} {file}' 2>>"$DESKTOP_BASE/check-sway-keep.log" | tee -a "$DESKTOP_RESULTS"
exit "${PIPESTATUS[0]}"
