#!/usr/bin/env bash
# Runs the window test program on a virtual display. Without Xvfb it cannot run at all:
# it says so and exits 77, which ctest reports as skipped, never as passed.
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "skipped: no display server (install xvfb to run the window tests)"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
