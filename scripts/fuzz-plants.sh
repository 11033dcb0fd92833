#!/usr/bin/env bash
# How fast the fuzz targets find faults: builds each target against a copy of
# its reader with one planted trap (an input a small hand-written file
# reaches), runs it from the committed seeds with its dictionary, and reports
# how long it took to hit the trap. Not part of CI.
#   scripts/fuzz-plants.sh [SECONDS-LIMIT] [PLANT...]
# FUZZ_COMPARE=DIR times the targets, seeds and dictionaries of another
# tests/fuzz folder (an earlier one) beside them, over the same readers.
# FUZZ_JOBS=N runs N fuzzers at once. FUZZ_FLAGS adds libFuzzer options to
# every run (e.g. -use_value_profile=1).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LIMIT="${1:-300}"
shift || true
COMPARE="${FUZZ_COMPARE:-}"
WORK="${FUZZ_PLANTS_DIR:-$ROOT/build-fuzz-plants}"
JOBS="${FUZZ_JOBS:-1}"

# name | targets (the first one a harness has) | file | anchor | the trap
# The anchor is a short fragment of code that names what the trap reads; it
# must occur on one line of the file, and the trap goes after the statement
# that starts there (the first line from it that ends in ";" or "{"). A plant
# whose anchor is gone, or whose trap no longer builds, is reported by name in
# the table and the others still run.
PLANTS=$(cat <<'LIST'
blob3|archive_reader|platform/formats/ArchiveHeader.cpp|f.number = readLE(|if (f.kind() == ArchiveField::Kind::blob && f.number == 3) __builtin_trap();
stored5|archive_reader|platform/formats/Lz4BlockStreamReader.cpp|m_block.append(data + at, qsizetype(n))|if (n == 5) __builtin_trap();
emptypresets|archive_import|model/WallpaperArchive.cpp|decodedPresets(const QByteArray& presetsJson)|if (presetsJson.isEmpty()) __builtin_trap();
timeindex7|dynamic_metadata|engine/DynamicMetadata.cpp|const auto t = readReal(d, "t")|if (const auto k = readInteger(d, "i"); k && *k == 7) __builtin_trap();
altitude|dynamic_metadata|engine/DynamicMetadata.cpp|const auto a = readReal(d, "a")|if (a && *a > 100) __builtin_trap();
real1000|settings_plist|platform/system/UserDefaults.cpp|plist_get_real_val(node, &d)|if (d > 1000) __builtin_trap();
dataarray|settings_plist|platform/system/UserDefaults.cpp|case PLIST_ARRAY:|{ bool data = false, real = false; for (void* item : SafePropertyList::arrayItems(node)) { data |= plist_get_node_type(static_cast<plist_t>(item)) == PLIST_DATA; real |= plist_get_node_type(static_cast<plist_t>(item)) == PLIST_REAL; } if (data && real) __builtin_trap(); }
variants3|presets_json|model/SavedPreset.cpp|p.timeVariants = json::decodeArray<|if (p.timeVariants.size() == 3) __builtin_trap();
rotation45|presets_json|model/SavedPreset.cpp|p.rotationMinutes = |if (p.rotationMinutes == 45) __builtin_trap();
version4|update_feed|platform/network/Updater.cpp|const auto parsedVersion = parseVersion(|if (parsedVersion && parsedVersion->segmentCount() == 4) __builtin_trap();
name4th|edid display_records|platform/screens/Edid.cpp|QByteArray text(reinterpret_cast<const char*>(d + 5), 13)|if (offset == 108) __builtin_trap();
LIST
)
if [ $# -gt 0 ]; then
  PLANTS=$(grep -E "^($(IFS='|'; echo "$*"))\\|" <<<"$PLANTS")
fi

bash "$ROOT/scripts/deps.sh"
rm -rf "$WORK"
mkdir -p "$WORK/logs" "$WORK/bin" "$WORK/corpus"
# One copy of the sources and one build: each plant rebuilds only the file it
# changes, and its targets are kept aside before the file is put back.
cp -r "$ROOT/src" "$WORK/src"
cmake -S "$ROOT/tests/fuzz" -B "$WORK/build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DLUNESSA_FUZZ_SRC="$WORK/src" \
  -DLUNESSA_FUZZ_COMPARE="$COMPARE" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" >/dev/null

# The target of a plant in a harness folder: the first of its names there.
target_in() {
  local folder="$1" names="$2"
  for name in $names; do
    if [ -f "$folder/fuzz_$name.cpp" ]; then echo "$name"; return; fi
  done
}

RUNS=()
while IFS='|' read -r name targets file anchor trap; do
  cp "$WORK/src/$file" "$WORK/pristine"
  if ! ANCHOR="$anchor" TRAP="$trap" /usr/bin/python3 - "$WORK/src/$file" "$file" >"$WORK/logs/$name.plant" 2>&1 <<'PY'
import os, sys
path = sys.argv[1]
lines = open(path).read().split("\n")
anchor, trap = os.environ["ANCHOR"], os.environ["TRAP"]
found = [i for i, line in enumerate(lines) if anchor in line]
if len(found) != 1:
    sys.exit("anchor on %d lines of %s" % (len(found), sys.argv[2]))
end = found[0]
while end < len(lines) and not lines[end].rstrip().endswith((";", "{")):
    end += 1
if end == len(lines):
    sys.exit("no end of statement after the anchor")
lines.insert(end + 1, trap)
open(path, "w").write("\n".join(lines))
PY
  then
    echo "not planted: $(tail -1 "$WORK/logs/$name.plant")" >"$WORK/logs/$name-now.result"
    continue
  fi
  for side in now compare; do
    if [ "$side" = now ]; then folder="$ROOT/tests/fuzz" prefix=""; else folder="$COMPARE" prefix="compare_"; fi
    [ -n "$folder" ] || continue
    target="$(target_in "$folder" "$targets")"
    [ -n "$target" ] || continue
    if ! cmake --build "$WORK/build" -j "${LUNESSA_JOBS:-$(nproc)}" --target "${prefix}fuzz_$target" \
        >>"$WORK/logs/$name.build" 2>&1; then
      echo "trap does not build (logs/$name.build)" >"$WORK/logs/$name-$side.result"
      continue
    fi
    cp "$WORK/build/${prefix}fuzz_$target" "$WORK/bin/$name-$side"
    RUNS+=("$name $side $target $folder")
  done
  cp "$WORK/pristine" "$WORK/src/$file"
done <<<"$PLANTS"

run_plant() {
  local name="$1" side="$2" target="$3" folder="$4"
  local corpus="$WORK/corpus/$name-$side"
  mkdir -p "$corpus"
  local dict=()
  [ -f "$folder/dict/$target.dict" ] && dict=(-dict="$folder/dict/$target.dict")
  local start end status=0
  start=$(date +%s.%N)
  timeout -k 10 $((LIMIT + 60)) "$WORK/bin/$name-$side" -max_total_time="$LIMIT" -max_len=4096 -timeout=25 -rss_limit_mb=3072 \
    "${dict[@]}" ${FUZZ_FLAGS:-} -artifact_prefix="$corpus-" "$corpus" "$folder/corpus/$target" \
    >"$WORK/logs/$name-$side.log" 2>&1 || status=$?
  end=$(date +%s.%N)
  if [ "$status" -ne 0 ] && grep -q 'deadly signal' "$WORK/logs/$name-$side.log"; then
    printf '%.0f s\n' "$(echo "$end - $start" | bc)" >"$WORK/logs/$name-$side.result"
  elif [ "$status" -ne 0 ]; then
    echo "failed ($status)" >"$WORK/logs/$name-$side.result"
  else
    echo "not found in $LIMIT s" >"$WORK/logs/$name-$side.result"
  fi
}
export -f run_plant
export WORK LIMIT FUZZ_FLAGS
if [ ${#RUNS[@]} -gt 0 ]; then
  printf '%s\n' "${RUNS[@]}" | xargs -P "$JOBS" -L 1 bash -c 'run_plant "$@"' _
fi

# Ends in failure when a plant could not be planted or built, after the table.
status=0
printf '%-14s %-18s %-20s %s\n' plant target now compared
while IFS='|' read -r name targets _; do
  now="$(cat "$WORK/logs/$name-now.result" 2>/dev/null || echo -)"
  compared="$(cat "$WORK/logs/$name-compare.result" 2>/dev/null || echo -)"
  printf '%-14s %-18s %-20s %s\n' "$name" "${targets%% *}" "$now" "$compared"
  case "$now $compared" in *"not planted"* | *"does not build"*) status=1 ;; esac
done <<<"$PLANTS"
exit $status
