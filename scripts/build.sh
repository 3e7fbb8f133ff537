#!/usr/bin/env bash
# Builds both flavours into dist/: native Linux x86-64 and 32-bit Windows (MinGW-w64).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$root" -B "$root/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQ_WERROR=ON >/dev/null
cmake --build "$root/build/linux" -j "$jobs"

cmake -S "$root" -B "$root/build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DTQ_BUILD_BENCH=OFF -DTQ_BUILD_TOOL=OFF -DTQ_WERROR=ON >/dev/null
cmake --build "$root/build/win32" -j "$jobs"
