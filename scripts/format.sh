#!/usr/bin/env bash
# Formats the tree's C++ with clang-format and the style in .clang-format.
#   scripts/format.sh           rewrites every tracked .h and .cpp file in place
#   scripts/format.sh --check   changes nothing; lists the files that differ, status 1 if any
# The formatting depends on clang-format's version: CI and scripts/install-deps.sh use Debian's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.h' '*.cpp')
if [ "${1:-}" = "--check" ]; then
  bad=0
  for f in "${files[@]}"; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
      echo "not formatted: $f (scripts/format.sh rewrites it)" >&2
      bad=1
    fi
  done
  exit "$bad"
elif [ -n "${1:-}" ]; then
  echo "usage: scripts/format.sh [--check]" >&2
  exit 2
fi
clang-format --style=file -i "${files[@]}"
