#!/usr/bin/env bash
# Renders every example patch afresh and null-tests it against its reference file, so that a
# change in any module's sound is caught. Usage: example_patches.sh TQHOST EXAMPLES_DIR
set -uo pipefail
tqhost=$1
examples=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
# A folder may hold only audio references or only MIDI lists; one with neither tests nothing.
shopt -s nullglob
refs=("$examples"/reference/*.flac "$examples"/reference/*.txt)
if [ ${#refs[@]} -eq 0 ]; then echo "FAIL no reference files in $examples/reference"; exit 1; fi
for patch in "$examples"/*.json; do
  if ! "$tqhost" patch "$patch" --out-dir "$tmp" >"$tmp/log" 2>&1; then
    echo "FAIL $patch: $(cat "$tmp/log")"; failures=$((failures + 1))
  fi
done
for ref in "$examples"/reference/*.flac; do
  name=$(basename "$ref" .flac)
  # 16-bit references and processors whose approximate reciprocals differ in their last bits:
  # -50 dB leaves room for both and still catches any real change of sound.
  if out=$("$tqhost" diff "$ref" "$tmp/$name.wav" --tolerance -50dB); then
    echo "ok   $name: $out"
  else
    echo "FAIL $name: $out"; failures=$((failures + 1))
  fi
done
for ref in "$examples"/reference/*.txt; do
  name=$(basename "$ref")
  if cmp -s "$ref" "$tmp/$name"; then
    echo "ok   $name: the same MIDI"
  else
    echo "FAIL $name: MIDI differs from the reference"; diff "$ref" "$tmp/$name" | head -10; failures=$((failures + 1))
  fi
done
exit $failures
