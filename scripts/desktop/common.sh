# Shared helpers of the real-desktop checks (scripts/desktop-check.sh).
# Sourced by desktop-check.sh, by every session starter
# (scripts/desktop/<desktop>-session.sh) and by every check
# (scripts/desktop/check-<desktop>-*.sh). Bash only; needs root (it creates a
# throwaway user, because the desktops refuse to run as root).
#
# What desktop-check.sh does for each desktop, in a subshell of its own:
#   desktop_setup                      throwaway user, HOME, 0700 XDG_RUNTIME_DIR
#   source <desktop>-session.sh        the starter installs its packages
#                                      (desktop_install), starts its buses
#                                      (desktop_session_bus, desktop_system_bus)
#                                      and the desktop, waits until it answers,
#                                      and exports what clients need with
#                                      desktop_export NAME=VALUE
#   bash check-<desktop>-*.sh          each check runs with the variables below
#                                      exported, sources this file and reports
#                                      through desktop_pass / desktop_fail
#   desktop_teardown                   stops what was started, removes the user
#
# Variables (exported to the checks):
#   LUNESSA_ROOT      the source tree
#   LUNESSA_BUILD     the build folder (built with the tests)
#   DESKTOP_NAME      gnome, sway, xfce, ...
#   DESKTOP_USER      the throwaway user's name
#   DESKTOP_HOME      its home folder (also the place for check files)
#   DESKTOP_RUNTIME   its XDG_RUNTIME_DIR (mode 0700)
#   DESKTOP_ENV_FILE  a file of NAME=VALUE lines: the session's environment
#                     (DBUS_SESSION_BUS_ADDRESS, WAYLAND_DISPLAY, DISPLAY, ...)
#   DESKTOP_RESULTS   a file the checks append PASS/FAIL lines to

DESKTOP_LIB_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${LUNESSA_ROOT:=$(cd "$DESKTOP_LIB_DIR/../.." && pwd)}"
: "${LUNESSA_BUILD:=${LUNESSA_BUILD_DIR:-$LUNESSA_ROOT/build}}"
export LUNESSA_ROOT LUNESSA_BUILD

# The pids of the background processes started through desktop_spawn, stopped
# in reverse order by desktop_teardown.
DESKTOP_PIDS=()

desktop_log() { echo "[$DESKTOP_NAME] $*" >&2; }

# desktop_install PACKAGE...: installs the Debian packages that are missing.
desktop_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  desktop_log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=300 update -qq
  apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# desktop_setup NAME: creates the throwaway user with its HOME and 0700
# XDG_RUNTIME_DIR, and the session environment file.
desktop_setup() {
  DESKTOP_NAME="$1"
  local base
  base="$(mktemp -d "/tmp/lunessa-desktop-$DESKTOP_NAME-XXXXXX")"
  chmod 0755 "$base"
  DESKTOP_USER="lnd$(head -c4 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  DESKTOP_HOME="$base/home"
  DESKTOP_RUNTIME="$base/runtime"
  useradd --home-dir "$DESKTOP_HOME" --create-home --shell /bin/bash --user-group "$DESKTOP_USER"
  mkdir -p "$DESKTOP_RUNTIME"
  chown "$DESKTOP_USER:$DESKTOP_USER" "$DESKTOP_RUNTIME"
  chmod 0700 "$DESKTOP_RUNTIME"
  DESKTOP_BASE="$base"
  # Xwayland puts its sockets there; an unprivileged user's Xwayland would
  # otherwise create it as its own, closed to every later user.
  mkdir -p /tmp/.X11-unix /tmp/.ICE-unix
  chown root:root /tmp/.X11-unix /tmp/.ICE-unix
  chmod 1777 /tmp/.X11-unix /tmp/.ICE-unix
  DESKTOP_ENV_FILE="$base/session.env"
  DESKTOP_RESULTS="$base/results"
  : >"$DESKTOP_ENV_FILE"
  : >"$DESKTOP_RESULTS"
  export DESKTOP_NAME DESKTOP_USER DESKTOP_HOME DESKTOP_RUNTIME DESKTOP_ENV_FILE DESKTOP_RESULTS DESKTOP_BASE
}

# desktop_export NAME=VALUE...: adds variables to the session's environment.
desktop_export() {
  local kv
  for kv in "$@"; do
    sed -i "/^${kv%%=*}=/d" "$DESKTOP_ENV_FILE"
    printf '%s\n' "$kv" >>"$DESKTOP_ENV_FILE"
  done
}

# desktop_env NAME: prints a variable of the session's environment.
desktop_env() { sed -n "s/^$1=//p" "$DESKTOP_ENV_FILE" | tail -n1; }

# as_user COMMAND...: runs a command as the throwaway user in the session's
# environment (plus whatever NAME=VALUE words come first in COMMAND, as env takes them).
as_user() {
  local envs=() line
  while IFS= read -r line; do [ -n "$line" ] && envs+=("$line"); done <"$DESKTOP_ENV_FILE"
  setpriv --reuid="$DESKTOP_USER" --regid="$DESKTOP_USER" --init-groups \
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$DESKTOP_HOME" USER="$DESKTOP_USER" LOGNAME="$DESKTOP_USER" \
    XDG_RUNTIME_DIR="$DESKTOP_RUNTIME" LANG=C.UTF-8 "${envs[@]}" "$@"
}

