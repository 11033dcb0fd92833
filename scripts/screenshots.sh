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

source "$ROOT/scripts/lib/xvfb.sh"
RUNTIME="$(mktemp -d /tmp/lunessa-shots-XXXXXX)"
cleanup() { [ -z "${XVFB_PID:-}" ] || kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$RUNTIME"; }
trap cleanup EXIT
if ! start_xvfb "$RUNTIME" 1600x1000x24; then
  echo "screenshots.sh: the virtual X server did not start" >&2
  exit 1
fi

# A private home for settings, library and runtime files, so the pictures show
# nothing of the user's own.
mkdir -p "$RUNTIME/data" "$RUNTIME/config" "$RUNTIME/cache" "$RUNTIME/run"
chmod 700 "$RUNTIME/run"
# Three saved wallpapers, the second one on the desktop, so the menu shows its preset items.
mkdir -p "$RUNTIME/data/Lunessa" "$RUNTIME/config/Lunessa"
record() {
  printf '{"id":"%s","name":"%s","imageFilename":"%s","offsetX":0,"offsetY":0,"scale":1,"previewScale":1,' "$1" "$2" "$3"
  printf '"isFlipped":false,"isDynamic":false,"timeVariants":[],"isAppearanceBased":false}'
}
ACTIVE=5C7E2B1A-3D4F-4A6B-8C9D-0E1F2A3B4C5D
printf '[%s,%s,%s]' \
  "$(record 1B2C3D4E-5F60-4718-92A3-B4C5D6E7F809 'Harbour at Dusk' harbour.png)" \
  "$(record "$ACTIVE" 'Aurora over the Fjord' aurora.png)" \
  "$(record 9A8B7C6D-5E4F-4321-8765-43210FEDCBA9 'Dunes & Salt Flats' dunes.png)" \
  >"$RUNTIME/data/Lunessa/lunessa_presets.json"
cat >"$RUNTIME/config/Lunessa/settings.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>activePresetId</key><string>$ACTIVE</string></dict></plist>
PLIST

mkdir -p "$OUT"
env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY \
  DISPLAY="$XVFB_DISPLAY" QT_QPA_PLATFORM=xcb \
  XDG_DATA_HOME="$RUNTIME/data" XDG_CONFIG_HOME="$RUNTIME/config" \
  XDG_CACHE_HOME="$RUNTIME/cache" XDG_RUNTIME_DIR="$RUNTIME/run" \
  LUNESSA_TEST_RUN=1 \
  timeout 120 "$BUILD/lunessa" --screenshot "$OUT"
ls -1 "$OUT"/*.png
