#!/usr/bin/env bash
# scripts/soak.sh N: builds the soak program (tests/soak/soak.cpp) in the sanitizer build
# folder (build-asan, AddressSanitizer + UndefinedBehaviorSanitizer, the one scripts/test.sh
# makes; only this program is built), plays N levels back to back in one process, cycling
# its table of plays, prints a line per play and a verdict: "Soak: pass" when every play
# ended with its expected outcome, a line replays the same game, entities and pools do not
# grow and resident memory after play N is within 10 % of that after play 10 (the program's
# own verdict), and the sanitizers reported nothing, leaks included. The exit status is 0
# only for a pass. Default N: 10.
set -euo pipefail
cd "$(dirname "$0")/.."
plays=${1:-10}
[[ "$plays" =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/soak.sh [plays]" >&2; exit 2; }

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
jobs=$(nproc)
mem_jobs=$(awk '/MemAvailable/ {print int($2 / 1500000)}' /proc/meminfo)
[ "$mem_jobs" -ge 1 ] && [ "$mem_jobs" -lt "$jobs" ] && jobs=$mem_jobs
cmake -S . -B build-asan "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DBARNHOLD_SANITIZE=ON -DBARNHOLD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs" --target barnhold_soak >/dev/null

# halt_on_error: the first report ends the run. The quarantine of freed blocks is kept
# small, so the resident memory measures the game rather than the sanitizer's hold on
# freed memory (256 MB by default, filling over many plays).
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:strict_string_checks=1:quarantine_size_mb=16
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
build-asan/tests/soak/barnhold_soak --plays "$plays" 2> >(tee "$log" >&2) || status=$?
wait
faults=()
[ "$status" -eq 0 ] || faults+=("the soak program ended with status $status")
if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer" "$log"; then
  faults+=("the sanitizers reported a fault (above)")
fi
if [ ${#faults[@]} -eq 0 ]; then
  echo "Soak: pass ($plays plays)"
else
  echo "Soak: fail"
  printf '  %s\n' "${faults[@]}"
  exit 1
fi
