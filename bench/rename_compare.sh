#!/bin/sh
# Builds and runs the rename benchmark against perl rename in one run.
# Usage: bench/rename_compare.sh [build folder] [files] [rounds]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
command -v rename >/dev/null || { echo "perl rename missing: apt-get install rename" >&2; exit 1; }
cmake --build "$build" --target rename_bench
"$build/bench/rename_bench" "${2:-10000}" "${3:-3}"
