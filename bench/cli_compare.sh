#!/bin/sh
# Builds and runs the command-line benchmark against perl rename in one run.
# Usage: bench/cli_compare.sh [build folder] [files] [rounds]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
command -v rename >/dev/null || { echo "perl rename missing: apt-get install rename" >&2; exit 1; }
cmake --build "$build" --target reelwright cli_bench
"$build/bench/cli_bench" "$build/reelwright" "${2:-10000}" "${3:-3}"
