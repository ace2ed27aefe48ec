#!/usr/bin/env bash
# Sets everything up, builds, and starts minizum.exe under Wine. With a display it runs there until
# you exit it (float window menu); without one it runs under Xvfb, saves a screenshot and stops.
#   tools/run.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
"$top/tools/build.sh" "$build"
export MINIZUM_WINE_GRAPHICS=x11
if [ -n "${DISPLAY:-}" ]; then
  exec "$build/wine-run.sh" "$build/bin/minizum.exe"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$top/tools/screenshot.sh" "$build"
