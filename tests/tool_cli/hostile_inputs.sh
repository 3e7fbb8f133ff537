#!/usr/bin/env bash
# tqhost against hostile and careless input: every case expects its exit status (0 success,
# 1 a check or comparison failed, 2 bad usage, bad input or an I/O error) and, when it fails, one
# line that names the culprit. A crash, a hang or a sanitizer report fails the case. Every input
# file is made here.
# Usage: hostile_inputs.sh TQHOST PLUGIN_DIR
set -uo pipefail
tqhost=$1
dist=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
cases=0

# check STATUS REGEX -- ARGS...: the exit status must be STATUS; a failure (1 or 2) prints exactly
# one line on standard error (status 2) or its verdict on standard output (status 1) matching
# REGEX; a success's output matches REGEX.
check() {
  local want=$1 regex=$2; shift 3
  local status
  timeout 300 "$tqhost" "$@" >"$tmp/out" 2>"$tmp/err"; status=$?
  cases=$((cases + 1))
  local why=""
  if [ $status -eq 124 ]; then why="hung"
  elif [ $status -ge 128 ]; then why="crashed (signal $((status - 128)))"
  elif [ $status -ne "$want" ]; then why="status $status, expected $want"
  elif [ "$want" = 2 ] && [ "$(wc -l <"$tmp/err")" -ne 1 ]; then why="not one line on standard error"
  elif [ "$want" = 2 ] && ! grep -qE -- "$regex" "$tmp/err"; then why="message does not match /$regex/"
  elif [ "$want" != 2 ] && ! grep -qE -- "$regex" "$tmp/out"; then why="output does not match /$regex/"
  elif [ "$want" != 2 ] && grep -qE "ERROR: AddressSanitizer|runtime error:" "$tmp/err"; then why="sanitizer report"
  fi
  if [ -z "$why" ]; then
    echo "ok   [$want] $*"
  else
    echo "FAIL [$want] $*: $why"; sed 's/^/     | /' "$tmp/out" "$tmp/err" | head -20
    failures=$((failures + 1))
  fi
}

ladder="$dist/tq_ladderdual.tqm"
phaser="$dist/tq_phaser.tqp"
reverb="$dist/tq_reverb.tqp"
tempo="$dist/Module.dll"
learn="$dist/tq_midilearn.tqm"

# --- Input files, made by the tool itself from generated sources.
mkpatch() {  # mkpatch NAME RATE SECONDS SOURCES_JSON PINS_JSON
  cat >"$tmp/$1.json" <<JSON
{ "rate": $2, "seconds": $3, "instances": [ { "name": "t", "plugin": "Module.dll" } ],
  "sources": $4, "outputs": [ { "file": "$1.wav", "pins": $5 } ] }
JSON
  "$tqhost" patch "$tmp/$1.json" --plugins "$dist" >/dev/null || { echo "FAIL cannot make $1.wav"; exit 1; }
}
sine='[ { "name": "s", "type": "sine", "frequency": 440, "level": 0.5 } ]'
mkpatch mono 44100 0.2 "$sine" '["s"]'
mkpatch stereo 44100 0.2 "$sine" '["s", "s"]'
mkpatch three 44100 0.2 "$sine" '["s", "s", "s"]'
mkpatch at48k 48000 0.2 "$sine" '["s"]'
mkpatch half 44100 0.2 '[ { "name": "s", "type": "sine", "frequency": 440, "level": 0.25 } ]' '["s"]'
mkpatch inverted 44100 0.2 '[ { "name": "s", "type": "sine", "frequency": 440, "level": -0.5 } ]' '["s"]'
mkpatch click 44100 0.2 '[ { "name": "s", "type": "impulse", "from": 0.05, "level": 0.5 } ]' '["s"]'
mkpatch later 44100 0.2 '[ { "name": "s", "type": "impulse", "from": 0.06, "level": 0.5 } ]' '["s"]'
# A header that promises 0.2 s of audio with none of it there.
head -c 100 "$tmp/mono.wav" >"$tmp/truncated.wav"
mkdir "$tmp/folder.wav" "$tmp/folder.json"
# A float WAV with a NaN at frame 3: the data chunk of a silent render, one sample patched.
"$tqhost" render "$ladder" --seconds 0.01 --out "$tmp/silent.wav" >/dev/null
cp "$tmp/silent.wav" "$tmp/nan.wav"
offset=$(( $(grep -obUa data "$tmp/nan.wav" | head -1 | cut -d: -f1) + 8 + 3 * 8 ))  # frame 3
offset=$((offset + 4))  # channel 1
printf '\x00\x00\xc0\x7f' | dd of="$tmp/nan.wav" bs=1 seek=$offset conv=notrunc status=none

