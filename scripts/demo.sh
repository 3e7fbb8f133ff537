#!/usr/bin/env bash
# The project's main job: render audio through the built plug-ins with tqhost.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tqhost="$root/build/linux/tools/tqhost/tqhost"
plugins="$root/dist/linux-x86_64"
out="$root/build/demo"
mkdir -p "$out"

"$tqhost" info "$plugins/Module.dll"
"$tqhost" render "$plugins/Module.dll" --tempo 120 --seconds 1 --out "$out/host_tempo_120bpm.wav"
echo "demo renders are in $out"
