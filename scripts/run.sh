#!/usr/bin/env bash
# Sets up, builds and runs Reelwright; arguments go to the program
# (for example: -rename --format "{n} - {s00e00} - {t}" --action test ~/Videos).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/reelwright" "$@"
