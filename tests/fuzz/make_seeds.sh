#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets (tests/fuzz/corpus) anew with
# make_seeds, built the way scripts/fuzz.sh builds the targets. Seeds written
# by hand (hostile files found earlier) stay; the generated ones are replaced.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${LUNESSA_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
bash "$ROOT/scripts/fuzz.sh" --build-only
# x265 keeps some of its encoder's buffers to the end: no leak of ours.
ASAN_OPTIONS=detect_leaks=0 "$BUILD/make_seeds" "$ROOT/tests/fuzz/corpus"
