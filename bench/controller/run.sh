#!/usr/bin/env bash
# Controller tick benchmark: the download controller's own once-a-second tick with ITEMS rows
# (default 50), each transferring at 200 kB/s from the loopback test server, against the same
# rows paused, measured the same way in the same run: the cost of each tick on the UI thread,
# and how long a message posted to that thread at a random moment waits. The manage page is a
# stand-in (page_stand_in.js under node) that takes the controller's real script texts over the
# page engine's link and runs them. A warm-up phase of each state, then ROUNDS rounds (default 3)
# of both in alternating order, TICKS ticks each (default 5). Prints every tick, each state's
# median with its spread (lowest-highest), the ratios against the paused rows, and what the
# stand-in ran (any error in a script text fails the run). See controller_tick_bench.cpp.
#   bench/controller/run.sh [BUILD_DIR] [ITEMS] [ROUNDS] [TICKS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
items=${2:-50}
rounds=${3:-3}
ticks=${4:-5}
state=$(mktemp -d)
servers="$root/tests/servers"
cleanup() {
  bash "$servers/fixture.sh" stop files "$state" || true
  rm -rf "$state"
}
trap cleanup EXIT
cmake --build "$build" --target controller_tick_bench >/dev/null
mkdir -p "$state/www"
# Long enough that no transfer ends within the run: 200 kB/s for far more than its seconds.
head -c $((64 * 1024 * 1024)) /dev/urandom >"$state/www/bench.bin"
bash "$servers/fixture.sh" start files "$state" python3 "$servers/test_http_server.py" --port-file "$state/files.port" --root "$state/www" >/dev/null
port=$(cat "$state/files.port")
node=$(command -v node)
limit=$((120 + (rounds * 2 + 2) * (ticks + 40)))
timeout "$limit" "$build/wine-run.sh" "$build/bin/controller_tick_bench.exe" \
  "http://127.0.0.1:$port/files/bench.bin?rate=200000" "$items" "Z:${node//\//\\}" \
  "$root/bench/controller/page_stand_in.js" "$rounds" "$ticks"
