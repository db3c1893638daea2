#!/bin/sh
# Builds and runs the in-process rename benchmark against the same renames in perl.
# Usage: bench/rename_compare.sh [build folder] [files] [rounds]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
command -v perl >/dev/null || { echo "perl missing" >&2; exit 1; }
cmake --build "$build" --target rename_bench
"$build/bench/rename_bench" "${2:-10000}" "${3:-3}"
