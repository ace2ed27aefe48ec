#!/usr/bin/env bash
# Controller tick benchmark: 50 transfers at once from the loopback test server.
#   bench/controller/run.sh [build dir] [items]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
items=${2:-50}
state=$(mktemp -d)
servers="$root/tests/servers"
cleanup() {
  bash "$servers/fixture.sh" stop files "$state" || true
  rm -rf "$state"
}
trap cleanup EXIT
mkdir -p "$state/www"
head -c $((8 * 1024 * 1024)) /dev/urandom >"$state/www/bench.bin"
bash "$servers/fixture.sh" start files "$state" python3 "$servers/test_http_server.py" --port-file "$state/files.port" --root "$state/www" >/dev/null
port=$(cat "$state/files.port")
# 200 kB/s each: every transfer lasts the whole measurement.
timeout 300 "$build/wine-run.sh" "$build/bin/controller_tick_bench.exe" "http://127.0.0.1:$port/files/bench.bin?rate=200000" "$items"
