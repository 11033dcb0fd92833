#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over every source file of src/ with
# the flags of the build's compile_commands.json; fails on any finding.
# Configures build/ (or $LUNESSA_BUILD_DIR) first when it has no such file.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LUNESSA_BUILD_DIR:-$ROOT/build}"
JOBS="${LUNESSA_JOBS:-$(nproc)}"
command -v clang-tidy >/dev/null || { echo "lint.sh needs clang-tidy (apt-get install clang-tidy)" >&2; exit 2; }
if [[ ! -f "$BUILD/compile_commands.json" ]]; then
  bash "$ROOT/scripts/build.sh"
fi
# The moc output the sources include must exist; building makes it.
cmake --build "$BUILD" -j "$JOBS" --target lunessa_core_autogen lunessa_ui_autogen >/dev/null
# clang does not know GCC's -fcoroutines (C++20 has coroutines anyway).
LINT="$BUILD/lint"
mkdir -p "$LINT"
/usr/bin/python3 - "$BUILD/compile_commands.json" "$LINT/compile_commands.json" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
for entry in entries:
    entry["command"] = entry["command"].replace(" -fcoroutines", "")
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PY
mapfile -t FILES < <(cd "$ROOT" && git ls-files 'src/*.cpp' | sed "s|^|$ROOT/|")
LOG="$LINT/findings.txt"
: >"$LOG"
printf '%s\n' "${FILES[@]}" |
  xargs -P "$JOBS" -n 4 clang-tidy -p "$LINT" --quiet 2>/dev/null >>"$LOG" || true
# A finding is a "file:line:col: warning|error:" line.
if grep -qE '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$LOG"; then
  grep -E -A3 '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$LOG"
  echo "clang-tidy: $(grep -cE '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$LOG") findings" >&2
  exit 1
fi
echo "clang-tidy: no findings in ${#FILES[@]} files"
