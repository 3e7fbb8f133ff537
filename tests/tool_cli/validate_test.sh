#!/usr/bin/env bash
# tqhost validate from the outside: plug-ins that crash or hang are reported and the run goes
# on; checks are chosen by name; the reports parse.
# Usage: validate_test.sh PLUGIN_DIR FIXTURE_DIR TQHOST [RUNNER...]
# (RUNNER, for example wine, runs TQHOST; the plug-in paths are then given as the tool sees them.)
set -uo pipefail
dist=$1
fixtures=$2
root_dist=$1  # as given, absolute: on Windows a path from the current drive's root
shift 2
tool=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
windows=0
case "${tool[-1]}" in *.exe) windows=1 ;; esac
# A path as the tool takes it: Wine sees the Linux file system as drive Z:.
tp() { if [ $windows = 1 ]; then echo "Z:$1"; else echo "$1"; fi; }
dist=$(tp "$dist")
fixtures=$(tp "$fixtures")
if [ $windows = 1 ]; then
  crash_text='crashed: exception 0xC0000005 \(access violation\)'
else
  crash_text='crashed: signal 11 \(SIGSEGV'
fi
good="$dist/Module.dll"

# check NAME STATUS ARGS... -- REGEX...: the exit status and every regex on the output (stdout
# and stderr together).
check() {
  local name=$1 want=$2; shift 2
  local args=()
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  local out status
  out=$("${tool[@]}" "${args[@]}" 2>&1 | tr -d "\r"); status=$?  # pipefail: the tool's status; Wine ends lines in CR LF
  local bad=""
  [ $status -eq "$want" ] || bad="status $status, not $want"
  local re
  for re in "$@"; do
    grep -qE -- "$re" <<<"$out" || bad="${bad:+$bad; }no line matching /$re/"
  done
  if [ -z "$bad" ]; then echo "ok   $name"; else echo "FAIL $name: $bad"; echo "$out" | sed 's/^/     | /'; failures=$((failures + 1)); fi
}

quick=(--only properties,record,pins,lifetime,statuses)

# A crashing plug-in is named with the check that ran and the signal; the good one after it passes.
check "crashing factory beside a good plug-in" 1 validate "$fixtures/crashing_factory.tqm" "$good" "${quick[@]}" -- \
  "^$fixtures/crashing_factory.tqm" \
  "FAIL  the instance record.*: the plug-in $crash_text.* during check \"record\"" \
  '^  1 passed, 1 failed, 0 skipped' \
  "^$good \(HostTempo\)" '^  5 passed, 0 failed, 0 skipped' '^2 plug-in\(s\), 1 with failures'
# A hanging plug-in is stopped at its time limit; the good one before it passes.
check "hanging factory beside a good plug-in" 1 validate "$good" "$fixtures/hanging_factory.tqm" "${quick[@]}" --timeout 2 -- \
  '^  5 passed, 0 failed, 0 skipped' \
  "FAIL  the instance record.*: timed out after 2 s \(--timeout\) during check \"record\"" \
  '^2 plug-in\(s\), 1 with failures'
# A log written to a file keeps every line up to the crash and after it.
"${tool[@]}" validate "$fixtures/crashing_factory.tqm" "$good" "${quick[@]}" >"$tmp/log.txt" 2>&1
if grep -q 'crashing_factory.tqm' "$tmp/log.txt" && grep -q 'during check "record"' "$tmp/log.txt" &&
   grep -q '^2 plug-in(s), 1 with failures' "$tmp/log.txt"; then
  echo "ok   a redirected log keeps the crash and the rest"
else
  echo "FAIL a redirected log:"; sed 's/^/     | /' "$tmp/log.txt"; failures=$((failures + 1))
fi

# Named checks.
check "list of checks" 0 validate --list-checks -- \
  '^properties +level 1 ' '^flush-to-zero +level 1 ' '^side-by-side +level 1 ' '^random +level 2 ' '^alloc-calls +level 1 '
check "only one check" 0 validate "$good" --only pins -- '^  pass  pin table$' '^  1 passed, 0 failed, 0 skipped'
check "a level 2 check by name" 0 validate "$good" --only random --seconds 0.1 --seed 9 -- \
  '^validating at level 1, seed 9,' 'pass  randomised controls and events for 0.1.* s \(seed 9\)'
check "no seed without a random check" 0 validate "$good" --only pins -- '^validating at level 1, timeout 30 s per plug-in$'
check "skip" 0 validate "$good" "${quick[@]}" --skip statuses,lifetime -- '^  3 passed, 0 failed'
check "rates and blocks chosen" 0 validate "$good" --only rates-blocks --rates 44100,48000 --blocks 16 --blocks 300 -- \
  'pass  sample rates 44100..48000 Hz, blocks 16..300, split calls'
check "repeat" 0 validate "$good" --only pins --repeat 3 -- '^  1 passed'
check "quiet" 1 validate "$good" "$fixtures/crashing_factory.tqm" "${quick[@]}" --quiet -- \
  "^$fixtures/crashing_factory.tqm \\(Crashing Factory\\)$" 'FAIL  the instance record' '^2 plug-in\(s\), 1 with failures$'
out=$("${tool[@]}" validate "$good" "${quick[@]}" --quiet 2>&1 | tr -d "\r")
if [ "$out" = "1 plug-in(s), 0 with failures" ]; then echo "ok   quiet prints the summary alone"; else
  echo "FAIL quiet on a good plug-in printed: $out"; failures=$((failures + 1)); fi

