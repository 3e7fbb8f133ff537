#!/usr/bin/env bash
# Renders every example patch and keeps the result as a small reference file (16-bit FLAC, or
# the MIDI list as text) in examples/reference/ (examples/sounds/reference/ for the sound
# examples). Run it after a change that is meant to change a module's sound; the
# tests null-test fresh renders against these files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tqhost="$root/build/linux/tools/tqhost/tqhost"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The example patches, and the sound examples of the release (examples/sounds/, whose renders
# are the "after" files of the package).
for dir in "$root/examples" "$root/examples/sounds"; do
  rm -rf "$tmp/out"
  mkdir -p "$dir/reference" "$tmp/out"
  for patch in "$dir"/*.json; do
    "$tqhost" patch "$patch" --out-dir "$tmp/out" >/dev/null
  done
  for list in "$tmp"/out/*.txt; do
    [ -e "$list" ] || continue
    cp "$list" "$dir/reference/"
    echo "reference ${dir#"$root"/}/reference/$(basename "$list")"
  done
  for wav in "$tmp"/out/*.wav; do
    name=$(basename "$wav" .wav)
    /usr/bin/python3 -c 'import sys, soundfile as sf; d, r = sf.read(sys.argv[1]); sf.write(sys.argv[2], d, r, subtype="PCM_16")' \
      "$wav" "$dir/reference/$name.flac"
    echo "reference ${dir#"$root"/}/reference/$name.flac"
  done
done
