#!/usr/bin/env bash
# The project's main job: render audio through the built plug-ins with tqhost: the example
# patches (modules wired together) and one render per audio module.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tqhost="$root/build/linux/tools/tqhost/tqhost"
plugins="$root/dist/linux-x86_64"
out="$root/build/demo"
mkdir -p "$out"

"$tqhost" render "$plugins/Module.dll" --tempo 120 --seconds 1 --out "$out/host_tempo_120bpm.wav"
for patch in "$root"/examples/*.json; do
  echo "patch $(basename "$patch"):"
  "$tqhost" patch "$patch" --out-dir "$out"
done
echo "demo renders are in $out"
