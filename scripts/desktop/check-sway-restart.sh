#!/usr/bin/env bash
# sway: the pictures due after a restart of Lunessa (restart-check.sh), read
# back with grim; the last run, which set nothing at its start, also puts the
# pictures back after `swaymsg reload`. Run by desktop-check.sh inside
# sway-session.sh's session.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/restart-check.sh"
restart_check wayland 'grim -o {output} {file}' 3000 --reload
