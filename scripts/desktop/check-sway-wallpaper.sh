#!/usr/bin/env bash
# sway: a time-based wallpaper applied through the engine (Qt natively on
# Wayland) shows its current slice on every output, read back with grim, and
# moving the engine's clock across 12:00 (and back) switches the pictures.
# Run by desktop-check.sh inside sway-session.sh's session.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TOOL="$(desktop_tool lunessa-wallpaper-check)"

as_user QT_QPA_PLATFORM=wayland "$TOOL" --library "$DESKTOP_HOME/wallpaper-check" --grab 'grim -o {output} {file}' \
  2>>"$DESKTOP_BASE/check-sway-wallpaper.log" | tee -a "$DESKTOP_RESULTS"
exit "${PIPESTATUS[0]}"
