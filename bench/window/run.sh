#!/usr/bin/env bash
# Runs the window benchmarks against the test build, on the display given or
# on a private Xvfb display.
# Usage: bash bench/window/run.sh [BUILD_DIR] [case ...]
#   (env: RUNS=5, BENCH_COUNTS=10000,1000, BENCH_TMP=/tmp;
#    BENCH=memory runs memory_bench.mjs in place of window_bench.mjs)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
shift || true
export REELWRIGHT_APP="$build/application/shell/reelwright_automation"
[ -x "$REELWRIGHT_APP" ] || { echo "no test build at $REELWRIGHT_APP: build first" >&2; exit 2; }
xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 130 160); do
    if [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      sleep 1
      break
    fi
  done
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
node "$root/bench/window/${BENCH:-window}_bench.mjs" "$@"
