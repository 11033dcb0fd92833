#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over every source file of src/,
# tests/ and bench/ with the flags of the build's compile_commands.json; fails
# on any finding and ends with a one-line summary. The fuzz targets (built with
# clang by scripts/fuzz.sh) and bench/ files the build does not compile (without
# -DLUNESSA_BUILD_BENCH=ON) are left out and named in the summary. A run that
# would lint no file, or that misses a source of src/ or tests/ from the build's
# compile commands (a build folder configured from another checkout, or stale),
# fails before clang-tidy starts: a lint that linted nothing has not passed.
# Configures build/ (or $LUNESSA_BUILD_DIR) first when it has no such file.
# Usage: scripts/lint.sh [file or folder...]   (default: the whole tree)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LUNESSA_BUILD_DIR:-$ROOT/build}"
JOBS="${LUNESSA_JOBS:-$(nproc)}"
command -v clang-tidy >/dev/null || { echo "lint.sh needs clang-tidy (apt-get install clang-tidy)" >&2; exit 2; }
if [[ ! -f "$BUILD/compile_commands.json" ]]; then
  bash "$ROOT/scripts/build.sh"
fi
LINT="$BUILD/lint"
rm -rf "$LINT/out"
mkdir -p "$LINT/out"
# Arguments (files or folders) narrow the run, e.g. to the files a change touches.
if (($#)); then
  mapfile -t FILES < <(cd "$ROOT" && git ls-files -- "$@" | grep -E '^(src|tests|bench)/.*\.cpp$' | grep -v '^tests/fuzz/')
else
  mapfile -t FILES < <(cd "$ROOT" && git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' | grep -v '^tests/fuzz/')
fi
# The lint's own compile commands: clang does not know GCC's -fcoroutines (C++20
# has coroutines anyway).
/usr/bin/python3 - "$BUILD" "$LINT/compile_commands.json" "$ROOT" "$LINT/files" "$LINT/skipped" "${FILES[@]}" <<'PY'
import json, os, re, sys
build, target, root, files_out, skipped_out, *files = sys.argv[1:]
entries = json.load(open(os.path.join(build, "compile_commands.json")))
for entry in entries:
    entry["command"] = entry["command"].replace(" -fcoroutines", "")
json.dump(entries, open(target, "w"), indent=1)
known = {os.path.realpath(os.path.join(e["directory"], e["file"])) for e in entries}
missing = []
with open(files_out, "w") as linted, open(skipped_out, "w") as skipped:
    for f in files:
        if os.path.realpath(os.path.join(root, f)) in known:
            linted.write(f + "\n")
        elif f.startswith("bench/"):
            skipped.write(f + "\n")
        else:
            missing.append(f)
if missing:
    print(f"lint.sh: {len(missing)} of the sources of src/ and tests/ are not in the compile commands of {build}:",
          file=sys.stderr)
    for f in missing[:10]:
        print(f"  {f}", file=sys.stderr)
    if len(missing) > 10:
        print(f"  ... and {len(missing) - 10} more", file=sys.stderr)
    cache = os.path.join(build, "CMakeCache.txt")
    home = None
    if os.path.exists(cache):
        match = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", open(cache).read(), re.M)
        home = match and match.group(1)
    if home and os.path.realpath(home) != os.path.realpath(root):
        print(f"  that build folder was configured from {home}, not {root}; "
              f"set LUNESSA_BUILD_DIR to a build of this checkout", file=sys.stderr)
    else:
        print("  reconfigure the build (scripts/build.sh) so that it compiles them", file=sys.stderr)
    sys.exit(1)
PY
mapfile -t LINTED <"$LINT/files"
mapfile -t SKIPPED <"$LINT/skipped"
if ((${#LINTED[@]} == 0)); then
  echo "lint.sh: no file to lint${SKIPPED[0]:+ (${#SKIPPED[@]} not in the build)}: nothing was checked" >&2
  exit 1
fi
# The moc output the sources include must exist; the autogen targets make it.
mapfile -t AUTOGEN < <(ninja -C "$BUILD" -t targets all | sed -nE 's/^([A-Za-z0-9_.-]+_autogen): phony$/\1/p')
cmake --build "$BUILD" -j "$JOBS" --target "${AUTOGEN[@]}" >/dev/null
# One output file per source; a finding in a header shows once however many
# sources include it.
export ROOT LINT
printf '%s\n' "${LINTED[@]}" |
  xargs -P "$JOBS" -I{} sh -c 'out="$LINT/out/$(printf %s "$1" | tr / _)"
    clang-tidy -p "$LINT" --quiet --header-filter="^$ROOT/(src|tests|bench)/.*\\.h$" "$ROOT/$1" >"$out" 2>"$out.err" ||
      { [ -s "$out" ] || { echo "clang-tidy failed on $1:"; cat "$out.err"; } >"$out.failed"; }' sh {}
FINDING='^[^ ]+:[0-9]+:[0-9]+: (warning|error):'
cat "$LINT"/out/*.failed 2>/dev/null || true
# Each unique finding with the source lines clang-tidy shows under it.
/usr/bin/python3 - "$LINT/out" "$ROOT" >"$LINT/findings.txt" <<'PY'
import os, re, sys
out, root = sys.argv[1], sys.argv[2] + "/"
finding = re.compile(r"^[^ ]+:[0-9]+:[0-9]+: (warning|error):")
seen = set()
for name in sorted(os.listdir(out)):
    if name.endswith((".err", ".failed")):
        continue
    block = None
    for line in open(os.path.join(out, name), errors="replace"):
        line = line.rstrip("\n").replace(root, "")
        if finding.match(line):
            block = None if line in seen else [line]
            if block:
                seen.add(line)
                print(line)
        elif block is not None and len(block) < 4:
            block.append(line)
            print(line)
PY
SUMMARY="${#LINTED[@]} files in ${SECONDS}s"
if ((${#SKIPPED[@]})); then
  SUMMARY+="; not in the build, so not linted: ${#SKIPPED[@]} ($(printf '%s\n' "${SKIPPED[@]}" | cut -d/ -f1 | sort | uniq -c | awk '{printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2}'))"
fi
FAILED=$(find "$LINT/out" -name '*.failed' | wc -l)
if grep -qE "$FINDING" "$LINT/findings.txt" || ((FAILED)); then
  cat "$LINT/findings.txt"
  BY_CHECK=$(grep -E "$FINDING" "$LINT/findings.txt" | sed -nE 's/.*\[([^]]+)\]$/\1/p' | sort | uniq -c | sort -rn |
    awk '{printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2}')
  echo "clang-tidy: $(grep -cE "$FINDING" "$LINT/findings.txt") findings${BY_CHECK:+ ($BY_CHECK)}, $FAILED files not analysed, $SUMMARY" >&2
  exit 1
fi
echo "clang-tidy: no findings, $SUMMARY"
