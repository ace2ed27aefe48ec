#!/usr/bin/env bash
# Sets everything up, builds, and runs every test under Wine. Exit code 0 only when all pass.
#   tools/test.sh [build-dir] [extra ctest arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
"$top/tools/build.sh" "$build"
# A wineserver left running would hold our output open: stop it whatever happens.
stop_wine() {
  for p in "$build"/wineprefix-*/; do
    [ -d "$p" ] && WINEPREFIX="$p" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  done
}
trap stop_wine EXIT
# Most tests are short programs sharing the null prefix. A wineserver ending after its last client
# resets a program that connects at that moment ("recvmsg: Connection reset by peer"), so one
# server stays up for the whole run.
"$build/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
WINEPREFIX="$build/wineprefix-null" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
WINEPREFIX="$build/wineprefix-null" /usr/lib/wine/wineserver64 -p 2>/dev/null || true
cd "$build"
ctest --output-on-failure -j2 --timeout 300 "$@"
