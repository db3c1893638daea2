#!/usr/bin/env bash
# The rename history side by side with an older tree: history_bench built
# from this tree and, unchanged, from OLD (by default 142fc4b, the last
# commit before the batch's journal stayed until its batch is recorded; the
# older tree must have rename_and_record), the two run in turn, each for
# one, two and three batches of FILES files; with "save" in place of FILES,
# the save of a batch by the history's size (history_bench save).
#
#   bench/history_compare.sh [BUILD_DIR] [OLD] [runs] [files|save]
#
# The older tree is checked out as a detached worktree in OLD_TREE (default
# under $TMPDIR) unless that folder already holds one, and built without the
# window.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
old="${2:-142fc4b}"
runs="${3:-2}"
files="${4:-100000}"
old_tree="${OLD_TREE:-${TMPDIR:-/tmp}/reelwright-history-$old}"

[ -d "$old_tree" ] || git -C "$root" worktree add --detach "$old_tree" "$old" >/dev/null
cp "$root/bench/history_bench.cpp" "$old_tree/bench/"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$old_tree" -B "$old_tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DREELWRIGHT_SHELL=OFF "${launcher[@]}" >/dev/null
cmake --build "$old_tree/build" --target history_bench -j3 >/dev/null
cmake --build "$build" --target history_bench -j3 >/dev/null

args=("$files" 3 3)
[ "$files" = save ] && args=(save 7)
for run in $(seq "$runs"); do
  echo "### this tree ($(git -C "$root" rev-parse --short HEAD)), run $run, load $(cut -d' ' -f1-3 /proc/loadavg)"
  "$build/bench/history_bench" "${args[@]}"
  echo "### $old, run $run, load $(cut -d' ' -f1-3 /proc/loadavg)"
  "$old_tree/build/bench/history_bench" "${args[@]}"
done
