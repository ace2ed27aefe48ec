#!/usr/bin/env bash
# Sets everything up, builds, and runs every test under Wine. Exit code 0 only when all pass.
#   tools/test.sh [build-dir] [extra ctest arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
"$top/tools/build.sh" "$build"
# A wineserver left running would hold our output open: stop it whatever happens.
keeper=""
stop_wine() {
  [ -n "$keeper" ] && kill -- -"$keeper" 2>/dev/null || true
  for p in "$build"/wineprefix-*/; do
    [ -d "$p" ] && WINEPREFIX="$p" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  done
}
trap stop_wine EXIT
# Most tests are short programs sharing the null prefix. A wineserver ending after its last client
# resets a program that connects at that moment ("recvmsg: Connection reset by peer"), so a
# program that waits for ever keeps the server, and the prefix's services, up for the whole run.
# They start here, their output not ours: services started by a test would hold its output open.
"$build/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true  # the prefix exists
setsid bash -c 'sleep 1000000 | exec "$0" cmd' "$build/wine-run.sh" >/dev/null 2>&1 </dev/null &
keeper=$!
cd "$build"
# Under Wine, with two tests at a time, a program now and then fails to start one of its own
# (CreateProcess error 1359) or ends before its first line. Only a test whose first run failed in
# one of these ways runs once more; any other failure, a timeout included, fails the run. A run
# with a second chance ends with "retried: N" and each retried test's first output
# (tools/ctest_retry.py).
python3 "$top/tools/ctest_retry.py" run --output-on-failure -j2 --timeout 300 "$@"