# --- Exit statuses and usage.
check 0 '^tqhost [0-9]+\.[0-9]+\.[0-9]+$' -- --version
check 2 'subcommand is required' --
check 2 'PLUGIN is required' -- render --out "$tmp/o.wav"
check 2 'unknown|not expected|extra' -- render "$ladder" --out "$tmp/o.wav" --frobnicate 3

# --- Crashes, hangs, lost data.
check 2 'patch .*folder.json: not a file' -- patch "$tmp/folder.json"
check 2 'folder.wav: not a file' -- render "$ladder" --in "$tmp/folder.wav" --out "$tmp/o.wav"
check 2 'truncated.wav is truncated' -- render "$ladder" --in "$tmp/truncated.wav" --out "$tmp/o.wav"
check 2 'truncated.wav is truncated' -- diff "$tmp/mono.wav" "$tmp/truncated.wav"
check 2 "beyond the host's 32-bit sample clock" -- render "$tempo" --rate 768000 --seconds 3600 --out "$tmp/o.wav"
check 2 'is the input file' -- render "$ladder" --in "$tmp/mono.wav" --out "$tmp/mono.wav"

# --- Values that pass silently.
check 2 'bad value "7" for pin "FiltMode1": not in its list \(LP=0, BP=1, HP=2, BYPASS=3\)' -- render "$ladder" --out "$tmp/o.wav" --set FiltMode1=7
check 2 'bad value "9" for pin "Stages": not a whole number from 1 to 6' -- render "$phaser" --out "$tmp/o.wav" --set Stages=9
check 2 'bad value "5" for pin "Cutoff1": .*did you mean 5V\?' -- render "$ladder" --out "$tmp/o.wav" --set Cutoff1=5
check 2 'bad value "11V" for pin "Cutoff1": outside the range -10 V to 10 V' -- render "$ladder" --out "$tmp/o.wav" --set Cutoff1=11V
check 2 'bad value "1e39" for pin "Cutoff1"' -- render "$ladder" --out "$tmp/o.wav" --set Cutoff1=1e39
check 2 'bad value "inf" for pin "Cutoff1": not a finite number' -- render "$ladder" --out "$tmp/o.wav" --set Cutoff1=inf
check 2 'bad value "Notch" for pin "FiltMode1"' -- render "$ladder" --out "$tmp/o.wav" --set FiltMode1=Notch
check 2 'bad --tempo' -- render "$tempo" --out "$tmp/o.wav" --tempo 0
check 2 'bad --tempo' -- render "$tempo" --out "$tmp/o.wav" --tempo nan
check 2 'bad --tempo' -- render "$tempo" --out "$tmp/o.wav" --tempo inf
check 2 'bad --seconds' -- validate "$tempo" --seconds 0
check 2 'bad --seconds' -- validate "$tempo" --seconds nan
check 2 'no such plug-in file: .*nothing.tqm' -- validate "$tmp/nothing.tqm"
check 2 'bad --tolerance "0.001"' -- diff "$tmp/mono.wav" "$tmp/mono.wav" --tolerance 0.001
check 2 'bad --tolerance "infdB"' -- diff "$tmp/mono.wav" "$tmp/mono.wav" --tolerance infdB
check 1 'nan.wav has NaN at frame 3 channel 1' -- diff "$tmp/silent.wav" "$tmp/nan.wav"
check 1 'differ only by gain \(B is -6.02 dB of A\)' -- diff "$tmp/mono.wav" "$tmp/half.wav"
check 1 'differ only by polarity \(inverted\)$' -- diff "$tmp/mono.wav" "$tmp/inverted.wav"
check 1 'differ only by time offset \(B is 441 frame\(s\) later\)' -- diff "$tmp/click.wav" "$tmp/later.wav"
check 1 '^differ: peak difference' -- diff "$tmp/mono.wav" "$tmp/click.wav"

