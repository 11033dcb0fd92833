#!/usr/bin/env bash
# scripts/deps.sh against a stand-in dpkg-query and apt-get: a package that
# dpkg has installed but with a trigger still waiting is present, so nothing
# is installed and no lock is waited for; a package dpkg lacks is installed.
#   DepsScriptTest.sh PATH-TO-deps.sh
set -uo pipefail
DEPS="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/bin"

# dpkg-query -W -f=FORMAT PACKAGE...: each package's state comes from
# STUB_STATES ("name=state ..."; installed when not named, "absent" for one
# dpkg does not know). Both status fields are filled in, so the stand-in
# answers whichever of them the script asks for.
cat >"$WORK/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
format="" rc=0
packages=()
for a in "$@"; do
  case "$a" in
    -W) ;;
    -f=*) format="${a#-f=}" ;;
    --showformat=*) format="${a#--showformat=}" ;;
    *) packages+=("$a") ;;
  esac
done
for p in "${packages[@]}"; do
  state=installed
  for entry in ${STUB_STATES:-}; do
    [ "${entry%%=*}" = "$p" ] && state="${entry#*=}"
  done
  if [ "$state" = absent ]; then
    echo "dpkg-query: no packages found matching $p" >&2
    rc=1
    continue
  fi
  out="${format//'${Package}'/$p}"
  out="${out//'${db:Status-Status}'/$state}"
  out="${out//'${Status}'/install ok $state}"
  printf '%b' "$out"
done
exit "$rc"
STUB
# apt-get only notes what it was asked to do; it updates its lists and
# fails to install.
cat >"$WORK/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$APT_LOG"
for a in "$@"; do [ "$a" = install ] && exit 1; done
exit 0
STUB
cp "$WORK/bin/apt-get" "$WORK/bin/sudo"
chmod +x "$WORK/bin/"*
export APT_LOG="$WORK/apt.log" PATH="$WORK/bin:$PATH" LUNESSA_APT_LOCK_WAIT=2

failures=0
check() { # name, expected status, expected apt-get calls (0 or more)
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: $2, expected $3"
    failures=$((failures + 1))
  fi
}

# The states dpkg leaves a package in while a trigger waits: present.
for state in triggers-pending triggers-awaited; do
  : >"$APT_LOG"
  STUB_STATES="cmake=$state libheif-dev=$state" bash "$DEPS" >"$WORK/out" 2>&1
  check "$state: exit status" "$?" 0
  check "$state: apt-get runs" "$(wc -l <"$APT_LOG")" 0
done

# Missing or only unpacked: apt-get is asked to install exactly those.
: >"$APT_LOG"
STUB_STATES="cmake=absent libheif-dev=half-configured g++=triggers-pending" bash "$DEPS" >"$WORK/out" 2>&1
check "missing: exit status" "$?" 1
check "missing: apt-get installs" "$(grep -c -- ' install ' "$APT_LOG")" 1
check "missing: packages asked for" "$(grep -o -w -E 'cmake|libheif-dev|g\+\+' "$APT_LOG" | sort | tr '\n' ' ')" "cmake libheif-dev "

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "deps.sh: all checks passed"
