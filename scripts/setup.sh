#!/usr/bin/env bash
# Fresh Debian machine to a working project: installs what is missing, builds both flavours
# into dist/, then runs the demo renders with tqhost.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/demo.sh"
