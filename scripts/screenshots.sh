#!/usr/bin/env bash
# Builds Lunessa, starts it on a private virtual X server and saves pictures of
# its main window, its About window and its menu-bar menu (drawn on its own:
# a bare X server has no tray) as PNG files.
#   scripts/screenshots.sh [output folder]   (default: build/screenshots)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LUNESSA_BUILD_DIR:-$ROOT/build}"
OUT="$(realpath -m "${1:-$BUILD/screenshots}")"
if [ ! -x "$BUILD/lunessa" ] || [ -z "${LUNESSA_SKIP_BUILD:-}" ]; then
  bash "$ROOT/scripts/build.sh"
fi

RUNTIME="$(mktemp -d /tmp/lunessa-shots-XXXXXX)"
exec 3>"$RUNTIME/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$RUNTIME/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
cleanup() { kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$RUNTIME"; }
trap cleanup EXIT
for _ in $(seq 1 100); do
  [ -s "$RUNTIME/display" ] && break
  sleep 0.1
done
if [ ! -s "$RUNTIME/display" ]; then
  echo "screenshots.sh: the virtual X server did not start" >&2
  exit 1
fi

# A private home for settings, library and runtime files, so the pictures show
# a first run and nothing of the user's own.
mkdir -p "$RUNTIME/data" "$RUNTIME/config" "$RUNTIME/cache" "$RUNTIME/run"
chmod 700 "$RUNTIME/run"
mkdir -p "$OUT"
env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY \
  DISPLAY=":$(head -n1 "$RUNTIME/display")" QT_QPA_PLATFORM=xcb \
  XDG_DATA_HOME="$RUNTIME/data" XDG_CONFIG_HOME="$RUNTIME/config" \
  XDG_CACHE_HOME="$RUNTIME/cache" XDG_RUNTIME_DIR="$RUNTIME/run" \
  LUNESSA_TEST_RUN=1 \
  timeout 120 "$BUILD/lunessa" --screenshot "$OUT"
ls -1 "$OUT"/*.png
