#!/usr/bin/env bash
# Checksum throughput on a 2 GiB file in the page cache: Reelwright's
# computations side by side with the usual command-line tools, best of RUNS.
# Ours run in-process (checksum_bench), the tools as whole processes through
# bash; on 2 GiB their start-up (a few milliseconds) is under 1% of a run.
# Every row gives wall and CPU (user + system) time: the all-three case of
# ours hashes on two threads, so its CPU time exceeds its wall time.
# CRC-32 peers: cksfv and rhash --crc32 compute the same CRC-32; coreutils
# `cksum` computes the POSIX CRC (another polynomial order and a length
# suffix), the same kind of work over every byte.
# Then many small files (SMALL_FILES, default 10,000, of 0-32 KiB, in the
# page cache), all three checksums: ours in-process over the list as the
# naming job runs it (checksum_bench --files), rhash --crc32 --md5 --sha1 as
# a whole process over the same files (its start-up, a few milliseconds, is
# about 1% of a run), interleaved, medians of SMALL_RUNS (default 7).
# Usage: bench/checksum_compare.sh BUILD_DIR   (env: RUNS=3, BENCH_TMP=/work/bench-tmp, SIZE_MIB=2048)
# The tools come from scripts/bench-packages.txt (REELWRIGHT_BENCH_PACKAGES=1 scripts/setup.sh).
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR}"
runs="${RUNS:-3}"
size_mib="${SIZE_MIB:-2048}"
tmp_root="${BENCH_TMP:-/work/bench-tmp}"
mkdir -p "$tmp_root"
work="$(mktemp -d "$tmp_root/checksum.XXXXXX")"
trap 'rm -rf "$work"' EXIT
file="$work/data.bin"

head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$file"
bytes="$(stat -c %s "$file")"
cat "$file" > /dev/null  # into the page cache

# Best wall and CPU (user + system) time of RUNS runs of a shell command,
# printed as a table row in the form checksum_bench uses.
measure() {
  local name="$1" cmd="$2" best="" best_cpu="" out wall cpu
  for _ in $(seq "$runs"); do
    out="$( { /usr/bin/time -f '%e %U %S' bash -c "$cmd" > /dev/null; } 2>&1 | tail -1)"
    wall="$(echo "$out" | awk '{print $1}')"
    cpu="$(echo "$out" | awk '{print $2 + $3}')"
    if [ -z "$best" ] || [ "$(echo "$wall < $best" | bc -l)" = 1 ]; then best="$wall"; fi
    if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc -l)" = 1 ]; then best_cpu="$cpu"; fi
  done
  printf '%-48s %8.3f s %9.1f MB/s   cpu %8.3f s %9.1f MB/s\n' "$name" "$best" \
    "$(echo "$bytes / $best / 1000000" | bc -l)" "$best_cpu" "$(echo "$bytes / $best_cpu / 1000000" | bc -l)"
}

echo "file: $bytes bytes, best of $runs"
measure "cat file > /dev/null (read limit)" "cat '$file'"
"$build/bench/checksum_bench" "$file" "$runs"
for tool in rhash md5sum sha1sum cksfv; do
  command -v "$tool" > /dev/null || echo "$tool: not installed (scripts/bench-packages.txt)"
done
if command -v rhash > /dev/null; then
  measure "rhash --crc32 --md5 --sha1" "rhash --crc32 --md5 --sha1 '$file'"
  measure "rhash --crc32" "rhash --crc32 '$file'"
  measure "rhash --md5" "rhash --md5 '$file'"
  measure "rhash --sha1" "rhash --sha1 '$file'"
fi
command -v md5sum > /dev/null && measure "md5sum" "md5sum '$file'"
command -v sha1sum > /dev/null && measure "sha1sum" "sha1sum '$file'"
command -v cksfv > /dev/null && measure "cksfv (crc32)" "cksfv '$file'"
measure "cksum (POSIX CRC)" "cksum '$file'"

small="$work/small"
mkdir -p "$small"
python3 - "$small" "${SMALL_FILES:-10000}" > "$work/small.list" <<'EOF'
import os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(57)
for i in range(count):
    path = os.path.join(folder, f"file-{i:05}.bin")
    with open(path, "wb") as f:
        f.write(rng.randbytes(rng.randint(0, 32 * 1024)))
    print(path)
EOF
cat "$small"/* > /dev/null
ours_ms=() rhash_ms=()
for _ in $(seq "${SMALL_RUNS:-7}"); do
  ours_ms+=("$("$build/bench/checksum_bench" --files "$work/small.list" 1 |
    sed -n 's/.*naming_hash_rows \([0-9.]*\) ms.*/\1/p')")
  start=$(date +%s%N)
  (cd "$small" && rhash --crc32 --md5 --sha1 -- * > /dev/null)
  rhash_ms+=("$(( ($(date +%s%N) - start) / 1000 ))")
done
python3 - "${ours_ms[*]}" "${rhash_ms[*]}" "$(cut -d' ' -f1 /proc/loadavg)" <<'EOF'
import statistics, sys
ours = [float(x) for x in sys.argv[1].split()]
rhash = [int(x) / 1000 for x in sys.argv[2].split()]
print(f"small files, {len(ours)} interleaved rounds (load {sys.argv[3]} at the end): "
      f"ours {statistics.median(ours):.1f} ms, rhash --crc32 --md5 --sha1 "
      f"{statistics.median(rhash):.1f} ms, ratio {statistics.median(o / r for o, r in zip(ours, rhash)):.2f}")
EOF
