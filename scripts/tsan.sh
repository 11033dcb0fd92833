#!/usr/bin/env bash
# Builds the engine, editor and gallery tests with ThreadSanitizer into
# build-tsan/ (or $LUNESSA_TSAN_BUILD_DIR) and runs them there. Any report
# fails the run.
#   scripts/tsan.sh [test program arguments, e.g. --gtest_filter=...]
# Our hand-offs to the worker pool are marked for the checker where we make
# them (src/platform/system/WorkerRun.h). Debian's Qt is not built with the
# sanitizer, so the bookkeeping inside it (its pool, futures and posted
# events) looks unsynchronised; tests/sanitizers/tsan.supp suppresses that by
# the Qt functions that do it, never by whole library.
# -O1 -g1: as in scripts/test.sh, line tables are enough for the reports.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LUNESSA_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
FLAGS="-fsanitize=thread -fno-omit-frame-pointer"
bash "$ROOT/scripts/deps.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUNESSA_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
JOBS="${LUNESSA_JOBS:-$(nproc)}"
cmake --build "$BUILD" -j "$JOBS" --target test_engine test_editor test_gallery

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
export TSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/tsan.supp:halt_on_error=1:exitcode=66:second_deadlock_stack=1"
unset DBUS_SESSION_BUS_ADDRESS
# Each program runs in $JOBS shards side by side; a shard's output is kept
# only when it failed.
LOGS="$BUILD/tsan-logs"
rm -rf "$LOGS" && mkdir -p "$LOGS"
failed=0
for program in test_engine test_editor test_gallery; do
  pids=()
  for ((shard = 0; shard < JOBS; shard++)); do
    GTEST_TOTAL_SHARDS="$JOBS" GTEST_SHARD_INDEX="$shard" \
      dbus-run-session -- "$BUILD/tests/$program" "$@" >"$LOGS/$program.$shard.log" 2>&1 &
    pids+=($!)
  done
  for ((shard = 0; shard < JOBS; shard++)); do
    if wait "${pids[$shard]}"; then
      echo "$program shard $shard: passed"
    else
      echo "$program shard $shard: FAILED ($LOGS/$program.$shard.log)"
      grep -m1 -A30 "WARNING: ThreadSanitizer\|\[  FAILED  \]" "$LOGS/$program.$shard.log" || tail -30 "$LOGS/$program.$shard.log"
      failed=1
    fi
  done
done
exit "$failed"