# desktop_spawn LOGNAME COMMAND...: starts a command as the user in the
# background (output to $DESKTOP_BASE/LOGNAME.log); sets DESKTOP_LAST_PID.
desktop_spawn() {
  local log="$DESKTOP_BASE/$1.log"
  shift
  # A process group of its own, so teardown stops its children with it.
  export -f as_user
  setsid bash -c 'as_user "$@"' as_user "$@" >"$log" 2>&1 </dev/null &
  DESKTOP_LAST_PID=$!
  DESKTOP_PIDS+=("$DESKTOP_LAST_PID")
}

# desktop_wait SECONDS COMMAND...: retries COMMAND every 0.2 s until it succeeds.
desktop_wait() {
  local tries=$(($1 * 5))
  shift
  while [ "$tries" -gt 0 ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
    tries=$((tries - 1))
  done
  return 1
}

# desktop_session_bus: a private session bus for the user.
desktop_session_bus() {
  local address="unix:path=$DESKTOP_RUNTIME/bus"
  desktop_spawn session-bus dbus-daemon --session --nofork --nopidfile --address="$address"
  desktop_wait 10 test -S "$DESKTOP_RUNTIME/bus" || { desktop_log "the session bus did not start"; return 1; }
  desktop_export "DBUS_SESSION_BUS_ADDRESS=$address"
}

# desktop_system_bus: a private stand-in for the system bus (gnome-shell 43
# exits at start without one; nothing answers on it, which it accepts).
desktop_system_bus() {
  local address="unix:path=$DESKTOP_RUNTIME/system-bus"
  desktop_spawn system-bus dbus-daemon --session --nofork --nopidfile --address="$address"
  desktop_wait 10 test -S "$DESKTOP_RUNTIME/system-bus" || { desktop_log "the stand-in system bus did not start"; return 1; }
  desktop_export "DBUS_SYSTEM_BUS_ADDRESS=$address"
}

# desktop_teardown: stops every process started here (newest first, then
# whatever else still runs as the user) and removes the user.
desktop_teardown() {
  local i pid
  for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
    pid="${DESKTOP_PIDS[$i]}"
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  sleep 0.5
  if [ -n "${DESKTOP_USER:-}" ] && id "$DESKTOP_USER" >/dev/null 2>&1; then
    # What the session started in groups of its own (Xwayland, swaybg, ...):
    # every process of the throwaway user, by id.
    for pid in $(ps -u "$DESKTOP_USER" -o pid= 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
    sleep 0.2
    userdel "$DESKTOP_USER" 2>/dev/null || true
  fi
  [ -n "${DESKTOP_BASE:-}" ] && [ -z "${DESKTOP_KEEP:-}" ] && rm -rf "$DESKTOP_BASE"
  return 0
}

# desktop_pass NAME / desktop_fail NAME REASON: one line per check.
desktop_pass() { echo "PASS $DESKTOP_NAME: $1" | tee -a "$DESKTOP_RESULTS"; }
desktop_fail() { echo "FAIL $DESKTOP_NAME: $1${2:+ ($2)}" | tee -a "$DESKTOP_RESULTS"; }

# desktop_check NAME COMMAND...: runs COMMAND and reports it as one check.
desktop_check() {
  local name="$1" out
  shift
  if out="$("$@" 2>&1)"; then
    desktop_pass "$name"
  else
    desktop_fail "$name" "$(printf '%s' "$out" | tail -n3 | tr '\n' ' ')"
  fi
}

# desktop_tool NAME: the path of a program built with the tests (tests/desktop).
desktop_tool() { echo "$LUNESSA_BUILD/tests/desktop/$1"; }

# desktop_display_check WHAT LAYOUT [OPTION...] -- TOOL-ARGUMENT...: runs
# `lunessa-desktop-check TOOL-ARGUMENT...` (match ... or arrows ...) as the user,
# with desktop-layout.py LAYOUT (gnome, kde, sway) reading the desktop's own
# view of its layout after each step, and judges the answer with
# display-checks.py WHAT (OPTIONs go there): one line per check.
desktop_display_check() {
  local what="$1" layout="$2" options=() answer started
  shift 2
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  answer="$DESKTOP_BASE/$what-$RANDOM.json"
  started=$SECONDS
  as_user LUNESSA_CHECK_LAYOUT="/usr/bin/python3 $DESKTOP_LIB_DIR/desktop-layout.py $layout" QT_QPA_PLATFORM=wayland \
    "$(desktop_tool lunessa-desktop-check)" "$@" >"$answer" 2>>"$DESKTOP_BASE/check-$what.log"
  desktop_log "$what took $((SECONDS - started)) s"
  /usr/bin/python3 "$DESKTOP_LIB_DIR/display-checks.py" "$what" "$DESKTOP_NAME" "${options[@]}" <"$answer" |
    tee -a "$DESKTOP_RESULTS"
  return "${PIPESTATUS[0]}"
}
