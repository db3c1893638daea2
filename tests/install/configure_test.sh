#!/usr/bin/env bash
# A fresh copy of the sources configured without the set-up (no page modules):
# configure stops at once with the one line that says what to run.
#   configure_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/src"
tar -C "$source" --exclude=./.git --exclude='./build*' --exclude=./frontend/node_modules \
  --exclude=./frontend/dist --exclude=./bench/out -cf - . | tar -C "$work/src" -xf -

set +e
cmake -S "$work/src" -B "$work/build" -G Ninja >"$work/out" 2>&1
status=$?
set -e
expected="The page's npm modules are missing: run scripts/setup.sh (or npm ci in frontend/), then configure again."
if [ "$status" = 0 ]; then
  echo "FAIL: configure succeeded without the page's modules"; exit 1
fi
if ! grep -qF "$expected" "$work/out"; then
  echo "FAIL: configure did not name what to run:"; cat "$work/out"; exit 1
fi
if [ -e "$work/build/build.ninja" ]; then
  echo "FAIL: configure wrote a build anyway"; exit 1
fi
echo "configure stops with: $expected"
