#!/usr/bin/env bash
# Builds the LV2 bundle and installs it for LV2 hosts: into ~/.lv2, or into the folder given.
# Usage: scripts/install-lv2.sh [FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$HOME/.lv2}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$root" -B "$root/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/linux" -j "$jobs" --target tq_lv2_bundle
mkdir -p "$dest"
cmake --install "$root/build/linux" --component lv2 --prefix "$dest"
echo "installed $dest/tq-modules.lv2"
