#!/usr/bin/env bash
# How fast the program answers when called, each round with the program started afresh:
#   start   from the program's start to the float window on screen: from the creation time of the
#           minizum.exe process (as the system reports it) to the moment window_poke.exe, polling
#           every 5 ms, sees the float window visible (the time from the launch command, Wine's own
#           start included, is printed for information)
#   cold    the page engine stopped (not started yet: hidden pages wait until they show): from the
#           double click posted to the float window to the program's log line saying the main
#           window's content page painted its first picture of the catalogue
#   warm    the main window hidden again with its engine running: from the double click to the
#           main window visible (it paints its page's last picture at once)
# against, for cold, the baseline measured in the same run: bare Node and Chromium through the
# same client (the bridge's own cdp.js over Chromium's pipe, bench/show_baseline.js) from the launch command to the
# first screencast picture of a trivial local page. A warm-up round of both is not counted; then
# ROUNDS rounds (default 5), the baseline going first in every other round. Prints each round,
# each measure's median with its spread (lowest-highest), and three goal lines.
# The stack: the reference catalogue and Debian's adb server with a simulated phone; the program
# on the Chromium engine without a DevTools port (MINIZUM_ENGINE_IDLE_S=20). Fixed ports 17300,
# 17310, 17320: the run holds the machine-wide fixed-ports lock (bench/fixed_ports.sh).
#   bench/show_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
. "$(dirname "$0")/fixed_ports.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-5}
state="$build/bench/show"
stack="$here/../tools/journey/stack.sh"
cmake --build "$build" -j2 --target minizum window_poke >/dev/null
mkdir -p "$state"
trap 'bash "$stack" stop "$state" >/dev/null 2>&1; rm -rf "$state/baseline-profile"' EXIT
bash "$stack" start "$state" --ports 17300 --prefix show-bench --build "$build" --no-app >/dev/null
# shellcheck disable=SC1091
. "$state/stack.env"
log="$WINEPREFIX/drive_c/users/${USER:-root}/AppData/Local/minizum2/log/minizum.log"
export MINIZUM_ENGINE_IDLE_S=20
printf '<!doctype html><html><body><h1>A trivial page</h1></body></html>\n' >"$state/trivial.html"

now_ms() { date +%s%3N; }
poke() { (cd "$STACK_BUILD/bin" && MINIZUM_WINE_PREFIX=show-bench timeout 120 "$STACK_BUILD/wine-run.sh" window_poke.exe "$@" | tr -d '\r'); }
# The time (ms since 1970) of the first log line at or after time $1 (ms since 1970) that tells of
# the catalogue's first picture; nothing when there is none yet.
picture_at() {
  grep "first picture of $STACK_CATALOGUE" "$log" 2>/dev/null | python3 -c 'import sys, time, datetime
after = int(sys.argv[1])
for line in sys.stdin:
    t = datetime.datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f")
    ms = int(time.mktime(t.timetuple()) * 1000 + t.microsecond // 1000)
    if ms >= after:
        print(ms)
        break' "$1"
}

baseline() {
  local t0 at
  rm -rf "$state/baseline-profile"
  t0=$(now_ms)
  at=$(timeout 90 node "$here/show_baseline.js" "$STACK_BUILD/bin/chromium_bridge" "$state/trivial.html" "$state/baseline-profile") || return 1
  echo $((at - t0))
}

# Prints "<start from creation> <start from launch> <cold> <warm>" (ms).
program() {
  local t0 float created click click2 pic shown_at
  t0=$(now_ms)
  bash "$stack" app-start "$state" --no-devtools
  read -r _ float created < <(poke wait-float 60000) || return 1
  sleep 3
  read -r _ click < <(poke double-click-float) || return 1
  for _ in $(seq 300); do
    pic=$(picture_at "$click" || true)
    [ -n "$pic" ] && break
    sleep 0.2
  done
  [ -n "$pic" ] || { echo "no first picture of the catalogue within 60 s" >&2; return 1; }
  sleep 2
  poke hide-main wait-visible main 0 10000 >/dev/null || return 1
  sleep 1
  read -r _ click2 _ _ _ shown_at < <(poke double-click-float wait-visible main 1 10000 | tr '\n' ' '; echo) || return 1
  bash "$stack" app-kill "$state"
  echo "$((float - created)) $((float - t0)) $((pic - click)) $((shown_at - click2))"
}

base=() start=() launch=() cold=() warm=()
for r in $(seq 0 "$rounds"); do
  if [ $((r % 2)) -eq 1 ]; then order="baseline program"; else order="program baseline"; fi
  for side in $order; do
    if [ "$side" = baseline ]; then
      b=$(baseline) || { echo "round $r: the baseline failed"; exit 1; }
    else
      read -r s l c w < <(program) || { echo "round $r: the program failed"; exit 1; }
      [ -n "${w:-}" ] || { echo "round $r: the program failed"; exit 1; }
    fi
  done
  label="round $r"
  [ "$r" -eq 0 ] && label="warm-up"
  echo "$label (${order/ /, }): start to float window $s ms ($l ms from the launch command); cold show $c ms against bare Node and Chromium $b ms; warm show $w ms"
  [ "$r" -eq 0 ] && continue
  base+=("$b") start+=("$s") launch+=("$l") cold+=("$c") warm+=("$w")
done
python3 - "${base[*]}" "${start[*]}" "${launch[*]}" "${cold[*]}" "${warm[*]}" <<'PY'
import statistics, sys
base, start, launch, cold, warm = ([int(x) for x in a.split()] for a in sys.argv[1:6])
def m(v): return statistics.median(v) / 1000
def line(label, v): print("%s: median %.2f s (%.2f-%.2f)" % (label, m(v), min(v) / 1000, max(v) / 1000))
line("start to float window, from the process's creation", start)
line("start to float window, from the launch command (Wine's start included)", launch)
line("bare Node and Chromium to a trivial page's first picture", base)
line("cold show: double click to the catalogue's first picture", cold)
line("warm show: double click to the main window showing", warm)
over = [c - b for c, b in zip(cold, base)]
line("cold show minus the same round's baseline", over)
goal = m(base) + 0.3
print("cold show %.2f s (goal <= baseline %.2f + 0.3 = %.2f s: %s)" % (m(cold), m(base), goal, "met" if m(cold) <= goal else "NOT met"))
print("warm show %.2f s (goal <= 0.3 s: %s)" % (m(warm), "met" if m(warm) <= 0.3 else "NOT met"))
print("start to float window %.2f s (goal <= 1.0 s: %s)" % (m(start), "met" if m(start) <= 1.0 else "NOT met"))
PY
