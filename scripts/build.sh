#!/usr/bin/env bash
# Configures and builds Lunessa into build/ (or $LUNESSA_BUILD_DIR): every
# target, or only those LUNESSA_BUILD_TARGETS names (space-separated).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LUNESSA_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/deps.sh"
# LUNESSA_DEBUG_INFO=0 (CI): -O2 without debug information, which nothing
# there reads; the objects and the test programs build and link much faster.
EXTRA=()
if [ "${LUNESSA_DEBUG_INFO:-1}" = 0 ]; then
  EXTRA+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG")
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "${EXTRA[@]}" "$@" >/dev/null
JOBS="${LUNESSA_JOBS:-$(nproc)}"
BUILD_ARGS=(-j "$JOBS")
if [ -n "${LUNESSA_BUILD_TARGETS:-}" ]; then
  read -r -a TARGETS <<<"$LUNESSA_BUILD_TARGETS"
  BUILD_ARGS+=(--target "${TARGETS[@]}")
fi
cmake --build "$BUILD" "${BUILD_ARGS[@]}"