# Bad usage: one line, status 2.
check "unknown check" 2 validate "$good" --only nope -- '^tqhost: unknown check "nope" \(see --list-checks\)$'
check "bad rate" 2 validate "$good" --rates 44100,500 -- 'bad --rates value 500'
check "bad block" 2 validate "$good" --blocks 0 -- 'bad --blocks value 0'
check "bad timeout" 2 validate "$good" --timeout 0 -- 'bad --timeout'
check "bad repeat" 2 validate "$good" --repeat 0 -- 'bad --repeat'
check "no plug-in" 2 validate -- 'no plug-in named'

# Reports: the JUnit file parses and holds one test case per plug-in and check, the crash as a
# failure with its text; the JSON says the same.
if command -v python3 >/dev/null; then
  "${tool[@]}" validate "$good" "$fixtures/crashing_factory.tqm" "${quick[@]}" --junit "$(tp "$tmp/r.xml")" --json "$(tp "$tmp/r.json")" >/dev/null 2>&1
  python3 - "$tmp/r.xml" "$tmp/r.json" <<'PY' && echo "ok   JUnit and JSON reports" || { echo "FAIL reports"; failures=$((failures + 1)); }
import json, sys
import xml.etree.ElementTree as E
root = E.parse(sys.argv[1]).getroot()
suites = root.findall("testsuite")
assert len(suites) == 2, len(suites)
good, bad = suites
assert [c.get("name") for c in good.findall("testcase")] == ["properties", "record", "pins", "lifetime", "statuses"]
assert all(float(c.get("time")) >= 0 for c in good.iter("testcase"))
assert good.find("testcase/failure") is None and good.get("failures") == "0"
cases = bad.findall("testcase")
assert [c.get("name") for c in cases] == ["properties", "record"], [c.get("name") for c in cases]
failure = cases[1].find("failure")
assert failure is not None and 'crashed' in failure.get("message") and 'during check "record"' in failure.text
assert root.get("tests") == "7" and root.get("failures") == "1"
j = json.load(open(sys.argv[2]))
assert j["failed_plugins"] == 1 and j["seed"] is None
assert [c["status"] for c in j["plugins"][1]["checks"]] == ["pass", "fail"]
assert j["plugins"][0]["module"] == "HostTempo" and j["plugins"][0]["failures"] == 0
PY
fi
check "unwritable report" 2 validate "$good" --junit "$(tp "$tmp/no/such/dir/r.xml")" -- 'cannot write report file'

# A library of the other platform is named as such.
printf 'MZ\x90\x00not really' > "$tmp/other.dll"
printf '\x7fELF not really' > "$tmp/other.so"
printf 'just text' > "$tmp/notes.txt"
if [ $windows = 1 ]; then
  check "a Linux library" 1 validate "$(tp "$tmp/other.so")" -- 'is a Linux shared library, not a Windows DLL: use the native Linux tqhost'
  check "not a library" 2 info "$(tp "$tmp/notes.txt")" -- 'notes.txt: not a 32-bit Windows DLL \(error 193\)$'
else
  check "a Windows DLL" 1 validate "$(tp "$tmp/other.dll")" -- 'is a Windows DLL: use tqhost.exe'
  check "a Windows DLL (info)" 2 info "$(tp "$tmp/other.dll")" -- 'is a Windows DLL: use tqhost.exe'
fi
# A path that starts with "/" is a path on Windows too (from the current drive's root, which
# Wine maps to the Linux root), not a Windows-style option.
case "$root_dist" in
  /*) check "a path from the root" 0 info "$root_dist/Module.dll" -- '^name: +HostTempo' ;;
esac
# The commands that run a plug-in in the tool's own process end with one line naming it when it
# crashes, and the bad-input status; bench names the plug-in it had reached.
if [ $windows = 1 ]; then
  own_crash='exception 0xC0000005 \(access violation\)'
else
  own_crash='signal 11 \(SIGSEGV\)'
fi
check "info of a crashing plug-in" 2 info "$fixtures/crashing_factory.tqm" -- \
  "^tqhost: crashed while running $fixtures/crashing_factory.tqm: $own_crash\$"
check "bench of a crashing plug-in" 2 bench "$good" "$fixtures/crashing_factory.tqm" --seconds 0.05 -- \
  "^tqhost: crashed while running $fixtures/crashing_factory.tqm: $own_crash\$"
# bench: a line per plug-in and setting with two figures; bad usage is refused.
check "bench" 0 bench "$dist/tq_ladderdual.tqm" --seconds 0.05 --set Cutoff1=3V -- \
  '^tq_ladderdual.tqm +fixed +[0-9]+[.][0-9]{2} +[0-9]+[.][0-9]{3}$' '^tq_ladderdual.tqm +streaming +[0-9]+[.][0-9]{2} +[0-9]+[.][0-9]{3}$'
check "bench bad rate" 2 bench "$good" --rate 10 -- 'bad --rate'
check "bench unknown control" 2 bench "$good" --set Nope=1 -- 'names no control'
check "bench value out of range" 2 bench "$dist/tq_ladderdual.tqm" --set Cutoff1=50V -- 'Cutoff1=50V'
exit $failures
