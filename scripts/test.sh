#!/usr/bin/env bash
# Installs the dependencies, then builds and runs the whole test suite twice: once
# plain and once under AddressSanitizer + UndefinedBehaviorSanitizer. Fails on any test
# failure or sanitizer report. Benchmarks are built, never run here. The window's test
# program runs inside ctest under `xvfb-run -a` (tests/window/run_under_xvfb.sh), and says
# "skipped: no display server" where Xvfb is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# All cores, but no more compilers than memory holds (a sanitizer build of a heavy
# file takes about 1.5 GB).
jobs=$(nproc)
mem_jobs=$(awk '/MemAvailable/ {print int($2 / 1500000)}' /proc/meminfo)
[ "$mem_jobs" -ge 1 ] && [ "$mem_jobs" -lt "$jobs" ] && jobs=$mem_jobs
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "${generator[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 --no-tests=error
}

echo "== plain build"
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== sanitizer build (address, undefined)"
# halt_on_error makes any report fail the test that raised it.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DBARNHOLD_SANITIZE=ON -DBARNHOLD_BENCH=OFF

echo "== fuzz targets (a quick pass from the corpus; scripts/fuzz.sh fuzzes for real)"
# A clang build of the targets and the libraries they need, no test suite; any crash,
# sanitizer report, leak, slow input or memory blow-up fails.
bash scripts/fuzz.sh --runs 3000

echo "== soak: 10 plays under the sanitizers, then 50 kills of the game"
# The sanitizer build above already holds the soak program; the kill test uses the plain build.
bash scripts/soak.sh 10
bash scripts/killtest.sh 50
