#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang into build-fuzz/ (or
# $LUNESSA_FUZZ_BUILD_DIR) and runs each for SECONDS (default 60), starting
# from the committed seeds (tests/fuzz/corpus, made by make_seeds.sh) with the
# target's dictionary (tests/fuzz/dict). Targets run FUZZ_JOBS at a time
# (default 1).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#   scripts/fuzz.sh --build-only
# Prints runs and coverage per target; exits non-zero when any target found a
# crash, a leak, an input that ran too long or used too much memory (the input
# is kept under build-fuzz/artifacts/).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LUNESSA_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${1:-60}"
shift || true
JOBS="${FUZZ_JOBS:-1}"

bash "$ROOT/scripts/deps.sh"
# -O1 and line tables: the instrumented readers run nearly as fast as at -O2,
# and the build takes far less time.
cmake -S "$ROOT/tests/fuzz" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" >/dev/null
if [ "$SECONDS_EACH" = --build-only ]; then
  cmake --build "$BUILD" -j "${LUNESSA_JOBS:-$(nproc)}"
  exit 0
fi

if [ $# -gt 0 ]; then
  TARGETS=("$@")
else
  TARGETS=()
  for source in "$ROOT"/tests/fuzz/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    TARGETS+=("${name#fuzz_}")
  done
fi
# Only the targets that run (not make_seeds).
cmake --build "$BUILD" -j "${LUNESSA_JOBS:-$(nproc)}" --target "${TARGETS[@]/#/fuzz_}"

mkdir -p "$BUILD/artifacts" "$BUILD/logs"
run_target() {
  local name="$1"
  local work="$BUILD/corpus/$name"
  mkdir -p "$work"
  local dict=()
  [ -f "$ROOT/tests/fuzz/dict/$name.dict" ] && dict=(-dict="$ROOT/tests/fuzz/dict/$name.dict")
  # The fuzzing reads only the first 4 KB of each seed: seeds larger than that
  # (the very wide JSON records, which a reader slower than linear does not
  # finish in time) are read whole once before it, under the same limits.
  local whole=()
  mapfile -t whole < <(find "$ROOT/tests/fuzz/corpus/$name" -type f -size +4096c | sort)
  : >"$BUILD/logs/$name.log"
  if [ ${#whole[@]} -gt 0 ]; then
    timeout -k 10 $((25 * ${#whole[@]} + 60)) "$BUILD/fuzz_$name" -timeout=25 -rss_limit_mb=3072 \
      -artifact_prefix="$BUILD/artifacts/$name-" "${whole[@]}" >>"$BUILD/logs/$name.log" 2>&1 \
      || { echo "failed ($?) on a whole seed" >"$BUILD/logs/$name.status"; return; }
  fi
  # -timeout: one input running longer counts as a hang; the outer timeout
  # catches a process that stops answering altogether. -max_len: larger inputs
  # reach nothing more in these readers and cost time in every run. A cost
  # that grows with the square of the input (a key shared by every entry of a
  # dictionary) passes the timeout only from about 200 KB, where a run makes
  # half as many inputs: the unit tests hold those bounds.
  if timeout -k 10 $((SECONDS_EACH + 120)) "$BUILD/fuzz_$name" \
      -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=25 -rss_limit_mb=3072 -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$BUILD/artifacts/$name-" \
      "$work" "$ROOT/tests/fuzz/corpus/$name" >>"$BUILD/logs/$name.log" 2>&1; then
    echo ok >"$BUILD/logs/$name.status"
  else
    echo "failed ($?)" >"$BUILD/logs/$name.status"
  fi
}
export -f run_target
export BUILD ROOT SECONDS_EACH
rm -f "$BUILD"/logs/*.status
printf '%s\n' "${TARGETS[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_target "$@"' _ {}

status=0
# A target stopped by a whole seed has no fuzzing statistics ("?").
printf '%-18s %-10s %12s %8s %8s %8s %s\n' target result runs exec/s cov ft corpus
for name in "${TARGETS[@]}"; do
  log="$BUILD/logs/$name.log"
  result="$(cat "$BUILD/logs/$name.status" 2>/dev/null || echo missing)"
  runs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1 || true)"
  speed="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | awk '{print $2}' | tail -1 || true)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
  cov="$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")"
  corp="$(sed -n 's/.*corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<<"$last")"
  printf '%-18s %-10s %12s %8s %8s %8s %s\n' "$name" "$result" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
  if [ "$result" != ok ]; then
    status=1
    grep -m3 -E 'ERROR|WARNING: ?Memory|Test unit written|==[0-9]+==' "$log" | sed 's/^/    /' || true
  fi
done
exit $status
