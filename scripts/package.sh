#!/usr/bin/env bash
# Makes the release a musician downloads: dist/tq-modules-<version>-win32.zip, holding the eight
# 32-bit Windows DLLs without symbols or debug information, INSTALL.md, MANUAL.md with its
# pictures, CHANGELOG.md, LICENSE and the sound examples.
# Usage: package.sh [--no-build] [--out-dir DIR]
#   --no-build     package what dist/win32/ holds now (the tests do this), instead of building first
#   --out-dir DIR  write the zip into DIR instead of dist/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=1
out_dir="$root/dist"
while [ $# -gt 0 ]; do
  case $1 in
    --no-build) build=0; shift ;;
    --out-dir) out_dir=$2; shift 2 ;;
    *) echo "package.sh: unknown argument $1 (usage: package.sh [--no-build] [--out-dir DIR])" >&2; exit 2 ;;
  esac
done

# The one version of the build, from the top-level project() call.
version=$(sed -n 's/^project(tq_modules VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; fi

if [ "$build" -eq 1 ]; then
  "$root/scripts/build.sh"
fi

deliverables=(tq_ladderdual.tqm zv_clipper.tqm tq_phaser.tqp tq_reverb.tqp tq_midilearn.tqm
  Module.dll tq_format.tqm tq_dblclickspring.tqm)
docs=(INSTALL.md MANUAL.md CHANGELOG.md LICENSE)

name="tq-modules-$version-win32"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/docs" "$stage/$name/sounds"

for f in "${deliverables[@]}"; do
  if [ ! -f "$root/dist/win32/$f" ]; then
    echo "package.sh: dist/win32/$f is missing (run scripts/build.sh)" >&2; exit 1
  fi
  # --strip-all drops the symbol table and any debug sections; exports, imports, code and the
  # version resource stay as they are.
  # strip would stamp the PE header with the time of stripping; SOURCE_DATE_EPOCH=0 keeps the
  # link's stamp (0, from --no-insert-timestamp), so that one build always packs the same bytes.
  SOURCE_DATE_EPOCH=0 i686-w64-mingw32-strip --strip-all -o "$stage/$name/$f" "$root/dist/win32/$f"
done
for f in "${docs[@]}"; do
  cp "$root/$f" "$stage/$name/"
done
# The manual's pictures, at the paths the manual links them by.
for picture in $(grep -o 'docs/[a-z_]*\.png' "$root/MANUAL.md" | sort -u); do
  cp "$root/$picture" "$stage/$name/docs/"
done
# The sound examples: each dry source as <source>_dry.flac, and its renders through the modules
# (<module>_<source>.flac), made by the patches in examples/sounds/.
shopt -s nullglob
sources=("$root"/examples/sounds/sources/*.flac)
renders=("$root"/examples/sounds/reference/*.flac)
if [ ${#sources[@]} -eq 0 ] || [ ${#renders[@]} -eq 0 ]; then
  echo "package.sh: no sound examples in examples/sounds/" >&2; exit 1
fi
for f in "${sources[@]}"; do cp "$f" "$stage/$name/sounds/$(basename "$f" .flac)_dry.flac"; done
cp "${renders[@]}" "$stage/$name/sounds/"

# Same inputs, same zip: every file dated at the last commit (or 2026-01-01 outside git), in
# sorted order, without extra file attributes.
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1767225600)
find "$stage/$name" -exec touch -h -d "@$stamp" {} +
mkdir -p "$out_dir"
zip_path="$(cd "$out_dir" && pwd)/$name.zip"
rm -f "$zip_path"
(cd "$stage" && find "$name" -type f | LC_ALL=C sort | zip -X -q -9 "$zip_path" -@)
echo "$zip_path"
