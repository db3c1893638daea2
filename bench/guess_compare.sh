#!/usr/bin/env bash
# Times the three file-name guesses and guessit, the field's reference parser,
# on the same generated release names in one run, and prints both rates.
#
#   bench/guess_compare.sh [BUILD_DIR]
#
# guessit is timed on the first GUESSIT_SAMPLE names (default 2000): at its
# rate all 100,000 would take minutes, and the rate does not change with more.
# Both run on one core (CPU 0 when taskset is there).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
bench="$build/bench/guess_bench"
sample="${GUESSIT_SAMPLE:-2000}"
python=/usr/bin/python3  # Debian's, where python3-guessit is installed

if [ ! -x "$bench" ]; then
  echo "guess_compare: $bench is missing; build it with: cmake --build $build --target guess_bench" >&2
  exit 1
fi
if ! "$python" -c 'import guessit' 2>/dev/null; then
  echo "guess_compare: guessit is missing; install python3-guessit (scripts/bench-packages.txt)" >&2
  exit 1
fi

pin=()
command -v taskset >/dev/null && pin=(taskset -c 0)

names="$(mktemp)"
trap 'rm -f "$names"' EXIT

ours_out="$("${pin[@]}" "$bench" --names-out "$names")"
echo "$ours_out"
ours="$(echo "$ours_out" | sed -n 's/^reelwright: \([0-9]*\) names\/s.*/\1/p')"

theirs="$("${pin[@]}" "$python" - "$names" "$sample" <<'PY'
import sys, time
from guessit import guessit
path, sample = sys.argv[1], int(sys.argv[2])
with open(path, encoding="utf-8") as f:
    names = [line.rstrip("\n") for line in f][:sample]
guessit(names[0])  # builds its rule set
# CPU time of this thread, as the C++ side measures.
start = time.thread_time()
for n in names:
    guessit(n)
took = time.thread_time() - start
print(f"{len(names) / took:.0f}")
PY
)"
echo "guessit: $theirs names/s (first $sample of the same names, one thread, CPU time)"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio: %.0fx\n", a / b }'
