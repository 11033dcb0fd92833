#!/usr/bin/env bash
# Installs what is missing, builds the application (the tests are built by
# scripts/test.sh) and starts Lunessa.
# Without a graphical session it starts a virtual X server with three monitors
# of different sizes and runs Lunessa there.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LUNESSA_BUILD_DIR:-$ROOT/build}"
LUNESSA_BUILD_TARGETS=lunessa bash "$ROOT/scripts/build.sh"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD/lunessa" "$@"
fi

source "$ROOT/scripts/lib/xvfb.sh"
RUNTIME="$(mktemp -d /tmp/lunessa-run-XXXXXX)"
if ! start_xvfb "$RUNTIME" 8320x1440x24; then
  echo "run.sh: the virtual X server did not start; see $RUNTIME/xvfb.log" >&2
  exit 1
fi
export DISPLAY="$XVFB_DISPLAY"
cleanup() { kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT

# Three monitors: 2560x1440, 3840x1440 (ultrawide) and 1920x1080, side by side.
xrandr --setmonitor LEFT 2560/597x1440/336+0+0 screen
xrandr --setmonitor MIDDLE 3840/880x1440/330+2560+0 none
xrandr --setmonitor RIGHT 1920/527x1080/296+6400+0 none

echo "Lunessa runs on the virtual display $DISPLAY (three monitors, 8320x1440)."
echo "Look at it with:  DISPLAY=$DISPLAY xwd -root -silent -out /tmp/lunessa.xwd   (ImageMagick turns it into a PNG)"
echo "Stop it with Ctrl+C."
unset DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- "$BUILD/lunessa" "$@"
