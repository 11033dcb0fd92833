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

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "deps.sh: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "deps.sh: done"
