#!/usr/bin/env bash
# Download benchmark: CHttpGetTask against a plain 64 KiB WinINet loop, both fetching a 100 MB
# file from nginx on loopback under the same Wine with the same request and file flags, into the
# same folder. One warm-up round, then ROUNDS rounds (default 9) of both, the side that goes
# first alternating. Prints every round, each side's median rate and processor time with their
# spread, and "median ratio of paired rounds X.XX (spread LOW-HIGH ...; goal >= 0.95 ...)".
# The machine may be shared: run it a few times and compare the spreads.
#   bench/download_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-9}
cmake --build "$build" --target download_bench >/dev/null
work="$build/bench/download"
mkdir -p "$work/www" "$work/out"
[ "$(stat -c %s "$work/www/big.bin" 2>/dev/null || echo 0)" = 104857600 ] ||
  head -c 104857600 /dev/urandom >"$work/www/big.bin"
cleanup() {
  bash "$here/../tests/servers/fixture.sh" stop nginx "$work" || true
  rm -rf "$work/out"
  WINEPREFIX="$build/wineprefix-null" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
}
trap cleanup EXIT
bash "$here/../tests/servers/fixture.sh" start nginx "$work" bash "$here/../tests/servers/nginx_server.sh" "$work/www" "$work/nginx"
port=$(cat "$work/nginx.port")
cd "$build/bin"
timeout 1200 "$build/wine-run.sh" download_bench.exe "http://127.0.0.1:$port/big.bin" "Z:${work//\//\\}\\out" "$rounds"