# MIDI event lists: decimal only, clocks the run can reach, Standard MIDI Files.
printf '2147483600 cc 1 7 100\n' >"$tmp/late.txt"
printf '010 cc 1 7 100\n' >"$tmp/ok.txt"
printf '0 cc 1 0x07 100\n' >"$tmp/hex.txt"
check 0 '^10 cc 1 7 100$' -- midi "$learn" --events "$tmp/ok.txt" --dir "$tmp"
check 2 'hex.txt:1: expected cc CHANNEL' -- midi "$learn" --events "$tmp/hex.txt" --dir "$tmp"
check 2 'expected a sample clock from 0 to [0-9]+' -- midi "$learn" --events "$tmp/late.txt" --dir "$tmp"
check 2 'map path .* is [0-9]+ bytes long; the module takes at most 255' -- midi "$learn" --events "$tmp/ok.txt" --map "$tmp/$(printf 'm%.0s' $(seq 300))"
check 2 'bad --rate' -- midi "$learn" --events "$tmp/ok.txt" --dir "$tmp" --rate 10
# Type 1, 96 pulses a quarter note, 120 BPM in the tempo track: the controller at 0.5 s, the
# note at 1 s. The same file cut short, and one of type 2.
smf() {  # smf FORMAT: header and two tracks, as bytes
  printf 'MThd\x00\x00\x00\x06\x00\x0'"$1"'\x00\x02\x00\x60'
  printf 'MTrk\x00\x00\x00\x0b\x00\xff\x51\x03\x07\xa1\x20\x00\xff\x2f\x00'
  printf 'MTrk\x00\x00\x00\x0c\x60\xb0\x07\x64\x60\x90\x3c\x5a\x00\xff\x2f\x00'
}
smf 1 >"$tmp/song.mid"
smf 2 >"$tmp/type2.mid"
head -c 30 "$tmp/song.mid" >"$tmp/cut.mid"
check 0 '^22050 cc 1 7 100$' -- midi "$learn" --events "$tmp/song.mid" --dir "$tmp"
check 0 '^48000 on 1 60 90$' -- midi "$learn" --events "$tmp/song.mid" --dir "$tmp" --rate 48000
check 2 'cut.mid: track 1 is cut short' -- midi "$learn" --events "$tmp/cut.mid" --dir "$tmp"
check 2 'type2.mid: a type 2 file' -- midi "$learn" --events "$tmp/type2.mid" --dir "$tmp"

