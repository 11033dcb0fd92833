#!/usr/bin/env bash
# Installs what is missing, builds Lunessa and its tests, and runs every test
# with Qt's offscreen platform.
#   scripts/test.sh [ctest arguments]
# The suite runs under AddressSanitizer and UndefinedBehaviorSanitizer, with
# LeakSanitizer on, in its own build (build-asan/, or $LUNESSA_ASAN_BUILD_DIR):
# any report fails the run. One instrumented build instead of a plain one and
# an instrumented one halves the compiling, which is most of the time on a
# machine with few cores. LUNESSA_SANITIZE=0 runs the suite in the plain
# build (build/, or $LUNESSA_BUILD_DIR) instead, for a quicker turn.
# -fno-sanitize=vptr: gcc 12's vptr check miscompiles a nested lambda that
# captures `this` and reports a false "member access within null pointer".
# -O1 -g1: full debug info and -O2 nearly double the instrumented build's time;
# line tables are enough for the reports' stack traces.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${LUNESSA_SANITIZE:-1}" = 0 ]; then
  BUILD="${LUNESSA_BUILD_DIR:-$ROOT/build}"
  bash "$ROOT/scripts/build.sh" -DLUNESSA_BUILD_TESTS=ON
else
  BUILD="${LUNESSA_ASAN_BUILD_DIR:-$ROOT/build-asan}"
  FLAGS="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  CMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" LUNESSA_BUILD_DIR="$BUILD" \
    bash "$ROOT/scripts/build.sh" -DLUNESSA_BUILD_TESTS=ON \
    -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
  # Qt's and the system libraries' own leaks are suppressed by the functions
  # that make them; that needs whole stacks, which only the slow unwinder gets
  # through libraries built without frame pointers (Debian's Qt, x265).
  export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
  export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
# Folders include only folders below them (order in README.md, Layout).
/usr/bin/python3 "$ROOT/scripts/check-includes.py"
export QT_QPA_PLATFORM=offscreen
# GUI tests must not start a session bus of their own that outlives them.
unset DBUS_SESSION_BUS_ADDRESS
JOBS="${LUNESSA_JOBS:-$(nproc)}"
cd "$BUILD"
exec dbus-run-session -- ctest --output-on-failure -j "$JOBS" "$@"
