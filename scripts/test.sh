#!/usr/bin/env bash
# Sets up, builds and runs every test (the fuzz targets for a few seconds each,
# scripts/fuzz.sh); ends with ctest's summary line.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
# Only core/platform reaches the OS: fails naming each line that goes past it.
bash "$root/scripts/check_portability.sh"
bash "$root/scripts/build.sh"
bash "$root/scripts/fuzz.sh"

# The window's end-to-end tests need a display; start a private one when none is given.
xvfb_pid=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      break
    fi
  done
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT

cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
