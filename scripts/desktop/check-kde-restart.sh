#!/usr/bin/env bash
# KDE Plasma: the pictures due after a restart of Lunessa (restart-check.sh),
# read back from plasmashell's configuration of each desktop. Run by
# desktop-check.sh inside kde-session.sh's session.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/restart-check.sh"
restart_check wayland plasma 5000
