#!/usr/bin/env bash
# Checksum throughput on a 2 GiB file in the page cache: Reelwright's
# computations side by side with the usual command-line tools, best of RUNS.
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

# Best wall time of RUNS runs of a shell command, printed as a table row.
measure() {
  local name="$1" cmd="$2" best="" t0 t1 s
  for _ in $(seq "$runs"); do
    t0="$(date +%s.%N)"
    bash -c "$cmd" > /dev/null
    t1="$(date +%s.%N)"
    s="$(echo "$t1 - $t0" | bc -l)"
    if [ -z "$best" ] || [ "$(echo "$s < $best" | bc -l)" = 1 ]; then best="$s"; fi
  done
  printf '%-48s %8.3f s %9.1f MB/s\n' "$name" "$best" "$(echo "$bytes / $best / 1000000" | bc -l)"
}

echo "file: $bytes bytes, best of $runs"
measure "cat file > /dev/null (read limit)" "cat '$file'"
"$build/bench/checksum_bench" "$file" "$runs"
for tool in rhash md5sum sha1sum cksfv; do
  command -v "$tool" > /dev/null || { echo "$tool: not installed (scripts/bench-packages.txt)"; continue; }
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
