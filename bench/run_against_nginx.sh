#!/usr/bin/env bash
# Shared by the download benchmarks: builds PROGRAM, serves a 100 MB file from nginx on loopback,
# and runs PROGRAM.exe <address> <output folder> <rounds> under Wine within TIMEOUT seconds.
#   bench/run_against_nginx.sh PROGRAM TIMEOUT BUILD_DIR ROUNDS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1 limit=$2 build=$(realpath "$3") rounds=$4
cmake --build "$build" --target "$program" >/dev/null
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
timeout "$limit" "$build/wine-run.sh" "$program.exe" "http://127.0.0.1:$port/big.bin" "Z:${work//\//\\}\\out" "$rounds"
