#!/usr/bin/env bash
# The update check at a distance: a phone with 300 third-party apps, each one the catalogue has a
# newer version of, and a catalogue that answers every request 200 ms late. From the engine's
# "ready" to the last answer's list in the manage window, against one request of the same check
# made plainly with WinINet (see update_check/update_check_bench.cpp for how each side is timed).
# Debian's adb server and the simulated phone, the catalogue and the program all run as in the
# tests. One warm-up round, then ROUNDS rounds (default 9), the side that goes first alternating.
# Prints each round, the medians with their spread, and closes with
# "update check against one request: median ratio X.XX (spread ...; goal <= 1.5: met|NOT met)".
# Uses fixed ports (adb server 17510, phone 17511, catalogue 17512) under the machine-wide
# fixed-ports lock.
#   bench/update_check_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
. "$(dirname "$0")/fixed_ports.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-9}
state="$build/bench/update_check"
phone="$here/../tests/adb_sim/phone.sh"
catalogue="$here/../tests/device/catalogue_server.py"
server_port=17510 phone_port=17511 catalogue_port=17512
cmake --build "$build" -j2 --target update_check_bench >/dev/null
rm -rf "$state" && mkdir -p "$state"
cleanup() {
  python3 "$catalogue" stop "$catalogue_port" "$state" || true
  bash "$phone" --state "$state" fixture-stop "$server_port" "$phone_port" >/dev/null 2>&1 || true
}
trap cleanup EXIT
bash "$phone" --state "$state" fixture-start "$server_port" "$phone_port" "$state/phone" >/dev/null
CATALOGUE_DELAY_MS=200 python3 "$catalogue" start "$catalogue_port" "$state"
cd "$build/bin"
ANDROID_ADB_SERVER_PORT=$server_port MINIZUM_SIM_PHONE_SERIAL=127.0.0.1:$phone_port \
  MINIZUM_SIM_PHONE_DIR="$state/phone" MINIZUM_SIM_PHONE_NAME=phone_$phone_port MINIZUM_SIM_STATE="$state" \
  MINIZUM_SIM_SCRIPT="$phone" WINEDEBUG=-all \
  timeout $((300 + rounds * 60)) "$build/wine-run.sh" update_check_bench.exe "http://127.0.0.1:$catalogue_port" "$rounds" |
  tr -d '\r'
