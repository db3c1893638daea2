#!/usr/bin/env bash
# The window's file listing (collect_file_entries) over a tree of 100,000
# files, against `find | sort` on the same tree, whole process against whole
# process. Both walk the tree, leave out hidden names, sort and print one
# path a line:
#   ours:  file_entries_bench --print TREE (sorts by lower-cased file name,
#          the listing's own rule, stable over the walk order);
#   peer:  sh -c "find TREE -type f -not -path '*/.*' | sort", once with
#          LC_ALL=C.UTF-8 (byte order) and once with a collating locale
#          (en_US.UTF-8 when generated), since sort's speed and order
#          depend on it.
# Warm: the median of RUNS runs in turn after a warm-up. Cold: one run each
# after the kernel's cached folder entries and inodes are dropped (needs root
# and a writable /proc/sys/vm/drop_caches; said so when not possible).
# Ours in-process (best of RUNS) is printed for reference, without a peer.
#
# Usage: bench/file_entries_compare.sh BUILD_DIR   (env: RUNS=5, BENCH_TMP=/work/bench-tmp)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
runs="${RUNS:-5}"
bench="$build/bench/file_entries_bench"
timer=(python3 "$here/paired_runs.py" --runs "$runs")
tmp_root="${BENCH_TMP:-/work/bench-tmp}"
mkdir -p "$tmp_root"
work="$(mktemp -d "$tmp_root/entries.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
q() { printf '%q ' "$@"; }

# 10 x 10 folders of 1,000 files, plus a hidden folder both leave out.
for a in $(seq -w 0 9); do
  for b in $(seq -w 0 9); do
    dir="$tree/Show $a/Season $b"
    mkdir -p "$dir"
    (cd "$dir" && seq -f "Show.$a.S${b}E%04g.1080p.mkv" 1 1000 | xargs touch)
  done
done
mkdir -p "$tree/.hidden" && touch "$tree/.hidden/skipped.mkv"
echo "tree: $(find "$tree" -type f | wc -l) files"

collating=""
for l in en_US.utf8 en_GB.utf8 de_DE.utf8; do
  if locale -a 2> /dev/null | grep -qx "$l"; then collating="$l"; break; fi
done

ours="$(q "$bench" --print "$tree")"
peer() { q env LC_ALL="$1" sh -c "find $(q "$tree") -type f -not -path '*/.*' | sort"; }

"${timer[@]}" "warm, C.UTF-8" "reelwright collect_file_entries" "" "$ours" \
  "find | sort (C.UTF-8)" "" "$(peer C.UTF-8)"
if [ -n "$collating" ]; then
  "${timer[@]}" "warm, $collating" "reelwright collect_file_entries" "" "$ours" \
    "find | sort ($collating)" "" "$(peer "$collating")"
else
  echo "no collating locale generated (localedef -i en_US -f UTF-8 en_US.UTF-8): skipped"
fi

drop="sync && echo 2 > /proc/sys/vm/drop_caches"
if bash -c "$drop" 2> /dev/null; then
  "${timer[@]}" --runs 1 --warmup 0 "cold (dropped folder caches before each run)" \
    "reelwright collect_file_entries" "$drop" "$ours" \
    "find | sort (C.UTF-8)" "$drop" "$(peer C.UTF-8)"
else
  echo "cold walk: cannot drop the kernel's caches here (needs root): skipped"
fi
"$bench" "$tree" "$runs"
