#!/usr/bin/env bash
# Configures and builds Lunessa into build/ (or $LUNESSA_BUILD_DIR).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LUNESSA_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/deps.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
JOBS="${LUNESSA_JOBS:-$(nproc)}"
cmake --build "$BUILD" -j "$JOBS"
