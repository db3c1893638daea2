#!/usr/bin/env bash
# collect_file_entries over a tree of 100,000 files against `find -type f | sort`
# on the same tree (warm cache), best of RUNS.
# Usage: bench/file_entries_compare.sh BUILD_DIR   (env: RUNS=5, BENCH_TMP=/work/bench-tmp)
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR}"
runs="${RUNS:-5}"
tmp_root="${BENCH_TMP:-/work/bench-tmp}"
mkdir -p "$tmp_root"
work="$(mktemp -d "$tmp_root/entries.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

# 10 x 10 folders of 1,000 files, plus a hidden folder the walk must skip.
for a in $(seq -w 0 9); do
  for b in $(seq -w 0 9); do
    dir="$tree/Show $a/Season $b"
    mkdir -p "$dir"
    (cd "$dir" && seq -f "Show.$a.S${b}E%04g.1080p.mkv" 1 1000 | xargs touch)
  done
done
mkdir -p "$tree/.hidden" && touch "$tree/.hidden/skipped.mkv"
echo "tree: $(find "$tree" -type f | wc -l) files"
find "$tree" > /dev/null  # warm the cache

best=""
for _ in $(seq "$runs"); do
  t0="$(date +%s.%N)"
  find "$tree" -type f | sort > /dev/null
  t1="$(date +%s.%N)"
  s="$(echo "$t1 - $t0" | bc -l)"
  if [ -z "$best" ] || [ "$(echo "$s < $best" | bc -l)" = 1 ]; then best="$s"; fi
done
printf '%-48s %8.3f s\n' "find -type f | sort" "$best"
"$build/bench/file_entries_bench" "$tree" "$runs"