# --- Patch files: keys, types, wires, MIDI, sources, plug-in paths, bounds.
patchcase() {  # patchcase STATUS REGEX BODY: the body goes inside { ... } after a working instance
  local file="$tmp/p$cases.json"
  printf '{ "seconds": 0.1, %s }\n' "$3" >"$file"
  check "$1" "$2" -- patch "$file" --plugins "$dist" --out-dir "$tmp/pout"
}
ok_inst='"instances": [ { "name": "f", "plugin": "tq_ladderdual.tqm" } ]'
ok_out='"outputs": [ { "file": "o.wav", "pins": ["f.Output L"] } ]'
patchcase 0 'wrote .*o.wav' "$ok_inst, $ok_out"
patchcase 2 'frobs: unknown key' "$ok_inst, $ok_out, \"frobs\": 1"
patchcase 2 'instances\[1\]\.sett: unknown key' "\"instances\": [ { \"name\": \"f\", \"plugin\": \"tq_ladderdual.tqm\" }, { \"name\": \"g\", \"plugin\": \"tq_ladderdual.tqm\", \"sett\": {} } ], $ok_out"
patchcase 2 'rate: expected a number' "\"rate\": \"fast\", $ok_inst, $ok_out"
patchcase 2 'rate: a whole number of Hz' "\"rate\": 1e9, $ok_inst, $ok_out"
patchcase 2 'block: 1 to 65536' "\"block\": 0, $ok_inst, $ok_out"
patchcase 2 'tempo: BPM' "\"tempo\": -5, $ok_inst, $ok_out"
patchcase 2 'instances\[0\]\.name: expected a string' "\"instances\": [ { \"name\": 3, \"plugin\": \"tq_ladderdual.tqm\" } ], $ok_out"
patchcase 2 'no "outputs" and no "midi_log"' "$ok_inst"
patchcase 2 'instances\[0\]\.plugin: "/.*" is an absolute path' "\"instances\": [ { \"name\": \"f\", \"plugin\": \"$dist/tq_ladderdual.tqm\" } ], $ok_out"
patchcase 2 'instances\[0\]\.plugin: "\.\./.*" leaves the plug-in folder' "\"instances\": [ { \"name\": \"f\", \"plugin\": \"../linux-x86_64/tq_ladderdual.tqm\" } ], $ok_out"
patchcase 2 'instances\[0\]\.set\.FiltMode1: bad value "7": not in its list' "\"instances\": [ { \"name\": \"f\", \"plugin\": \"tq_ladderdual.tqm\", \"set\": { \"FiltMode1\": 7 } } ], $ok_out"
patchcase 2 'instances\[0\]\.set\.Cutoff1: bad value "5": .*did you mean 5V' "\"instances\": [ { \"name\": \"f\", \"plugin\": \"tq_ladderdual.tqm\", \"set\": { \"Cutoff1\": 5 } } ], $ok_out"
patchcase 2 'wires\[1\]: f.Input1 L already has a wire' "$ok_inst, $ok_out, \"sources\": [ { \"name\": \"s1\" }, { \"name\": \"s2\" } ], \"wires\": [ { \"from\": \"s1\", \"to\": \"f.Input1 L\" }, { \"from\": \"s2\", \"to\": \"f.Input1 L\" } ]"
patchcase 2 'set\.Input1 L: the pin is wired' "\"instances\": [ { \"name\": \"f\", \"plugin\": \"tq_ladderdual.tqm\", \"set\": { \"Input1 L\": \"1V\" } } ], $ok_out, \"sources\": [ { \"name\": \"s1\" } ], \"wires\": [ { \"from\": \"s1\", \"to\": \"f.Input1 L\" } ]"
midi_inst() { printf '"instances": [ { "name": "m", "plugin": "tq_midilearn.tqm", "midi": [ %s ] } ], "midi_log": "log.txt"' "$1"; }
patchcase 2 'midi\[0\]\.message: byte 300 is outside 0..255' "$(midi_inst '{ "time": 0, "message": [176, 300, 1] }')"
patchcase 2 'midi\[0\]\.message: the first byte must be a status byte' "$(midi_inst '{ "time": 0, "message": [7, 100] }')"
patchcase 2 'midi\[0\]\.time: outside the render' "$(midi_inst '{ "time": 5, "message": [176, 7, 100] }')"
patchcase 2 'sources\[0\]\.path: the file is 48000 Hz but the patch runs at 44100 Hz' "$ok_inst, $ok_out, \"sources\": [ { \"name\": \"s\", \"type\": \"file\", \"path\": \"$tmp/at48k.wav\" } ]"
patchcase 2 'sources\[0\]\.path: .*truncated' "$ok_inst, $ok_out, \"sources\": [ { \"name\": \"s\", \"type\": \"file\", \"path\": \"$tmp/truncated.wav\" } ]"
patchcase 2 'sources\[0\]\.level: expected a number' "$ok_inst, $ok_out, \"sources\": [ { \"name\": \"s\", \"level\": \"loud\" } ]"
patchcase 2 'outputs\[0\]\.file: cannot tell the format of .*o.mp3' "$ok_inst, \"outputs\": [ { \"file\": \"o.mp3\", \"pins\": [\"f.Output L\"] } ]"
patchcase 2 'set\.File Name: the path is longer than the module takes' "\"instances\": [ { \"name\": \"m\", \"plugin\": \"tq_midilearn.tqm\", \"set\": { \"File Name\": \"$(printf 'n%.0s' $(seq 300))\" } } ], \"midi_log\": \"log.txt\""
patchcase 2 'not valid JSON' '"rate": '

