#!/usr/bin/env bash
# Installs every build and test dependency from Debian 12 packages. Safe to run again:
# apt-get skips what is already there, and the package list is only refreshed when a
# package is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libbullet-dev librecast-dev
  nlohmann-json3-dev libglm-dev libspdlog-dev libfmt-dev libcli11-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the window front end and its test under a virtual display (Mesa's software OpenGL)
  libsdl2-dev libepoxy-dev libimgui-dev libstb-dev libgl-dev fonts-dejavu-core
  xvfb xauth libgl1-mesa-dri
  # the fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
