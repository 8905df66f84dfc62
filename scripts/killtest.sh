#!/usr/bin/env bash
# scripts/killtest.sh N: builds the game and the kill test (tests/soak/killtest.cpp) in the
# plain build folder, then kills `barnhold` N times (default 50) with SIGKILL on one data
# folder, most kills aimed into its saves, and checks after each that every saved file
# parses and holds the last save that completed (or the one in flight, whole), and that the
# next start is normal. Prints the figures and "Kill test: pass"; exit status 0 only then.
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-50}
[[ "$kills" =~ ^[0-9]+$ ]] || { echo "usage: scripts/killtest.sh [kills]" >&2; exit 2; }

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
[ -f build/CMakeCache.txt ] || cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target barnhold barnhold_killtest >/dev/null
build/tests/soak/barnhold_killtest --game build/app/barnhold --kills "$kills"
