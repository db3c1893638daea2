#!/usr/bin/env bash
# Installs what Reelwright needs to build, test and run. Idempotent: when every
# package is present it only checks, and apt-get update runs only when one is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"

lists=("$here/packages.txt")
[ "${REELWRIGHT_BENCH_PACKAGES:-0}" = 1 ] && lists+=("$here/bench-packages.txt")
# A fuzz build (cmake -DREELWRIGHT_FUZZ=ON with CC=clang-19 CXX=clang++-19) needs clang and its libFuzzer.
[ "${REELWRIGHT_FUZZ:-0}" = 1 ] && lists+=("$here/fuzz-packages.txt")

wanted=()
for list in "${lists[@]}"; do
  [ -f "$list" ] || continue
  while read -r pkg; do
    pkg="${pkg%%#*}"; pkg="$(echo "$pkg" | xargs)"
    [ -n "$pkg" ] && wanted+=("$pkg")
  done < "$list"
done

# The machine image ships Node.js with its npm; Debian's own only when neither is there.
command -v npm >/dev/null || wanted+=(nodejs npm)

missing=()
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  # Another install (an update, another program's set-up) may hold the package
  # lock: wait for it, as apt itself can, rather than stop short of the page.
  wait_lock=(-o DPkg::Lock::Timeout=300)
  $sudo apt-get "${wait_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's npm modules, once the page exists.
if [ -f "$root/frontend/package.json" ]; then
  if [ ! -d "$root/frontend/node_modules" ] || [ "$root/frontend/package-lock.json" -nt "$root/frontend/node_modules/.package-lock.json" ]; then
    (cd "$root/frontend" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
