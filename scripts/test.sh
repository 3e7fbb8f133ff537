#!/usr/bin/env bash
# Runs every test: native (plain and with sanitizers) and the 32-bit Windows build under Wine.
# Builds what is missing first; dependencies come from scripts/install-deps.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# Wine: quiet, no prompts for optional components, its own prefix inside the build folder.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$root/build/wineprefix"

"$root/scripts/build.sh"

cmake -S "$root" -B "$root/build/linux-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTQ_SANITIZE=ON -DTQ_BUILD_BENCH=OFF -DTQ_BUILD_TOOL=ON >/dev/null
cmake --build "$root/build/linux-sanitize" -j "$jobs"

echo "== native tests"
ctest --test-dir "$root/build/linux" --output-on-failure -j "$jobs"
echo "== native tests with address and undefined-behaviour sanitizers"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$root/build/linux-sanitize" --output-on-failure -j "$jobs"
echo "== 32-bit Windows tests under Wine"
wineboot -i >/dev/null 2>&1 || true
ctest --test-dir "$root/build/win32" --output-on-failure -j "$jobs"
echo "all tests passed"
