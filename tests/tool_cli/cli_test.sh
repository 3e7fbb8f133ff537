#!/usr/bin/env bash
# tqhost from the outside: what it prints and how it fails.
# Usage: cli_test.sh TQHOST PLUGIN_DIR FIXTURE_DIR
set -uo pipefail
tqhost=$1
dist=$2
fixtures=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# expect STATUS REGEX -- ARGS...: exit status STATUS (0 success, 2 bad input), and output
# (stdout+stderr) matching REGEX; a failure says so in one line.
expect() {
  local want=$1 regex=$2; shift 3
  local out status
  out=$("$tqhost" "$@" 2>&1); status=$?
  local ok=1
  if [ $status -ne "$want" ]; then ok=0; fi
  if ! grep -qE "$regex" <<<"$out"; then ok=0; fi
  if [ "$want" != 0 ] && [ "$(wc -l <<<"$out")" -ne 1 ]; then ok=0; fi
  if [ $ok -eq 1 ]; then echo "ok   $*"; else echo "FAIL $* (status $status): $out"; failures=$((failures + 1)); fi
}

plugin="$dist/Module.dll"
expect 0 '"Tempo Out" +out +audio' -- info "$plugin"
expect 2 'no such file: .*missing.dll' -- info "$tmp/missing.dll"
echo "not a library" > "$tmp/fake.dll"
expect 2 'cannot load .*fake.dll' -- info "$tmp/fake.dll"
expect 2 'unknown pin "Nope"' -- render "$plugin" --out "$tmp/o.wav" --set "Nope=1"
expect 2 'pin "Tempo Out" is an output' -- render "$plugin" --out "$tmp/o.wav" --set "Tempo Out=1"
expect 2 'bad --set "novalue"' -- render "$plugin" --out "$tmp/o.wav" --set "novalue"
expect 2 'cannot read audio file' -- render "$plugin" --out "$tmp/o.wav" --in "$tmp/fake.dll"
expect 2 'bad --seconds' -- render "$plugin" --out "$tmp/o.wav" --seconds -1
expect 0 'wrote .*1 channel\(s\), 4410 frames at 44100 Hz' -- render "$plugin" --out "$tmp/t.wav" --tempo 120 --seconds 0.1
# A plug-in that crashes half-way through a render: one line, the bad-input status, and the
# output file it had begun is gone.
expect 2 "^tqhost: crashed while running $fixtures/crashing_process.tqm: signal 11 \(SIGSEGV\)\$" -- \
  render "$fixtures/crashing_process.tqm" --out "$tmp/crash.wav" --seconds 1
if [ -e "$tmp/crash.wav" ]; then
  echo "FAIL a crashed render left its output file behind"
  failures=$((failures + 1))
fi
# The same in a patch: the patch is named, its output files are gone.
cat >"$tmp/crash.json" <<'JSON'
{ "rate": 44100, "block": 256, "seconds": 1,
  "instances": [ { "name": "c", "plugin": "crashing_process.tqm" } ],
  "outputs": [ { "file": "crash_patch.wav", "pins": ["c.Out L", "c.Out R"] } ] }
JSON
expect 2 "^tqhost: crashed while running the patch $tmp/crash.json: signal 11 \(SIGSEGV\)\$" -- \
  patch "$tmp/crash.json" --plugins "$fixtures" --quiet
if [ -e "$tmp/crash_patch.wav" ]; then
  echo "FAIL a crashed patch left its output file behind"
  failures=$((failures + 1))
fi

# validate: a sound plug-in passes; the faulty fixture's allocations are counted for real.
expect 0 '0 with failures' -- validate "$plugin" --level 2 --seconds 0.2 --seed 5
out=$("$tqhost" validate "$fixtures/faulty.tqm" 2>&1); status=$?
if [ $status -ne 0 ] && grep -q 'FAIL  no allocation inside process calls' <<<"$out" && grep -q 'FAIL  silence protocol' <<<"$out"; then
  echo "ok   validate names the faulty fixture's faults"
else
  echo "FAIL validate on the faulty fixture (status $status): $out"; failures=$((failures + 1))
fi

# diff: a render matches itself and not a different one.
"$tqhost" render "$plugin" --out "$tmp/t90.wav" --tempo 90 --seconds 0.1 >/dev/null
expect 0 '^match: ' -- diff "$tmp/t.wav" "$tmp/t.wav"
out=$("$tqhost" diff "$tmp/t.wav" "$tmp/t90.wav" --tolerance -60dB 2>&1); status=$?
if [ $status -eq 1 ] && grep -q '^differ: peak difference 9.5 dB' <<<"$out"; then echo "ok   diff tells 12.0 from 9.0"; else echo "FAIL diff (status $status): $out"; failures=$((failures + 1)); fi
expect 2 'bad --tolerance' -- diff "$tmp/t.wav" "$tmp/t.wav" --tolerance loud

# midi: a learned controller is renumbered on its way out, and the map file keeps it.
if [ -f "$dist/tq_midilearn.tqm" ]; then
  printf '0 set Learn=1\n5 cc 1 7 100\n6 set Comm=2560\n20 cc 1 7 33\n30 cc 1 8 1\n' > "$tmp/learn.txt"
  out=$("$tqhost" midi "$dist/tq_midilearn.tqm" --events "$tmp/learn.txt" --dir "$tmp" 2>&1); status=$?
  if [ $status -eq 0 ] && grep -qx '20 cc 1 10 33' <<<"$out" && grep -qx '30 cc 1 8 1' <<<"$out" &&
     [ "$(od -An -tu1 -j7 -N1 "$tmp/MidiLearnCC.dat" | tr -d ' ')" = 10 ] && [ "$(stat -c %s "$tmp/MidiLearnCC.dat")" = 129 ]; then
    echo "ok   midi learns controller 7 as 10 and writes the map"
  else
    echo "FAIL midi learn (status $status): $out"; failures=$((failures + 1))
  fi
else
  echo "FAIL no tq_midilearn.tqm in $dist"; failures=$((failures + 1))
fi

# The render holds 12.0 (120 BPM x 0.1) from the first sample on.
if command -v python3 >/dev/null; then
  python3 - "$tmp/t.wav" <<'PY' || failures=$((failures + 1))
import struct, sys
data = open(sys.argv[1], "rb").read()
i = data.index(b"data") + 8
values = struct.unpack("<4410f", data[i:i + 4410 * 4])
assert all(v == 12.0 for v in values), "tempo output is not 12.0 throughout"
print("ok   rendered tempo is 12.0")
PY
fi
exit $failures
