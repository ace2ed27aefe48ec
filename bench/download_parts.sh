#!/usr/bin/env bash
# Where the download task spends its time: the plain WinINet loop with one of the task's
# ingredients added at a time, against nginx on loopback (see download_parts.cpp).
#   bench/download_parts.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-5}
cmake --build "$build" --target download_parts >/dev/null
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
timeout 900 "$build/wine-run.sh" download_parts.exe "http://127.0.0.1:$port/big.bin" "Z:${work//\//\\}\\out" "$rounds"
