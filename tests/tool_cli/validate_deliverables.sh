#!/usr/bin/env bash
# Every deliverable passes tqhost validate at level 2; the JUnit report is kept for CI and must
# parse, with one test case per deliverable and check and no failure.
# Usage: validate_deliverables.sh PLUGIN_DIR REPORT_DIR TQHOST [RUNNER...]
set -uo pipefail
dist=$1
reports=$2
shift 2
tool=("$@")
mkdir -p "$reports"
prefix=""
case "${tool[-1]}" in *.exe) prefix="Z:" ;; esac  # Wine sees the Linux file system as drive Z:
deliverables=(tq_ladderdual.tqm zv_clipper.tqm tq_phaser.tqp tq_reverb.tqp tq_midilearn.tqm Module.dll tq_format.tqm
  tq_dblclickspring.tqm)
args=()
for d in "${deliverables[@]}"; do args+=("$prefix$dist/$d"); done
report="$reports/deliverables.xml"
rm -f "$report"
"${tool[@]}" validate "${args[@]}" --level 2 --seconds 0.5 --seed 14 --timeout 300 --junit "$prefix$report"
status=$?
if [ $status -ne 0 ]; then echo "FAIL validate --level 2 of the deliverables: status $status"; exit 1; fi
python3 - "$report" "${#deliverables[@]}" <<'PY' || exit 1
import sys
import xml.etree.ElementTree as E
root = E.parse(sys.argv[1]).getroot()
suites = root.findall("testsuite")
assert len(suites) == int(sys.argv[2]), "%d suites" % len(suites)
for s in suites:
    names = [c.get("name") for c in s.findall("testcase")]
    assert "random" in names and "flush-to-zero" in names, (s.get("name"), names)
    assert s.find("testcase/failure") is None, s.get("name")
print("ok   JUnit report of %d deliverables, %s test cases, no failure" % (len(suites), root.get("tests")))
PY
