#!/usr/bin/env bash
# Builds every test program with ThreadSanitizer into build-tsan/ (or
# $LUNESSA_TSAN_BUILD_DIR), runs each in $LUNESSA_JOBS shards side by side and
# counts the reports per program. Any report or failed test fails the run.
# LUNESSA_TSAN_PROGRAMS names the programs to run (say "test_engine
# test_gallery"); all of them when unset. Tests that cannot run under the
# sanitizer skip themselves there (LUNESSA_UNDER_TSAN, set here), each with its
# reason.
#   scripts/tsan.sh [test program arguments, e.g. --gtest_filter=...]
# Debian's Qt, x265 and libnuma are built without the sanitizer and stripped:
# it cannot see how they order their threads (Qt's locks wait on futexes
# directly, x265 has atomics of its own). ignore_noninstrumented_modules keeps
# the runtime from checking what those libraries do through it (malloc, free,
# memcpy, ...). The orderings our code hands to Qt are marked where we make
# them (src/platform/system/WorkerRun.h); what is left inside Qt's own
# templates is suppressed by function in tests/sanitizers/tsan.supp. The test
# programs start child processes past the runtime's clone() interceptor
# (tests/support/CheckedClone.cpp), which would stop all checking otherwise.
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
# One program per folder of tests/ with sources of its own (tests/CMakeLists.txt).
if [ -n "${LUNESSA_TSAN_PROGRAMS:-}" ]; then
  read -r -a PROGRAMS <<<"$LUNESSA_TSAN_PROGRAMS"
else
  PROGRAMS=()
  for dir in "$ROOT"/tests/*/; do
    name="$(basename "$dir")"
    case "$name" in support | fuzz | desktop | plugins | scripts | sanitizers) continue ;; esac
    if [ -n "$(find "$dir" -name '*.cpp' -print -quit)" ]; then PROGRAMS+=("test_$name"); fi
  done
fi
cmake --build "$BUILD" -j "$JOBS" --target "${PROGRAMS[@]}"

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LUNESSA_UNDER_TSAN=1
# Every report is printed and counted; a program with any exits with 66.
export TSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/tsan.supp:ignore_noninstrumented_modules=1:halt_on_error=0:exitcode=66:second_deadlock_stack=1"
unset DBUS_SESSION_BUS_ADDRESS
LOGS="$BUILD/tsan-logs"
rm -rf "$LOGS" && mkdir -p "$LOGS"
failed=0
for program in "${PROGRAMS[@]}"; do
  pids=()
  for ((shard = 0; shard < JOBS; shard++)); do
    GTEST_TOTAL_SHARDS="$JOBS" GTEST_SHARD_INDEX="$shard" \
      dbus-run-session -- "$BUILD/tests/$program" "$@" >"$LOGS/$program.$shard.log" 2>&1 &
    pids+=($!)
  done
  reports=0
  for ((shard = 0; shard < JOBS; shard++)); do
    status=0
    wait "${pids[$shard]}" || status=$?
    log="$LOGS/$program.$shard.log"
    found=$(grep -c "^WARNING: ThreadSanitizer" "$log" || true)
    reports=$((reports + found))
    if [ "$status" -ne 0 ]; then
      echo "$program shard $shard: FAILED with $status, $found reports ($log)"
      grep -m1 -A30 "^WARNING: ThreadSanitizer\|\[  FAILED  \]" "$log" || tail -30 "$log"
      failed=1
    fi
  done
  echo "$program: $reports reports"
done
exit "$failed"
