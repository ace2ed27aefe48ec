#!/usr/bin/env bash
# Pushing a 100 MB folder of mixed file sizes and installing a 20 MB APK: linkcore (under Wine)
# against Debian's adb client, both through the same fake adb server on loopback. Prints the
# ratio linkcore/adb for each; the goal is 1.2 or less.
#   bench/push_install.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
port=15880
work=$(mktemp -d)
fake="$top/tests/adb_fake/fake_adb.sh"
cleanup() {
  bash "$fake" stop $port "$work" || true
  WINEPREFIX="$build/wineprefix-null" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export ANDROID_ADB_SERVER_PORT=$port

# 100 MB: one 40 MB file, six 5 MB, 200 of 100 KB, 600 of 16 KB, in nested folders.
mkdir -p "$work/data/a/b" "$work/data/c"
head -c 40000000 /dev/urandom >"$work/data/big.bin"
for i in $(seq 6); do head -c 5000000 /dev/urandom >"$work/data/a/mid$i.bin"; done
for i in $(seq 200); do head -c 100000 /dev/urandom >"$work/data/a/b/s$i.bin"; done
for i in $(seq 600); do head -c 16000 /dev/urandom >"$work/data/c/t$i.bin"; done
head -c 20000000 /dev/urandom >"$work/app.apk"

bash "$fake" start $port "$work"
ctl() { python3 - "$@" <<'PY'
import socket, sys
r = ("fake:" + " ".join(sys.argv[1:])).encode()
s = socket.create_connection(("127.0.0.1", int(__import__("os").environ["ANDROID_ADB_SERVER_PORT"])))
s.sendall(b"%04x" % len(r) + r); s.recv(99)
PY
}
ctl device BENCH device

now() { date +%s%N; }
ms_since() { echo $(( ($(now) - $1) / 1000000 )); }
winpath() { echo "Z:${1//\//\\}"; }

run_bench() {  # best of three runs for each side
  local what=$1 best_adb=999999 best_lc=999999 t ms
  for _ in 1 2 3; do
    t=$(now)
    if [ "$what" = push ]; then adb -s BENCH push "$work/data" /sdcard/adbpush >/dev/null
    else adb -s BENCH install -r "$work/app.apk" >/dev/null; fi
    ms=$(ms_since "$t"); [ "$ms" -lt "$best_adb" ] && best_adb=$ms
    # The engine's own time, measured inside the Wine process (Wine's start-up is no engine cost).
    if [ "$what" = push ]; then out=$("$build/wine-run.sh" "$build/bin/linkcore_bench.exe" push BENCH "$(winpath "$work/data")" /sdcard/lcpush)
    else out=$("$build/wine-run.sh" "$build/bin/linkcore_bench.exe" install BENCH "$(winpath "$work/app.apk")"); fi
    ms=$(echo "$out" | awk '{print $2}'); [ "$ms" -lt "$best_lc" ] && best_lc=$ms
  done
  echo "$what: adb ${best_adb} ms, linkcore ${best_lc} ms, ratio $(python3 -c "print(round($best_lc/$best_adb, 2))")"
}
# Warm Wine up once so its start-up is not counted against the first run alone.
"$build/wine-run.sh" "$build/bin/linkcore_bench.exe" push BENCH "$(winpath "$work/app.apk")" /sdcard/warm >/dev/null
run_bench push
run_bench install
