#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with Qt's offscreen platform.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LUNESSA_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/build.sh" -DLUNESSA_BUILD_TESTS=ON
# Folders include only folders below them (order in README.md, Layout).
/usr/bin/python3 "$ROOT/scripts/check-includes.py"
export QT_QPA_PLATFORM=offscreen
# GUI tests must not start a session bus of their own that outlives them.
unset DBUS_SESSION_BUS_ADDRESS
JOBS="${LUNESSA_JOBS:-$(nproc)}"
cd "$BUILD"
exec dbus-run-session -- ctest --output-on-failure -j "$JOBS" "$@"
