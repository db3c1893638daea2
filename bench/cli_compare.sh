#!/usr/bin/env bash
# The command line as a user meets it, whole process against whole process,
# beside perl rename on the same files:
#   - start-up: `reelwright -rename --help` against `rename --help` (and
#     `true`, the cost of starting any process);
#   - for each count in FILES, one folder of that many release-named files
#     ("Show.Name.7.S02E13.720p.HDTV.x264-KILLERS.mkv"), each renamed to
#     "Show Name 7 - S02E13.mkv":
#       test: `reelwright -rename --format '{n} - {s00e00}' --action test .`
#             (walks the folder, sorts, guesses, renders, prints each line)
#         against `rename -n EXPR *` (the shell lists the folder without
#             hidden names and sorts it; perl applies EXPR and prints each line);
#       move: the same two without the test switches (`rename -v`, so both
#             print a line per renamed file), each on a freshly made folder;
#   - the peak memory of the largest test run above that of a run on an empty
#     folder.
# Both sides start through `sh -c` (the peer needs the shell's glob), with
# LC_ALL=C.UTF-8, so the glob sorts by bytes as ours does.
#
# Usage: bench/cli_compare.sh [BUILD_DIR]
#   env: FILES="10000 100000", RUNS=5, BENCH_TMP=/work/bench-tmp
# perl rename is the Debian package `rename` (scripts/bench-packages.txt).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
exe="$build/reelwright"
[ -x "$exe" ] || { echo "cli_compare: $exe is missing; build it first" >&2; exit 1; }
command -v rename > /dev/null || { echo "cli_compare: perl rename missing (Debian package rename)" >&2; exit 1; }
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
q() { printf '%q ' "$@"; }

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
ours_sh() { q sh -c "cd $(q "$1") && exec $(q "$exe" -rename --format "$scheme" "${@:2}" .)"; }
# The perl side's argument list outgrows the default limit (a quarter of the
# stack limit) beyond some 40,000 names; raising the limit costs nothing.
peer_sh() { q sh -c "ulimit -s 1048576 && cd $(q "$1") && exec rename $2 $(q "$expr") *"; }
"${timer[@]}" --figures "$figures" "empty folder (no files found)" \
  "reelwright --action test" "" "$(ours_sh "$work/empty" --action test)"
empty_peak="$(tail -1 "$figures" | awk '{ print $3 }')"

for n in ${FILES:-10000 100000}; do
  dir="$work/files-$n"
  make_folder "$dir" "$n"
  "${timer[@]}" --figures "$figures" "$n files in one folder: test run" \
    "reelwright --action test" "" "$(ours_sh "$dir" --action test)" \
    "perl rename -n" "" "$(peer_sh "$dir" -n)"
  read -r test_wall _ test_peak < <(tail -1 "$figures")

  # Each move starts from a freshly made folder (made outside the timing).
  export -f make_folder
  "${timer[@]}" --figures "$figures" "$n files in one folder: move" \
    "reelwright move" "make_folder $(q "$work/ours") $n" "$(ours_sh "$work/ours")" \
    "perl rename -v" "make_folder $(q "$work/peer") $n" "$(peer_sh "$work/peer" -v)"
  read -r move_wall _ _ < <(tail -1 "$figures")
  renamed="$(find "$work/ours" -name 'Show Name * - S0*.mkv' | wc -l)"
  [ "$renamed" = "$n" ] || echo "  reelwright renamed $renamed of $n files" >&2
  printf '  per file (ours): test %.1f us, move %.1f us; test peak %.1f MiB above the empty run\n' \
    "$(echo "$test_wall / $n * 1000000" | bc -l)" "$(echo "$move_wall / $n * 1000000" | bc -l)" \
    "$(echo "($test_peak - $empty_peak) / 1024" | bc -l)"
  rm -rf "$dir" "$work/ours" "$work/peer"
done
