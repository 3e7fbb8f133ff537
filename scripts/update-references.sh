#!/usr/bin/env bash
# Renders every example patch and keeps the result as a small reference file (16-bit FLAC, or
# the MIDI list as text) in
# examples/reference/. Run it after a change that is meant to change a module's sound; the
# tests null-test fresh renders against these files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tqhost="$root/build/linux/tools/tqhost/tqhost"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$root/examples/reference"
for patch in "$root"/examples/*.json; do
  "$tqhost" patch "$patch" --out-dir "$tmp" >/dev/null
done
for list in "$tmp"/*.txt; do
  cp "$list" "$root/examples/reference/"
  echo "reference examples/reference/$(basename "$list")"
done
for wav in "$tmp"/*.wav; do
  name=$(basename "$wav" .wav)
  /usr/bin/python3 -c 'import sys, soundfile as sf; d, r = sf.read(sys.argv[1]); sf.write(sys.argv[2], d, r, subtype="PCM_16")' \
    "$wav" "$root/examples/reference/$name.flac"
  echo "reference examples/reference/$name.flac"
done
