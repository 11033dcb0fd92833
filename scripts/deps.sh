#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Lunessa needs.
# Quiet and quick when everything is already present.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config git
  # fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizers
  clang-14 libclang-rt-14-dev
  # scripts/lint.sh
  clang-tidy
  # Qt 6 and friends
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
  qt6-l10n-tools qt6-tools-dev-tools qt6-tools-dev libqt6opengl6-dev
  qcoro-qt6-dev
  # Qt on Wayland (otherwise it falls back to Xwayland)
  qt6-wayland
  # libraries
  nlohmann-json3-dev libplist-dev libplist-utils libheif-dev liblz4-dev zlib1g-dev libjpeg62-turbo-dev
  libwebp-dev libtiff-dev
  libx11-dev libxrandr-dev libicu-dev libgl-dev
  # fonts
  fonts-inter
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-xserver-utils x11-apps xauth dbus dbus-x11 libglib2.0-bin gsettings-desktop-schemas nodejs
  python3 python3-lz4 libimage-exiftool-perl libheif-examples libvips-tools libvips-dev
  python3-dbus python3-gi
  # a test certificate authority for the https update-feed tests
  openssl
  desktop-file-utils
)

# A package counts as present when dpkg has it installed and configured, also
# while a trigger of it still waits (triggers-pending, triggers-awaited): an
# apt run that another program interrupted or still holds leaves packages so,
# and they work. One query for all; a package dpkg does not know is left out.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! grep -q -x -E "${p//+/\\+} (installed|triggers-pending|triggers-awaited)" <<<"$installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Another package manager (unattended upgrades, a software centre) often holds
# apt's locks for a few minutes on a desktop; wait for it instead of failing.
LOCK_WAIT="${LUNESSA_APT_LOCK_WAIT:-300}"
APT=(apt-get -o "DPkg::Lock::Timeout=$LOCK_WAIT")
if [ "$LOCK_WAIT" -ge 120 ]; then WAIT_TEXT="$((LOCK_WAIT / 60)) minutes"; else WAIT_TEXT="$LOCK_WAIT s"; fi

# The process that holds a POSIX lock on the file, from /proc/locks (readable
# without root); nothing when the lock is free.
lock_holder() {
  [ -e "$1" ] || return 0
  local dev ino
  dev=$(stat -c '%Hd %Ld' "$1" | awk '{printf "%02x:%02x", $1, $2}')
  ino=$(stat -c '%i' "$1")
  awk -v id="$dev:$ino" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks 2>/dev/null || true
}

describe_holder() {
  local name
  name=$(cat "/proc/$1/comm" 2>/dev/null || true)
  echo "process $1${name:+ ($name)}"
}

# apt-get waits for the dpkg lock by itself (DPkg::Lock::Timeout) but silently;
# the package lists' lock it does not wait for at all.
wait_for_lock() {
  local holder waited=0
  holder=$(lock_holder "$1")
  [ -n "$holder" ] || return 0
  echo "deps.sh: $(describe_holder "$holder") holds $1; waiting up to $WAIT_TEXT for it to finish..." >&2
  [ "$2" = announce ] && return 0
  while [ -n "$holder" ]; do
    if [ "$waited" -ge "$LOCK_WAIT" ]; then
      echo "deps.sh: $1 is still held by $(describe_holder "$holder") after $waited s; try again once it is done." >&2
      exit 1
    fi
    sleep 2
    waited=$((waited + 2))
    holder=$(lock_holder "$1")
  done
}

lock_failure() {
  local lock holder
  for lock in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock; do
    holder=$(lock_holder "$lock")
    if [ -n "$holder" ]; then
      echo "deps.sh: $lock is still held by $(describe_holder "$holder") after $LOCK_WAIT s; try again once it is done." >&2
      exit 1
    fi
  done
}

echo "deps.sh: installing ${#missing[@]} package(s): ${missing[*]}"
wait_for_lock /var/lib/apt/lists/lock wait
if ! $SUDO "${APT[@]}" update -qq; then
  lock_failure
  echo "deps.sh: apt-get update failed (see above)." >&2
  exit 1
fi
wait_for_lock /var/lib/dpkg/lock-frontend announce
if ! $SUDO "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
  lock_failure
  echo "deps.sh: apt-get could not install the packages (see above); a package that cannot be located is missing from this machine's apt sources." >&2
  exit 1
fi
echo "deps.sh: done"
