#!/usr/bin/env python3
"""Whole-process timing in pairs, for the comparison scripts.

Each command runs RUNS times, ours and the peers in turn (A B A B ... or
A B C A B C ...) after one warm-up each (--warmup), so a drift of the
machine's speed touches every side alike.
A run is timed by bash's `time` (wall, user and system to the millisecond)
around /usr/bin/time, which gives its peak resident memory; the launcher's
own cost (well under a millisecond, about 1 MiB) is the same on both sides. Printed: the median of each figure per side and, for each peer, the median of the
pair-by-pair ratios ours / peer.

  paired_runs.py [--runs N] [--warmup N] [--figures FILE] TITLE NAME PREPARE COMMAND [NAME PREPARE COMMAND ...]

COMMAND is a string of shell words (split as the shell splits them, run
without a shell: a command that needs one says `sh -c` itself); its output
goes to /dev/null. PREPARE is a bash command run before every run of its
side, untimed ("" for none). --figures appends "wall cpu peak_kib" medians of
the first side to FILE, for the caller's own sums.
"""

import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile


# bash's `time` gives wall, user and system time to the millisecond (from
# the children's rusage); /usr/bin/time, small and forking, gives the peak
# resident memory of the command alone. A command started straight from this
# interpreter would inherit its peak memory as a floor.
TIMED = (
    'TIMEFORMAT="%3R %3U %3S"; '
    '{ time /usr/bin/time -f %M -o "$1" "${@:2}" < /dev/null > /dev/null 2>&1; } 2> "$0"; '
    'echo $? >> "$0"'
)


def run_once(prepare, argv, scratch):
    if prepare:
        subprocess.run(["bash", "-c", prepare], check=True)
    times, memory = scratch + ".t", scratch + ".m"
    subprocess.run(["bash", "-c", TIMED, times, memory] + argv, check=False)
    with open(times, encoding="utf-8") as f:
        wall, user, system = (float(x) for x in f.readline().split())
        code = int(f.readline())
    with open(memory, encoding="utf-8") as f:
        lines = f.read().split()
        peak = int(lines[-1])  # a non-zero exit is reported on a line before it
    return {"wall": wall, "cpu": user + system, "peak": peak, "exit": code}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "5")))
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--figures")
    parser.add_argument("title")
    parser.add_argument("sides", nargs="+")
    args = parser.parse_args()
    if not args.sides or len(args.sides) % 3 != 0:
        parser.error("give NAME PREPARE COMMAND for each side")
    sides = [
        {"name": args.sides[i], "prepare": args.sides[i + 1], "argv": shlex.split(args.sides[i + 2])}
        for i in range(0, len(args.sides), 3)
    ]
    scratch = tempfile.mktemp(prefix="paired_runs.")
    for side in sides:
        side["runs"] = []
        for _ in range(args.warmup):
            run_once(side["prepare"], side["argv"], scratch)
    for _ in range(args.runs):
        for side in sides:
            side["runs"].append(run_once(side["prepare"], side["argv"], scratch))
    for leftover in (scratch + ".t", scratch + ".m"):
        os.remove(leftover)

    med = lambda side, key: statistics.median(r[key] for r in side["runs"])
    print(f"{args.title} (median of {args.runs} runs each, in turn)")
    print(f"  {'':44} {'wall ms':>9} {'cpu ms':>9} {'peak MiB':>9} {'exit':>5}")
    for side in sides:
        exits = ",".join(sorted({str(r["exit"]) for r in side["runs"]}))
        print(f"  {side['name']:44} {med(side, 'wall') * 1e3:9.1f} {med(side, 'cpu') * 1e3:9.1f} "
              f"{med(side, 'peak') / 1024:9.1f} {exits:>5}")
    a = sides[0]
    for b in sides[1:]:

        def ratio(key):
            pairs = [x[key] / y[key] for x, y in zip(a["runs"], b["runs"]) if y[key] > 0]
            return f"{statistics.median(pairs):.2f}" if pairs else "-"

        label = f"ratio {a['name'].split()[0]} / {b['name'].split()[0]} (median of pairs)"
        print(f"  {label:44} {ratio('wall'):>9} {ratio('cpu'):>9} {ratio('peak'):>9}")
    if args.figures:
        with open(args.figures, "a", encoding="utf-8") as out:
            first = sides[0]
            out.write(f"{med(first, 'wall')} {med(first, 'cpu')} {med(first, 'peak')}\n")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
