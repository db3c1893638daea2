#!/usr/bin/env bash
# The window's rename, copy and undo of FILES files on a real disk, side by
# side with an older tree: durable_rename_bench built from this tree and,
# unchanged, from OLD (by default 536abed, before journals, copies and
# volumes were flushed to disk), run in turn, RUNS times each, with the
# load average before each run.
#
#   bench/durable_rename_compare.sh [BUILD_DIR] [OLD] [runs] [files] [kib] [PARENT]
#
# PARENT (default /var/tmp) must be on a real disk: a memory file system
# makes every flush free. The older tree is checked out as a detached
# worktree in OLD_TREE (default under $TMPDIR) unless that folder already
# holds one, and built without the window.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
old="${2:-536abed}"
runs="${3:-3}"
files="${4:-10000}"
kib="${5:-16}"
parent="${6:-/var/tmp}"
old_tree="${OLD_TREE:-${TMPDIR:-/tmp}/reelwright-durable-$old}"

[ -d "$old_tree" ] || git -C "$root" worktree add --detach "$old_tree" "$old" >/dev/null
cp "$root/bench/durable_rename_bench.cpp" "$old_tree/bench/"
cmake -S "$old_tree" -B "$old_tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DREELWRIGHT_SHELL=OFF >/dev/null
cmake --build "$old_tree/build" --target durable_rename_bench -j4 >/dev/null
cmake --build "$build" --target durable_rename_bench -j4 >/dev/null

for run in $(seq "$runs"); do
  echo "### this tree ($(git -C "$root" rev-parse --short HEAD)), run $run, load $(cut -d' ' -f1 /proc/loadavg)"
  "$build/bench/durable_rename_bench" "$parent" "$files" "$kib" 3
  echo "### $old, run $run, load $(cut -d' ' -f1 /proc/loadavg)"
  "$old_tree/build/bench/durable_rename_bench" "$parent" "$files" "$kib" 3
done
