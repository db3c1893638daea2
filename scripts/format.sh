#!/usr/bin/env bash
# Formats the C++ (clang-format, .clang-format) and the page's TypeScript, the
# bridge script and the window tests' JavaScript (Prettier, .prettierrc.json).
# Usage: bash scripts/format.sh          rewrites every file in place
#        bash scripts/format.sh --check  changes nothing; fails naming each file that differs
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
check=0
[ "${1:-}" = --check ] && check=1

# Tracked files only, so build trees and node_modules never count.
mapfile -t cxx < <(git ls-files -- '*.cpp' '*.h')
mapfile -t page < <(git ls-files -- 'frontend/src/*.ts' 'frontend/src/*.tsx' 'frontend/*.ts' \
  'frontend/*.js' 'application/shell/bridge.js' 'application/shell/*.mjs' 'tests/e2e/*.mjs' 'bench/window/*.mjs' |
  sed 's|^|../|')

status=0
if [ $check = 1 ]; then
  clang-format --dry-run --Werror "${cxx[@]}" || status=1
  (cd frontend && npm exec --no -- prettier --check --log-level warn "${page[@]}") || status=1
  [ $status = 0 ] || echo "format: files differ from the project's format; run bash scripts/format.sh" >&2
else
  clang-format -i "${cxx[@]}"
  (cd frontend && npm exec --no -- prettier --write --log-level warn "${page[@]}")
fi
exit $status
