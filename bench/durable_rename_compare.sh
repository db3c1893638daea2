#!/usr/bin/env bash
# The window's rename, copy and undo of FILES files of KIB KiB on a real
# disk, side by side with the durable floor and durable peers, interleaved
# round by round (each side on a fresh folder of the same files, flushed to
# disk untimed first), with the load average before each round:
#   ours:   durable_rename_bench, one round: rename_and_record (move, then
#           copy, skip policy) and undo_rename_batch of each, timed
#           in-process around each call (journal, renames, volume flushes
#           and history.json included; no process start, no listing);
#   floor:  durable_floor (bench/durable_floor.c), a whole process over a
#           ready list of pairs: renames + one fsync of the folder; reverse
#           renames + one fsync; copies written unnamed, one syncfs, then
#           named, one fsync; unlinks + one fsync;
#   mmv + `sync -f`, perl rename + `sync -f` (moves), `cp -r` + `sync -f`
#           (copies into a new folder, a weaker guarantee: a power cut may
#           leave a named copy without its data), whole processes.
# Prints each figure per round and the medians; a ratio is the median of
# the round-by-round ratios to the floor.
#
#   bench/durable_rename_compare.sh [BUILD_DIR] [runs] [files] [kib] [PARENT] [move|copy]
#
# The last argument runs only that action and its undo on each side (the
# undo of 100,000 copies alone takes minutes).
# PARENT (default /var/tmp) must be on a real disk: a memory file system
# makes every flush free. mmv and rename come from scripts/bench-packages.txt.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-3}"
files="${3:-10000}"
kib="${4:-16}"
parent="${5:-/var/tmp}"
only="${6:-}"
case "$only" in "" | move | copy) ;; *) echo "the action is move or copy" >&2; exit 2 ;; esac
moves() { [[ "$only" != copy ]]; }
copies() { [[ "$only" != move ]]; }

cmake --build "$build" --target durable_rename_bench durable_floor -j4 >/dev/null
work="$parent/durable-rename-compare-$$"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# A fresh folder of the bench's files (the names durable_rename_bench lays
# out), flushed to disk, and the pairs file of their moves (or copies into
# `into`).
lay_out() {
  local folder="$1" into="${2:-$1}"
  rm -rf "$folder" "$into"
  mkdir -p "$folder" "$into"
  python3 - "$folder" "$into" "$files" "$kib" > "$work/pairs" <<'EOF'
import os, sys
folder, into, files, kib = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
content = b"v" * (kib * 1024)
for i in range(files):
    name = f"Show.Name.S01E{i}.720p.HDTV-GRP.mkv"
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)
    print(f"{os.path.join(folder, name)}\t{os.path.join(into, f'Show Name - {i}.mkv')}")
EOF
  sync -f "$folder"
}

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# Runs "$@" timed; prints its milliseconds.
timed() {
  local start
  start=$(date +%s%N)
  "$@" >/dev/null
  ms "$start"
}

declare -A figure
record() { figure[$1]+="$2 "; }

for run in $(seq "$runs"); do
  echo "### round $run, load $(cut -d' ' -f1 /proc/loadavg)"
  out=$("$build/bench/durable_rename_bench" "$parent" "$files" "$kib" 1 $only)
  if moves; then
    record ours_move "$(sed -n 's/^move: \([0-9]*\) ms/\1/p' <<<"$out")"
    record ours_unmove "$(sed -n 's/^undo of the move: \([0-9]*\) ms/\1/p' <<<"$out")"
  fi
  if copies; then
    record ours_copy "$(sed -n 's/^copy: \([0-9]*\) ms/\1/p' <<<"$out")"
    record ours_uncopy "$(sed -n 's/^undo of the copy: \([0-9]*\) ms/\1/p' <<<"$out")"
  fi

  lay_out "$work/media"
  if moves; then
    record floor_move "$(timed "$build/bench/durable_floor" move "$work/pairs")"
    sync -f "$work/media"
    record floor_unmove "$(timed "$build/bench/durable_floor" unmove "$work/pairs")"
    sync -f "$work/media"
  fi
  if copies; then
    record floor_copy "$(timed "$build/bench/durable_floor" copy "$work/pairs")"
    sync -f "$work/media"
    record floor_uncopy "$(timed "$build/bench/durable_floor" uncopy "$work/pairs")"
  fi

  if moves; then
    lay_out "$work/media"
    record mmv_move "$(cd "$work/media" && timed sh -c \
      'mmv "Show.Name.S01E*.720p.HDTV-GRP.mkv" "Show Name - #1.mkv" && sync -f .')"
    lay_out "$work/media"
    record perl_move "$(cd "$work/media" && timed sh -c \
      "printf '%s\\0' * | xargs -0 rename 's/^Show\\.Name\\.S01E(\\d+)\\.720p\\.HDTV-GRP\\.mkv\$/Show Name - \$1.mkv/' && sync -f .")"
  fi
  if copies; then
    lay_out "$work/media"
    rm -rf "$work/copy"
    record cp_copy "$(timed sh -c "cp -r '$work/media' '$work/copy' && sync -f '$work/copy'")"
  fi
  rm -rf "$work/copy" "$work/media"
  echo "ours: $(tr '\n' ' ' <<<"$out")"
done

python3 - "$(declare -p figure)" <<'EOF'
import re, statistics, sys
figures = {k: [int(x) for x in v.split()] for k, v in re.findall(r'\[(\w+)\]="([^"]*)"', sys.argv[1])}
def med(k): return statistics.median(figures[k])
def ratio(a, b): return statistics.median(x / y for x, y in zip(figures[a], figures[b]))
rows = [("move", "ours_move", "floor_move", ["mmv_move", "perl_move"]),
        ("undo of the move", "ours_unmove", "floor_unmove", []),
        ("copy", "ours_copy", "floor_copy", ["cp_copy"]),
        ("undo of the copy", "ours_uncopy", "floor_uncopy", [])]
print(f"medians of {len(next(iter(figures.values())))} interleaved rounds, ms (ratio to the floor)")
for name, ours, floor, peers in rows:
    if ours not in figures: continue
    line = f"{name:18} ours {med(ours):6.0f} ({ratio(ours, floor):.2f}x)  floor {med(floor):6.0f}"
    for p in peers:
        line += f"  {p.split('_')[0]} {med(p):6.0f} ({ratio(p, floor):.2f}x)"
    print(line)
EOF
