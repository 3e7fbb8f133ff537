#!/usr/bin/env bash
# Makes the release zip from what dist/win32/ holds, unpacks it and checks what a musician gets:
# the file list, the DLLs stripped but with the same code, the two exports and system-only
# imports, every version resource, the manual's pictures, and then runs the Windows test programs
# under Wine on the unpacked DLLs (TQ_PLUGIN_DIR), the validator's deliverables test included.
# Usage: package_test.sh ROOT WIN32_BUILD_DIR VERSION TQHOST NATIVE_DIR
set -uo pipefail
root=$1
build=$2
version=$3
tqhost=$4
native=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

if ! zip_path=$("$root/scripts/package.sh" --no-build --out-dir "$tmp/out" 2>"$tmp/err"); then
  echo "FAIL package.sh: $(cat "$tmp/err")"; exit 1
fi
name="tq-modules-$version-win32"
[ "$(basename "$zip_path")" = "$name.zip" ] || fail "zip is named $(basename "$zip_path"), not $name.zip"

# The exact list of files, all inside one folder named like the zip.
deliverables=(Module.dll tq_dblclickspring.tqm tq_format.tqm tq_ladderdual.tqm tq_midilearn.tqm
  tq_phaser.tqp tq_reverb.tqp zv_clipper.tqm)
{
  for f in "${deliverables[@]}" CHANGELOG.md INSTALL.md LICENSE MANUAL.md; do echo "$name/$f"; done
  grep -o 'docs/[a-z_]*\.png' "$root/MANUAL.md" | sort -u | sed "s|^|$name/|"
  for f in "$root"/examples/sounds/sources/*.flac; do echo "$name/sounds/$(basename "$f" .flac)_dry.flac"; done
  for f in "$root"/examples/sounds/reference/*.flac; do echo "$name/sounds/$(basename "$f")"; done
} | LC_ALL=C sort >"$tmp/expected"
unzip -Z1 "$zip_path" | grep -v '/$' | LC_ALL=C sort >"$tmp/actual"
if cmp -s "$tmp/expected" "$tmp/actual"; then
  echo "ok   contents: $(wc -l <"$tmp/actual") files"
else
  fail "contents differ from the expected list (< expected, > in the zip):"; diff "$tmp/expected" "$tmp/actual"
fi
grep -q 'sounds/' "$tmp/actual" || fail "no sound examples in the zip"
grep -q 'docs/.*\.png' "$tmp/actual" || fail "no pictures in the zip"

unzip -q "$zip_path" -d "$tmp/x" || { fail "unzip failed"; exit 1; }
dir="$tmp/x/$name"
for f in INSTALL.md MANUAL.md CHANGELOG.md LICENSE; do
  cmp -s "$root/$f" "$dir/$f" || fail "$f in the zip is not the project's"
done
grep -q "^## \[$version\]" "$dir/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $version"
grep -q '^MIT License' "$dir/LICENSE" || fail "LICENSE is not the MIT licence"

# Stripped: no symbol table, no debug sections; the code and data the host runs are unchanged.
for f in "${deliverables[@]}"; do
  [ -f "$dir/$f" ] || continue
  if i686-w64-mingw32-objdump -h "$dir/$f" | grep -q '\.debug'; then fail "$f: debug sections left"; fi
  if ! i686-w64-mingw32-objdump -t "$dir/$f" | grep -q 'no symbols'; then fail "$f: symbol table left"; fi
  for section in .text .rdata .data; do
    i686-w64-mingw32-objcopy -O binary -j "$section" "$root/dist/win32/$f" "$tmp/built.bin"
    i686-w64-mingw32-objcopy -O binary -j "$section" "$dir/$f" "$tmp/packed.bin"
    cmp -s "$tmp/built.bin" "$tmp/packed.bin" || fail "$f: section $section differs from the build's"
  done
  stamp() { i686-w64-mingw32-objdump -p "$1" | grep -m1 '^Time/Date'; }
  [ "$(stamp "$dir/$f")" = "$(stamp "$root/dist/win32/$f")" ] || fail "$f: header time stamp differs from the build's: $(stamp "$dir/$f")"
  echo "ok   $f: stripped, $(stat -c %s "$root/dist/win32/$f") -> $(stat -c %s "$dir/$f") bytes, same code"
done

bash "$root/scripts/check-exports.sh" "$dir" win32 || fail "exports or imports of the packaged DLLs"
bash "$root/tests/release/version_resource.sh" "$dir" "$version" "$tqhost" "$native" || fail "version resources of the packaged DLLs"

# Every Windows test program, run under Wine on the unpacked DLLs.
shopt -s nullglob
programs=("$build"/tests/test_*.exe)
[ ${#programs[@]} -gt 0 ] || fail "no Windows test programs in $build/tests"
for program in "${programs[@]}"; do
  log="$tmp/$(basename "$program").log"
  if TQ_PLUGIN_DIR="Z:$dir" wine "$program" >"$log" 2>&1 && grep -q '^\[  PASSED  \]' "$log"; then
    echo "ok   $(basename "$program") under Wine on the packaged DLLs: $(grep '^\[  PASSED  \]' "$log")"
  else
    fail "$(basename "$program") under Wine on the packaged DLLs:"; tail -30 "$log"
  fi
done
validator_log="$tmp/test_validator.exe.log"
passed=$(grep -c '^\[       OK \] Dist/Deliverable\.PassesTheValidator/' "$validator_log" 2>/dev/null)
[ "${passed:-0}" -eq 8 ] || fail "the validator passed ${passed:-0} packaged deliverables, not 8"
[ $failures -eq 0 ] && echo "package $name.zip: all checks passed"
exit $((failures > 0))
