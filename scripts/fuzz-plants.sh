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

# name | targets (the first one a harness has) | file | line after which the trap goes | the trap
PLANTS=$(cat <<'LIST'
blob3|archive_reader|platform/formats/ArchiveHeader.cpp|                f.number = readLE(data + at, width);|if (f.kind() == ArchiveField::Kind::blob && f.number == 3) __builtin_trap();
stored5|archive_reader|platform/formats/Lz4BlockStreamReader.cpp|            m_block.append(data + at, qsizetype(n));|if (n == 5) __builtin_trap();
emptypresets|archive_import|model/WallpaperArchive.cpp|            presetsJson = reader.readBlob("DAT");|if (presetsJson->isEmpty()) __builtin_trap();
timeindex7|dynamic_metadata|engine/DynamicMetadata.cpp|            const auto t = readReal(d, "t");|if (const auto k = readInteger(d, "i"); k && *k == 7) __builtin_trap();
altitude|dynamic_metadata|engine/DynamicMetadata.cpp|            const auto a = readReal(d, "a");|if (a && *a > 100) __builtin_trap();
real1000|settings_plist|platform/system/UserDefaults.cpp|        plist_get_real_val(node, &d);|if (d > 1000) __builtin_trap();
dataarray|settings_plist|platform/system/UserDefaults.cpp|        const uint32_t count = plist_array_get_size(node);|for (uint32_t k = 0; k < count; ++k) if (plist_get_node_type(plist_array_get_item(node, k)) == PLIST_DATA) __builtin_trap();
variants3|presets_json|model/SavedPreset.cpp|        p.timeVariants = json::decodeArray<QList<TimeVariant>>(*variants, "timeVariants", &TimeVariant::fromJson);|if (p.timeVariants.size() == 3) __builtin_trap();
rotation45|presets_json|model/SavedPreset.cpp|        p.rotationMinutes = static_cast<int>(std::clamp<qint64>(*minutes, 0, 1440));|if (p.rotationMinutes == 45) __builtin_trap();
version4|update_feed|platform/network/Updater.cpp|    const auto parsedVersion = parseVersion(version.toString());|if (parsedVersion && parsedVersion->segmentCount() == 4) __builtin_trap();
name4th|edid display_records|platform/screens/Edid.cpp|        QByteArray text(reinterpret_cast<const char*>(d + 5), 13);|if (offset == 108) __builtin_trap();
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
  ANCHOR="$anchor" TRAP="$trap" /usr/bin/python3 - "$WORK/src/$file" <<'PY'
import os, sys
path = sys.argv[1]
text = open(path).read()
anchor = os.environ["ANCHOR"] + "\n"
if text.count(anchor) != 1:
    sys.exit("the anchor of the plant is not in %s once" % path)
open(path, "w").write(text.replace(anchor, anchor + os.environ["TRAP"] + "\n"))
PY
  for side in now compare; do
    if [ "$side" = now ]; then folder="$ROOT/tests/fuzz" prefix=""; else folder="$COMPARE" prefix="compare_"; fi
    [ -n "$folder" ] || continue
    target="$(target_in "$folder" "$targets")"
    [ -n "$target" ] || continue
    cmake --build "$WORK/build" -j "${LUNESSA_JOBS:-$(nproc)}" --target "${prefix}fuzz_$target" \
      >>"$WORK/logs/$name.build" 2>&1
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
printf '%s\n' "${RUNS[@]}" | xargs -P "$JOBS" -L 1 bash -c 'run_plant "$@"' _

printf '%-14s %-18s %-20s %s\n' plant target now compared
while IFS='|' read -r name targets _; do
  now="$(cat "$WORK/logs/$name-now.result" 2>/dev/null || echo -)"
  compared="$(cat "$WORK/logs/$name-compare.result" 2>/dev/null || echo -)"
  printf '%-14s %-18s %-20s %s\n' "$name" "${targets%% *}" "$now" "$compared"
done <<<"$PLANTS"
