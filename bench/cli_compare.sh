#!/usr/bin/env bash
# The command line as a user meets it, whole process against whole process,
# beside perl rename, mmv and a floor on the same files:
#   - start-up: `reelwright -rename --help` against `rename --help` (and
#     `true`, the cost of starting any process);
#   - for each count in FILES, one folder of that many release-named files
#     ("Show.Name.7.S02E13.720p.HDTV.x264-KILLERS.mkv"), each renamed to
#     "Show Name 7 - S02E13.mkv":
#       test: `reelwright -rename --format '{n} - {s00e00}' --action test .`
#             (walks the folder, sorts, guesses, renders, prints each line)
#         against `rename -n EXPR *` (the shell lists the folder without
#             hidden names and sorts it; perl applies EXPR and prints each line),
#         `mmv -n FROM TO` (mmv lists and matches the folder itself and
#             prints each pair),
#         the floor `rename_floor --test .` (bench/rename_floor.c: lists
#             the folder, sorts it, makes each new name, prints each pair),
#         and the listing's floor `rename_floor --list .` (reads the folder
#             and prints each name's path, nothing else);
#       move: the same four without the test switches (`rename -v` and
#             `mmv -v`, so every side prints a line per renamed file), each
#             on a freshly made folder; the floor makes one no-replace
#             rename call per file and nothing else;
#   - the peak memory of the largest test run above that of a run on an empty
#     folder.
# Before the timed runs, each side plans and moves one folder untimed, and
# the pairs it plans and the tree it leaves are checked against ours.
# Every side starts through `sh -c` (perl rename needs the shell's glob),
# with LC_ALL=C.UTF-8, so the glob sorts by bytes as ours does. The sides run
# in turn (ours, perl, mmv, the floors, ours, ...); the ratios are the medians of
# the run-by-run ratios, printed with the load average of the moment.
#
# Usage: bench/cli_compare.sh [BUILD_DIR]
#   env: FILES="10000 100000", RUNS=5, BENCH_TMP=/work/bench-tmp
# perl rename and mmv are the Debian packages `rename` and `mmv`
# (scripts/bench-packages.txt).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
exe="$build/reelwright"
floor="$build/bench/rename_floor"
[ -x "$exe" ] || { echo "cli_compare: $exe is missing; build it first" >&2; exit 1; }
[ -x "$floor" ] || { echo "cli_compare: $floor is missing; build the target rename_floor" >&2; exit 1; }
command -v rename > /dev/null || { echo "cli_compare: perl rename missing (Debian package rename)" >&2; exit 1; }
command -v mmv > /dev/null || { echo "cli_compare: mmv missing (Debian package mmv)" >&2; exit 1; }
timer=(python3 "$here/paired_runs.py")
export LC_ALL=C.UTF-8

tmp_root="${BENCH_TMP:-/work/bench-tmp}"
mkdir -p "$tmp_root"
work="$(mktemp -d "$tmp_root/cli.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# No saved settings are read offline, but keep the runs away from the user's.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

scheme='{n} - {s00e00}'
expr='s{^([^/]+)\.S(\d+)E(\d+)\.[^/]*\.mkv$}{($1 =~ tr/./ /r) . " - S$2E$3.mkv"}e'
mmv_from='Show.Name.*.S[0-9][0-9]E[0-9][0-9].*.mkv'
mmv_to='Show Name #1 - S#2#3E#4#5.mkv'
q() { printf '%q ' "$@"; }
load() { echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }

# make_folder DIR COUNT: COUNT release-named files, 100 episodes per show.
make_folder() {
  rm -rf "$1"
  mkdir -p "$1"
  awk -v n="$2" 'BEGIN {
    split("720p.HDTV.x264-KILLERS 1080p.WEB-DL.DDP5.1.H.264-NTb 2160p.BluRay.x265.10bit-GRP 480p.DVDRip.XviD-SAiNTS", tag, " ")
    for (i = 0; i < n; i++)
      printf "Show.Name.%d.S%02dE%02d.%s.mkv\n", int(i / 100), int(i / 25) % 4 + 1, i % 25 + 1, tag[i % 4 + 1]
  }' | (cd "$1" && xargs -d '\n' touch)
}

figures="$work/figures"
echo "process start-up"
"${timer[@]}" "-rename --help" \
  "reelwright -rename --help" "" "$(q "$exe" -rename --help)" \
  "perl rename --help" "" "$(q rename --help)"
"${timer[@]}" "any process" "true" "" "true"

