#!/usr/bin/env bash
# Checks every plug-in in a dist folder: it exports exactly getModuleProperties and makeModule,
# and (Windows) imports only from Windows' own system libraries.
# Usage: check-exports.sh DIST_DIR win32|linux
set -euo pipefail
dir=$1
flavour=$2
allowed_dlls='^(KERNEL32|msvcrt|USER32|ADVAPI32|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
shopt -s nullglob
files=("$dir"/*.tqm "$dir"/*.tqp "$dir"/*.dll)
if [ ${#files[@]} -eq 0 ]; then
  echo "no plug-ins in $dir"; exit 1
fi
for f in "${files[@]}"; do
  if [ "$flavour" = win32 ]; then
    dump=$(i686-w64-mingw32-objdump -p "$f")
    grep -q 'file format pei-i386' <<<"$(i686-w64-mingw32-objdump -f "$f")" || { echo "FAIL $f: not a 32-bit PE file"; status=1; continue; }
    exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on&&/^[ \t]*\[ *[0-9]+\]/{print $NF;next} on{on=0}' <<<"$dump" | sort | tr '\n' ' ')
    imports=$(awk '/DLL Name:/{print $3}' <<<"$dump" | sort -u)
    bad_imports=$(grep -v -i -E "$allowed_dlls" <<<"$imports" || true)
    if [ "$exports" != "getModuleProperties makeModule " ]; then
      echo "FAIL $f: exports [$exports]"; status=1
    elif [ -n "$bad_imports" ]; then
      echo "FAIL $f: imports non-system libraries: $bad_imports"; status=1
    else
      echo "ok   $f: exports [${exports% }], imports [$(tr '\n' ' ' <<<"$imports" | sed 's/ $//')]"
    fi
  else
    exports=$(nm -D --defined-only "$f" | awk '{print $3}' | sort | tr '\n' ' ')
    if [ "$exports" != "getModuleProperties makeModule " ]; then
      echo "FAIL $f: exports [$exports]"; status=1
    else
      echo "ok   $f: exports [${exports% }]"
    fi
  fi
done
exit $status
