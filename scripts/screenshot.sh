#!/usr/bin/env bash
# Builds, then redraws docs/rename-screen.png (the README's picture) in the
# test build's window on a private X server.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

for n in $(seq 90 120); do
  [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":$n"
sleep 1

export REELWRIGHT_APP="$build/application/shell/reelwright_automation"
export WEBKIT_WEBDRIVER="$(command -v WebKitWebDriver)"
mkdir -p "$root/docs"
node "$root/scripts/screenshot.mjs" "$root/docs/rename-screen.png"
echo "wrote docs/rename-screen.png ($(stat -c %s "$root/docs/rename-screen.png") bytes)"