mkdir -p "$work/empty"
in_dir() { q sh -c "ulimit -s 1048576 && cd $(q "$1") && exec $2"; }
# The perl side's argument list outgrows the default limit (a quarter of the
# stack limit) beyond some 40,000 names; raising the limit costs nothing.
ours_sh() { in_dir "$1" "$(q "$exe" -rename --format "$scheme" "${@:2}" .)"; }
perl_sh() { in_dir "$1" "rename $2 $(q "$expr") *"; }
mmv_sh() { in_dir "$1" "$(q mmv "$2" "$mmv_from" "$mmv_to")"; }
floor_sh() { in_dir "$1" "$(q "$floor" "${@:2}" .)"; }
"${timer[@]}" --figures "$figures" "empty folder (no files found)" \
  "reelwright --action test" "" "$(ours_sh "$work/empty" --action test)"
empty_peak="$(tail -1 "$figures" | awk '{ print $3 }')"

# check_sides COUNT: each side plans and then moves a fresh folder once; the
# planned pairs ("old<TAB>new") and the trees left must match ours.
check_sides() {
  local n="$1" side
  for side in ours perl mmv floor; do
    make_folder "$work/check" "$n"
    case "$side" in
      ours) eval "$(ours_sh "$work/check" --action test)" | sed -n 's|^\./\(.*\)  ->  \(.*\)$|\1\t\2|p' ;;
      perl) eval "$(perl_sh "$work/check" -n)" | sed -n 's|^rename(\(.*\), \(.*\))$|\1\t\2|p' ;;
      mmv) eval "$(mmv_sh "$work/check" -n)" | sed -n 's|^\(.*\) -> \(.*\)$|\1\t\2|p' ;;
      floor) eval "$(floor_sh "$work/check" --test)" | sed -n 's|^\./\(.*\)  ->  \(.*\)$|\1\t\2|p' ;;
    esac | sort > "$work/pairs-$side"
    case "$side" in
      ours) eval "$(ours_sh "$work/check")" ;;
      perl) eval "$(perl_sh "$work/check" -v)" ;;
      mmv) eval "$(mmv_sh "$work/check" -v)" ;;
      floor) eval "$(floor_sh "$work/check")" ;;
    esac > /dev/null
    ls "$work/check" > "$work/tree-$side"
  done
  for side in perl mmv floor; do
    cmp -s "$work/pairs-ours" "$work/pairs-$side" || { echo "cli_compare: $side plans other pairs than ours" >&2; exit 1; }
    cmp -s "$work/tree-ours" "$work/tree-$side" || { echo "cli_compare: $side leaves another tree than ours" >&2; exit 1; }
  done
  [ "$(wc -l < "$work/pairs-ours")" = "$n" ] || { echo "cli_compare: ours plans $(wc -l < "$work/pairs-ours") of $n files" >&2; exit 1; }
  grep -qv '^Show Name [0-9]* - S0[1-4]E[0-2][0-9]\.mkv$' "$work/tree-ours" && { echo "cli_compare: unexpected names left" >&2; exit 1; }
  echo "  checked: the four sides plan the same $n pairs and leave the same tree"
  rm -rf "$work/check"
}

export -f make_folder
for n in ${FILES:-10000 100000}; do
  echo
  echo "$n files in one folder"
  check_sides "$n"
  dir="$work/files-$n"
  make_folder "$dir" "$n"
  load
  "${timer[@]}" --figures "$figures" "$n files in one folder: test run" \
    "reelwright --action test" "" "$(ours_sh "$dir" --action test)" \
    "perl rename -n" "" "$(perl_sh "$dir" -n)" \
    "mmv -n" "" "$(mmv_sh "$dir" -n)" \
    "floor --test" "" "$(floor_sh "$dir" --test)" \
    "listing-floor --list" "" "$(floor_sh "$dir" --list)"
  read -r test_wall _ test_peak < <(tail -1 "$figures")
  load

  # Each move starts from a freshly made folder (made outside the timing).
  "${timer[@]}" --figures "$figures" "$n files in one folder: move" \
    "reelwright move" "make_folder $(q "$work/ours") $n" "$(ours_sh "$work/ours")" \
    "perl rename -v" "make_folder $(q "$work/perl") $n" "$(perl_sh "$work/perl" -v)" \
    "mmv -v" "make_folder $(q "$work/mmv") $n" "$(mmv_sh "$work/mmv" -v)" \
    "floor" "make_folder $(q "$work/floor") $n" "$(floor_sh "$work/floor")"
  read -r move_wall _ _ < <(tail -1 "$figures")
  load
  printf '  per file (ours): test %.1f us, move %.1f us; test peak %.1f MiB above the empty run\n' \
    "$(echo "$test_wall / $n * 1000000" | bc -l)" "$(echo "$move_wall / $n * 1000000" | bc -l)" \
    "$(echo "($test_peak - $empty_peak) / 1024" | bc -l)"
  rm -rf "$dir" "$work/ours" "$work/perl" "$work/mmv" "$work/floor"
done
