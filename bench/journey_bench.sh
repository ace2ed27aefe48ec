#!/usr/bin/env bash
# The whole journey against its parts done plainly: from the click on the 20 MB app's link in
# minizum.exe's catalogue page to "install-success" in the manage page, against the sum of a
# plain WinINet download of the same file in 1 MiB reads (plain_download.exe, same Wine) and
# `adb install` of it (Debian's adb client, same adb server and simulated phone).
# How each side is timed:
#   journey   the page clock, from the click's arrival in the catalogue page to the manage
#             page's "install-success" call (the program is running, its pages loaded);
#   baseline  the download inside plain_download.exe, from its first WinINet call to its last
#             byte written (Wine's start-up and exit are outside), plus `adb install` inside the
#             adb client (bench/inproc_time.c: from its initialisers to its exit handlers).
# Both sides start with the app not installed on the phone. Round 0 runs both as a warm-up and
# is not counted; then ROUNDS rounds (default 9) run both, the side that goes first alternating.
# Prints each round, each side's median with its spread (lowest-highest), and closes with the
# ratio of the medians and the per-round ratios' median and spread (goal <= 1.3).
# The stack uses fixed ports (16502, 16512, 16522, 16532): the run holds the machine-wide
# fixed-ports lock, /tmp/minizum-fixed-ports.lock, waiting for it up to 30 minutes (a caller that holds it
# already sets MINIZUM_FIXED_PORTS_HELD=1).
#   bench/journey_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
. "$(dirname "$0")/fixed_ports.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-9}
state="$build/bench/journey"
stack="$here/../tools/journey/stack.sh"
cmake --build "$build" -j2 --target plain_download minizum >/dev/null
mkdir -p "$state"
cc -O2 -shared -fPIC -o "$state/inproc_time.so" "$here/inproc_time.c"
trap 'bash "$stack" stop "$state"' EXIT
bash "$stack" start "$state" --ports 16502 --prefix journeys-bench --build "$build" >/dev/null
# shellcheck disable=SC1091
. "$state/stack.env"
pn=com.minizum.demo.bigapp
apk=$(python3 -c 'import json,sys; print([a for a in json.load(open(sys.argv[1]))["apps"] if a["pn"] == sys.argv[2]][0]["path"])' "$STACK_INFO" "$pn")
url="$STACK_CATALOGUE/files/$(basename "$apk")"
adb_() { timeout 120 adb -P "$STACK_ADB_PORT" -s "$STACK_PHONE_SERIAL" "$@"; }
out="$state/plain.apk"

baseline() {  # prints "<download ms> <install ms>"
  local bytes dl_ms inst_ms timing="$state/adb_install.ms"
  read -r bytes dl_ms < <(cd "$STACK_BUILD/bin" && MINIZUM_WINE_PREFIX=journeys-bench timeout 120 \
    "$STACK_BUILD/wine-run.sh" plain_download.exe "$url" "Z:${out//\//\\}" | tr -d "\r")
  [ "$bytes" = "$(stat -c %s "$apk")" ] || { echo "the plain download got $bytes bytes" >&2; return 1; }
  rm -f "$timing"
  MINIZUM_INPROC_TIME=$timing LD_PRELOAD="$state/inproc_time.so" adb_ install -r "$out" >/dev/null ||
    { echo "adb install failed" >&2; return 1; }
  [ -s "$timing" ] || { echo "adb install left no time of its own" >&2; return 1; }
  inst_ms=$(printf '%.0f' "$(cat "$timing")")
  echo "$dl_ms $inst_ms"
}

base=() prod=()
for r in $(seq 0 "$rounds"); do
  if [ $((r % 2)) -eq 1 ]; then order="baseline journey"; else order="journey baseline"; fi
  for side in $order; do
    adb_ uninstall "$pn" >/dev/null 2>&1 || true
    if [ "$side" = baseline ]; then
      read -r dl_ms inst_ms < <(baseline) || { echo "round $r: the baseline failed"; exit 1; }
      [ -n "${inst_ms:-}" ] || { echo "round $r: the baseline failed"; exit 1; }
    else
      journey_ms=$(timeout 200 node "$here/journey_round.js" "$state") || { echo "round $r: the journey failed"; exit 1; }
    fi
  done
  label="round $r"
  [ "$r" -eq 0 ] && label="warm-up"
  echo "$label (${order/ /, }): plain download (1 MiB reads) $dl_ms ms + adb install $inst_ms ms = $((dl_ms + inst_ms)) ms; click to install-success $journey_ms ms"
  [ "$r" -eq 0 ] && continue
  base+=($((dl_ms + inst_ms)))
  prod+=("$journey_ms")
done
python3 - "${base[*]}" "${prod[*]}" <<'PY'
import statistics, sys
base = [int(x) for x in sys.argv[1].split()]
prod = [int(x) for x in sys.argv[2].split()]
ratios = sorted(p / b for p, b in zip(prod, base))
mb, mp = statistics.median(base), statistics.median(prod)
print("baseline (download + adb install): median %d ms (%d-%d)" % (mb, min(base), max(base)))
print("journey (click to install-success): median %d ms (%d-%d)" % (mp, min(prod), max(prod)))
print("per-round ratios: median %.2f (%.2f-%.2f)" % (statistics.median(ratios), ratios[0], ratios[-1]))
print("journey against the baseline: ratio of medians %.2f over %d rounds (goal <= 1.30: %s)"
      % (mp / mb, len(base), "met" if mp / mb <= 1.30 else "NOT met"))
PY