# --- Audio in and out.
check 0 'input channel 1 -> "Input1 L".*' -- render "$ladder" --in "$tmp/mono.wav" --out "$tmp/o.wav"
check 0 'input channel 1 -> "Input1 R"' -- render "$ladder" --in "$tmp/mono.wav" --out "$tmp/o.wav"
check 2 'the input has 3 channels but the plug-in has 2 free audio input\(s\); say where they go with --map' -- render "$reverb" --in "$tmp/three.wav" --out "$tmp/o.wav"
check 0 'input channel 3 -> "Input R"' -- render "$reverb" --in "$tmp/three.wav" --out "$tmp/o.wav" --map "1=Input L" --map "3=Input R"
check 2 'bad --map "4=Input L": the input has 3 channel' -- render "$reverb" --in "$tmp/three.wav" --out "$tmp/o.wav" --map "4=Input L"
check 2 'bad --map "1=Nope"' -- render "$reverb" --in "$tmp/three.wav" --out "$tmp/o.wav" --map "1=Nope"
check 2 'cannot tell the format of .*o.mp3' -- render "$ladder" --out "$tmp/o.mp3"
check 2 'bad --bits 12' -- render "$ladder" --out "$tmp/o.wav" --bits 12
check 2 '--tail follows an --in file' -- render "$reverb" --out "$tmp/o.wav" --tail 1
check 0 'wrote .*o.flac \(FLAC 24-bit\)' -- render "$reverb" --in "$tmp/stereo.wav" --out "$tmp/o.flac" --tail 0
check 0 'wrote .*o16.flac \(FLAC 16-bit\)' -- render "$reverb" --in "$tmp/stereo.wav" --out "$tmp/o16.flac" --tail 0 --bits 16
check 0 '52920 frames .*; tail 1.00 s' -- render "$reverb" --in "$tmp/stereo.wav" --out "$tmp/tail.wav" --set RoomSize=9V --set Dry/Wet=5V --tail 1
# Without --seconds the render goes on after the input until the module sleeps: the clipper
# sleeps one block after its input settles, long before the default 5 s.
check 0 'wrote .*c.wav .*; tail 0\.0[0-9] s\)$' -- render "$dist/zv_clipper.tqm" --in "$tmp/stereo.wav" --out "$tmp/c.wav" --set Amount=3V
check 0 '8820 frames at 44100 Hz \([0-9]+ process calls, [0-9]+ skipped while asleep\)$' -- render "$reverb" --in "$tmp/stereo.wav" --out "$tmp/notail.wav" --tail 0

# Progress: on a terminal elapsed, remaining, speed and clipped samples (the tempo output, 12.0,
# is beyond full scale in every sample); nothing at all when standard error is a file.
"$tqhost" render "$tempo" --tempo 120 --seconds 1 --out "$tmp/p.wav" >/dev/null 2>"$tmp/err"
if [ ! -s "$tmp/err" ]; then echo "ok   no progress off a terminal"; else echo "FAIL progress off a terminal: $(cat "$tmp/err")"; failures=$((failures + 1)); fi
if command -v script >/dev/null; then
  out=$(script -qec "'$tqhost' render '$tempo' --tempo 120 --seconds 1 --out '$tmp/p.wav'" /dev/null)
  if grep -qE '100%  elapsed [0-9.]+ s  remaining [0-9.]+ s  [0-9.]+x real time  44100 clipped' <<<"$out"; then
    echo "ok   progress on a terminal"
  else
    echo "FAIL progress on a terminal: $out"; failures=$((failures + 1))
  fi
fi

# The FLAC really is FLAC and holds the same audio as a WAV render, to 24 bits.
"$tqhost" render "$reverb" --in "$tmp/stereo.wav" --out "$tmp/o.wav" --tail 0 >/dev/null
if [ "$(head -c 4 "$tmp/o.flac")" = fLaC ]; then echo "ok   .flac is a FLAC stream"; else echo "FAIL .flac is not a FLAC stream"; failures=$((failures + 1)); fi
check 0 '^match: ' -- diff "$tmp/o.wav" "$tmp/o.flac" --tolerance -130dB
check 1 '^differ: ' -- diff "$tmp/o.wav" "$tmp/o16.flac" --tolerance -130dB

# info: units, lists and the JSON form.
check 0 '"Cutoff1" +in +audio +5 V +-10\.\.10 V' -- info "$ladder"
check 0 '"FiltMode1" +in +enum +0 \(LP\) +LP=0,BP=1,HP=2,BYPASS=3' -- info "$ladder"
"$tqhost" info --json "$ladder" >"$tmp/info.json"
if python3 - "$tmp/info.json" <<'PY'
import json, sys
info = json.load(open(sys.argv[1]))
pins = {p["name"]: p for p in info["pins"]}
c = pins["Cutoff1"]
assert (c["default"], c["unit"], c["range"], c["direction"], c["type"]) == (5, "V", {"min": -10, "max": 10}, "in", "audio"), c
assert [i["label"] for i in pins["FiltMode1"]["list"]] == ["LP", "BP", "HP", "BYPASS"], pins["FiltMode1"]
assert pins["Output L"]["default"] is None and pins["Output L"]["range"] is None
assert all(p["description"] for p in info["pins"]), "a pin without a description"
PY
then echo "ok   info --json"; else echo "FAIL info --json"; failures=$((failures + 1)); fi

echo "$cases cases, $failures failure(s)"
exit $failures
