#!/usr/bin/env bash
# Builds every fuzz target with clang in a build tree of its own and runs each
# for a few seconds on a corpus it grows from nothing, so that no target can
# stop building or start crashing unseen. Fails on the first target that does
# not build, crashes, leaks, hangs or runs out of memory.
# Usage: bash scripts/fuzz.sh   (FUZZ_BUILD_DIR, FUZZ_SECONDS to change the defaults)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-3}"
REELWRIGHT_FUZZ=1 bash "$root/scripts/setup.sh"

mapfile -t targets < <(cd "$root" && git ls-files -- '*_fuzz.cpp' | xargs -n1 basename | sed 's/\.cpp$//' | sort)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Warnings stay warnings here: CI=true turns -Werror on, and clang warns about
# libstdc++'s own headers, which the GCC build (with -Werror) does not.
env -u CI CC=clang-19 CXX=clang++-19 cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREELWRIGHT_FUZZ=ON -DREELWRIGHT_SHELL=OFF -DREELWRIGHT_BENCH=OFF \
  "${launcher[@]}" >/dev/null
env -u CI cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

# Each target on a fresh corpus of its own, several at once.
runs="$build/fuzz-runs"
rm -rf "$runs"
mkdir -p "$runs"
run_one() {
  local target="$1" build="$2" runs="$3" seconds="$4"
  local binary
  binary="$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)"
  mkdir -p "$runs/$target"
  if (cd "$runs/$target" && "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=0 "$runs/$target" >"$runs/$target.log" 2>&1); then
    echo "fuzz: $target ran ${seconds}s"
  else
    echo "fuzz: $target FAILED; its output:" >&2
    tail -n 40 "$runs/$target.log" >&2
    return 1
  fi
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$build" "$runs" "$seconds"
