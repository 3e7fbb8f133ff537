#!/usr/bin/env bash
# Reads the Windows version resource of every deliverable back with MinGW's windres and checks
# what the file's Properties in Windows show: file and product version, the module's name as file
# description, product name, original file name and copyright.
# Usage: version_resource.sh DIR VERSION [TQHOST NATIVE_DIR]
# With TQHOST and NATIVE_DIR, the file description must equal the name that the native build of
# the same module reports (tqhost info --json); without them it must be at least non-empty.
set -uo pipefail
dir=$1
version=$2
tqhost=${3:-}
native=${4:-}
deliverables=(tq_format.tqm tq_ladderdual.tqm zv_clipper.tqm tq_phaser.tqp tq_midilearn.tqm
  tq_reverb.tqp Module.dll tq_dblclickspring.tqm)
IFS=. read -r major minor patch <<<"$version"
if [ -n "$tqhost" ] && [ ! -x "$tqhost" ]; then
  echo "FAIL no native tool at $tqhost (build the native flavour first: scripts/build.sh)"; exit 1
fi
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# value RC KEY: the text of VALUE "KEY", "text" in windres' rc output.
value() { sed -n "s/^ *VALUE \"$2\", \"\(.*\)\"\$/\1/p" <<<"$1"; }

for file in "${deliverables[@]}"; do
  path="$dir/$file"
  if [ ! -f "$path" ]; then fail "$file: missing from $dir"; continue; fi
  if ! rc=$(i686-w64-mingw32-windres -i "$path" -O rc 2>&1); then
    fail "$file: windres cannot read its resources: $rc"; continue
  fi
  if ! grep -q 'VERSIONINFO' <<<"$rc"; then fail "$file: no version resource"; continue; fi
  problems=()
  grep -Eq "^ *FILEVERSION $major, $minor, $patch, 0\$" <<<"$rc" || problems+=("FILEVERSION is not $major,$minor,$patch,0")
  grep -Eq "^ *PRODUCTVERSION $major, $minor, $patch, 0\$" <<<"$rc" || problems+=("PRODUCTVERSION is not $major,$minor,$patch,0")
  grep -Eq '^ *FILETYPE 0x2$' <<<"$rc" || problems+=("FILETYPE is not a DLL")
  [ "$(value "$rc" FileVersion)" = "$version" ] || problems+=("FileVersion '$(value "$rc" FileVersion)' is not $version")
  [ "$(value "$rc" ProductVersion)" = "$version" ] || problems+=("ProductVersion '$(value "$rc" ProductVersion)' is not $version")
  [ "$(value "$rc" OriginalFilename)" = "$file" ] || problems+=("OriginalFilename '$(value "$rc" OriginalFilename)' is not $file")
  [ "$(value "$rc" ProductName)" = "tq modules" ] || problems+=("ProductName '$(value "$rc" ProductName)' is not 'tq modules'")
  grep -q '^Copyright (c) [0-9]\{4\} ' <<<"$(value "$rc" LegalCopyright)" || problems+=("LegalCopyright '$(value "$rc" LegalCopyright)' names no year and holder")
  description=$(value "$rc" FileDescription)
  if [ -n "$tqhost" ]; then
    name=$("$tqhost" info "$native/$file" --json | /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["name"])')
    [ "$description" = "$name" ] || problems+=("FileDescription '$description' is not the module's name '$name'")
  else
    [ -n "$description" ] || problems+=("FileDescription is empty")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok   $file: $description $(value "$rc" FileVersion)"
  else
    for p in "${problems[@]}"; do fail "$file: $p"; done
  fi
done
exit $((failures > 0))
