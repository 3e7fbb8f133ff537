#!/usr/bin/env bash
# Runs every test: the format check, native (plain, with address/undefined-behaviour sanitizers,
# the threaded tests with the thread sanitizer) and the 32-bit Windows build under Wine.
# Builds what is missing first; dependencies come from scripts/install-deps.sh.
#   scripts/test.sh           everything (what CI runs)
#   scripts/test.sh --quick   the native build and its tests only, for the edit-test loop
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

if [ "${1:-}" = "--quick" ]; then
  cmake -S "$root" -B "$root/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/linux" -j "$jobs"
  ctest --test-dir "$root/build/linux" --output-on-failure -j "$jobs"
  echo "native tests passed (quick run: no sanitizers, no Windows build)"
  exit 0
elif [ -n "${1:-}" ]; then
  echo "usage: scripts/test.sh [--quick]" >&2
  exit 2
fi

# Wine: quiet, no prompts for optional components, its own prefix inside the build folder.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$root/build/wineprefix"

echo "== format (scripts/format.sh rewrites what differs)"
"$root/scripts/format.sh" --check

"$root/scripts/build.sh"

cmake -S "$root" -B "$root/build/linux-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTQ_SANITIZE=ON -DTQ_BUILD_BENCH=OFF -DTQ_BUILD_TOOL=ON >/dev/null
cmake --build "$root/build/linux-sanitize" -j "$jobs"

echo "== native tests"
ctest --test-dir "$root/build/linux" --output-on-failure -j "$jobs"
echo "== native tests with address and undefined-behaviour sanitizers"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$root/build/linux-sanitize" --output-on-failure -j "$jobs"
echo "== threaded tests with the thread sanitizer"
cmake -S "$root" -B "$root/build/linux-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTQ_SANITIZE_THREAD=ON -DTQ_BUILD_BENCH=OFF -DTQ_BUILD_TOOL=OFF >/dev/null
cmake --build "$root/build/linux-tsan" -j "$jobs" --target test_threads
ctest --test-dir "$root/build/linux-tsan" -R "^test_threads[.]" --no-tests=error --output-on-failure
echo "== 32-bit Windows tests under Wine"
# Every test case runs as a program of its own. The packaged server quits as soon as its last
# program ends, and a program starting just then can lose its connection: keep one server
# running for the whole run (started before wineboot, so that the services it brings up belong
# to no test's output), and stop it at the end.
wineserver -k >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX"  # the server works in the prefix's folder, which a fresh clone lacks
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot -i >/dev/null 2>&1 || true
# A test program very rarely dies under Wine while exiting, after its test has passed (seen
# twice in one run of 503, never when those programs ran again, alone or in parallel): failed
# tests get one more run, and the ones that needed it are named. A test that fails twice fails.
if ! ctest --test-dir "$root/build/win32" --output-on-failure -j "$jobs" --timeout 600; then
  failed=$(sed 's/^/  /' "$root/build/win32/Testing/Temporary/LastTestsFailed.log")
  echo "== running the failed Win32 tests once more"
  ctest --test-dir "$root/build/win32" --rerun-failed --output-on-failure --timeout 600
  echo "WARNING: these Win32 tests passed only on their second run under Wine:"
  echo "$failed"
fi
# Kept for CI: tqhost.exe validate --level 2 of every Win32 deliverable (test tqhost_exe_deliverables).
mkdir -p "$root/build/reports"
cp "$root/build/win32/reports/deliverables.xml" "$root/build/reports/win32-deliverables.xml"
echo "JUnit report of the Win32 deliverables: build/reports/win32-deliverables.xml"
echo "all tests passed"
