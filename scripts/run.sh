#!/usr/bin/env bash
# Sets up, builds and runs Reelwright; arguments go to the program
# (for example: -rename --format "{n} - {s00e00} - {t}" --action test ~/Videos).
# Only the program is built (with its window module and page); scripts/test.sh
# builds the tests and benchmarks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
BUILD_TARGETS=reelwright bash "$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/reelwright" "$@"
