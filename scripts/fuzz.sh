#!/usr/bin/env bash
# Runs every fuzz target (fuzz/) for a while and reports executions and failures per target.
#   scripts/fuzz.sh [seconds-per-target] [target...]   (default 60 s, every target)
#   scripts/fuzz.sh --runs N [target...]               N inputs a target instead (the test
#                                                      command's quick pass over the corpus)
# Builds build-fuzz/ with clang (BARNHOLD_FUZZ) when needed. Targets run side by side, as
# many at once as there are cores. A crash, a sanitizer report, a leak, an input taking
# over 1 s or memory over 512 MB is a failure: the input lands in fuzz-out/<target>/crashes/
# and the script exits non-zero. New inputs a run finds go to fuzz-out/<target>/corpus/;
# the committed corpus (fuzz/corpus/<target>/) is only read.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=time
amount=60
if [ "${1:-}" = "--runs" ]; then
  mode=runs
  amount=${2:?"--runs needs a number"}
  shift 2
elif [ $# -ge 1 ]; then
  amount=$1
  shift
fi
[[ "$amount" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: expected a whole number, got \"$amount\"" >&2; exit 2; }

# The script's own sanitizer settings, whatever the caller exported: a report ends the run.
# A small quarantine keeps the 512 MB limit about the game's memory rather than the freed
# blocks ASan holds back (256 MB by default), and freed memory comes back warm.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:quarantine_size_mb=16
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build=build-fuzz
out=fuzz-out
jobs=$(nproc)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DBARNHOLD_FUZZ=ON -DBARNHOLD_TESTS=OFF -DBARNHOLD_BENCH=OFF \
    -DBARNHOLD_WINDOW=OFF >/dev/null
fi
build_jobs=$jobs
mem_jobs=$(awk '/MemAvailable/ {print int($2 / 1500000)}' /proc/meminfo)
[ "$mem_jobs" -ge 1 ] && [ "$mem_jobs" -lt "$build_jobs" ] && build_jobs=$mem_jobs
cmake --build "$build" -j "$build_jobs" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$t" ] || { echo "fuzz.sh: no target \"$t\"" >&2; exit 2; }
done

run_target() {
  local t=$1 dir="$out/$1"
  rm -rf "$dir/crashes" "$dir/log"
  mkdir -p "$dir/corpus" "$dir/crashes"
  local limit=(-max_total_time="$amount")
  [ "$mode" = runs ] && limit=(-runs="$amount")
  # Inputs a little past the largest useful file of each kind: larger ones add nothing the
  # corpus's small ones miss and only slow every input down (most of a run is parsing).
  local max_len=8192
  case "$t" in
    settings | upgrades | build_list) max_len=1024 ;;
    input_script) max_len=2048 ;;
    scene | sounds | timeline) max_len=4096 ;;
    animator) max_len=16384 ;;
  esac
  # clang 14's entropic scheduler spends most of each run re-weighting features (five
  # times the target's own time on the content targets); the plain one runs far more inputs.
  local rc=0
  "$build/fuzz/fuzz_$t" "${limit[@]}" -entropic=0 -timeout=1 -rss_limit_mb=512 -detect_leaks=1 -max_len=$max_len \
    -dict=fuzz/json.dict -print_final_stats=1 -artifact_prefix="$dir/crashes/" \
    "$dir/corpus" "fuzz/corpus/$t" >"$dir/log" 2>&1 || rc=$?
  echo "$rc" >"$dir/rc"
}

echo "== fuzzing ${#targets[@]} targets ($([ "$mode" = runs ] && echo "$amount inputs" || echo "$amount s") each, $jobs at a time)"
running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
total=0
printf '%-14s %14s %10s %9s %9s\n' target executions exec/s "peak MB" failures
for t in "${targets[@]}"; do
  dir="$out/$t"
  execs=$(awk '/stat::number_of_executed_units/ {print $NF}' "$dir/log" | tail -1)
  speed=$(awk '/stat::average_exec_per_sec/ {print $NF}' "$dir/log" | tail -1)
  rss=$(awk '/stat::peak_rss_mb/ {print $NF}' "$dir/log" | tail -1)
  crashes=$(find "$dir/crashes" -type f | wc -l)
  failures=$crashes
  [ "$(cat "$dir/rc")" != 0 ] && [ "$failures" -eq 0 ] && failures=1
  printf '%-14s %14s %10s %9s %9s\n' "$t" "${execs:-?}" "${speed:-?}" "${rss:-?}" "$failures"
  total=$((total + ${execs:-0}))
  if [ "$failures" -ne 0 ]; then
    failed=$((failed + 1))
    echo "   $t failed (exit $(cat "$dir/rc")); log $dir/log, inputs in $dir/crashes/" >&2
    grep -m3 -E "ERROR: |SUMMARY: |runtime error" "$dir/log" | sed 's/^/   /' >&2 || true
  fi
done
echo "== $total executions in all; $failed of ${#targets[@]} targets failed ($(date -u +%Y-%m-%d), $jobs cores)"
[ "$failed" -eq 0 ]
