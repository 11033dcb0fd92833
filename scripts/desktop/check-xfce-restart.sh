#!/usr/bin/env bash
# Xfce: the pictures due after a restart of Lunessa (restart-check.sh), read
# back from the X server. Run by desktop-check.sh inside xfce-session.sh's session.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/restart-check.sh"
# xfdesktop takes a picture per monitor and workspace through one xfconf-query
# each: on a loaded machine a switch takes several seconds.
restart_check xcb '' 10000
