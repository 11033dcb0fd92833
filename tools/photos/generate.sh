#!/usr/bin/env bash
# Builds the picture generator in a temporary folder and writes the six
# illustration pictures into resources/photos/. Deterministic: the same
# program gives the same pictures.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(mktemp -d)"
trap 'rm -rf "$BUILD"' EXIT
cmake -S "$ROOT/tools/photos" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD/photo-art" "$ROOT/resources/photos" "$@"
