#!/usr/bin/env bash
# Checks Lunessa on real desktops: bash scripts/desktop-check.sh DESKTOP...
# (gnome, sway, ... : every scripts/desktop/<desktop>-session.sh).
#
# For each desktop it creates a throwaway user, starts that desktop headless
# as the user (scripts/desktop/<desktop>-session.sh), runs every
# scripts/desktop/check-<desktop>-*.sh inside the session, and stops it again.
# Each check prints one PASS or FAIL line per thing it checked. Exits non-zero
# when a session does not start or any check fails. Needs root; installs what
# it needs. Not part of the CI run: it starts whole desktops.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ $# -eq 0 ]; then
  echo "usage: $0 DESKTOP...   (one of: $(cd "$ROOT/scripts/desktop" && ls ./*-session.sh | sed 's|./||; s|-session.sh||' | tr '\n' ' '))" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "desktop-check.sh: run it as root (it creates a throwaway user for the desktop)" >&2
  exit 2
fi

export LUNESSA_ROOT="$ROOT"
export LUNESSA_BUILD="${LUNESSA_BUILD_DIR:-$ROOT/build}"
echo "desktop-check: building Lunessa with its tests in $LUNESSA_BUILD"
if ! bash "$ROOT/scripts/build.sh" -DLUNESSA_BUILD_TESTS=ON >"${TMPDIR:-/tmp}/lunessa-desktop-build.log" 2>&1; then
  tail -n 30 "${TMPDIR:-/tmp}/lunessa-desktop-build.log" >&2
  echo "desktop-check: the build failed" >&2
  exit 1
fi

failed=0
for desktop in "$@"; do
  starter="$ROOT/scripts/desktop/$desktop-session.sh"
  if [ ! -f "$starter" ]; then
    echo "FAIL $desktop: no session starter scripts/desktop/$desktop-session.sh"
    failed=1
    continue
  fi
  started=$SECONDS
  (
    source "$ROOT/scripts/desktop/common.sh"
    desktop_setup "$desktop"
    trap desktop_teardown EXIT
    # The build folder must be readable by the throwaway user.
    if ! source "$starter"; then
      echo "FAIL $desktop: the session did not start"
      for log in "$DESKTOP_BASE"/*.log; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -n 15 "$log" >&2; }
      done
      exit 1
    fi
    echo "desktop-check: $desktop session is up"
    checks=0
    for check in "$ROOT"/scripts/desktop/check-"$desktop"-*.sh; do
      [ -f "$check" ] || continue
      # check-gnome-*.sh also matches the checks of gnome-fractional.
      for other in "$ROOT"/scripts/desktop/"$desktop"-*-session.sh; do
        [ -f "$other" ] || continue
        other="$(basename "$other" -session.sh)"
        case "$(basename "$check")" in check-"$other"-*) continue 2 ;; esac
      done
      checks=$((checks + 1))
      if ! bash "$check"; then
        grep -q "^FAIL" "$DESKTOP_RESULTS" || echo "FAIL $desktop: $(basename "$check") exited with an error" | tee -a "$DESKTOP_RESULTS"
      fi
    done
    [ "$checks" -gt 0 ] || echo "FAIL $desktop: no scripts/desktop/check-$desktop-*.sh" | tee -a "$DESKTOP_RESULTS"
    ! grep -q "^FAIL" "$DESKTOP_RESULTS"
  ) || failed=1
  echo "desktop-check: $desktop took $((SECONDS - started)) s"
done

if [ "$failed" -ne 0 ]; then
  echo "desktop-check: FAILED"
  exit 1
fi
echo "desktop-check: all checks passed"
