#!/usr/bin/env bash
# What the program costs in memory: the proportional set size (PSS, from /proc/<pid>/smaps_rollup)
# of minizum.exe, of the page engine's bridge (Node) and of its Chromium (every process below the
# bridge), in two states; Wine's own processes (wineserver, services, explorer) are not counted.
#   pages shown  the main window (catalogue) and the manage window showing their pages: each is
#                opened as a person does (a double click, then a click on the float window), and
#                measured 5 s after the content and manage pages painted their first picture
#   at rest      both windows hidden again (their close and hide commands), only the float window
#                showing, measured 5 s after the page engine ended (MINIZUM_ENGINE_IDLE_S, 10 s
#                here, stands for the 2 minutes a person waits)
# The stack: the reference catalogue and Debian's adb server with a simulated phone attached, the
# program on the Chromium engine without a DevTools port (a DevTools port keeps the engine running).
# PSS splits shared pages among every process mapping them, other users' Chromium and Node
# included, so it drops when others run the same programs; the private pages alone (which do not
# depend on them) are printed beside it. Each round starts the program afresh; ROUNDS rounds (default 3). Prints each round's groups and
# total, the medians with their spread (lowest-highest), and one goal line for each state.
# Fixed ports 17300 (catalogue), 17310 (adb server), 17320 (phone): the run holds the machine-wide
# fixed-ports lock (bench/fixed_ports.sh).
#   bench/footprint.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
. "$(dirname "$0")/fixed_ports.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-3}
idle_s=10
state="$build/bench/footprint"
stack="$here/../tools/journey/stack.sh"
cmake --build "$build" -j2 --target minizum window_poke >/dev/null
mkdir -p "$state"
trap 'bash "$stack" stop "$state" >/dev/null 2>&1' EXIT
bash "$stack" start "$state" --ports 17300 --prefix footprint-bench --build "$build" --no-app >/dev/null
# shellcheck disable=SC1091
. "$state/stack.env"
data="$WINEPREFIX/drive_c/users/${USER:-root}/AppData/Local/minizum2"
log="$data/log/minizum.log"
export MINIZUM_ENGINE_IDLE_S=$idle_s

poke() { (cd "$STACK_BUILD/bin" && MINIZUM_WINE_PREFIX=footprint-bench timeout 120 "$STACK_BUILD/wine-run.sh" window_poke.exe "$@" | tr -d '\r'); }
measure() { python3 "$here/pss.py" "$WINEPREFIX"; }
bridges() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])["bridge"][1])' "$(measure)"; }
# Lines of the program's log after line $1 that say a page painted its first picture.
pictures_after() { tail -n +"$(($1 + 1))" "$log" 2>/dev/null | grep -c "first picture of" || true; }
wait_pictures() {  # wait_pictures FROM_LINE COUNT SECONDS
  for _ in $(seq $(($3 * 5))); do
    [ "$(pictures_after "$1")" -ge "$2" ] && return 0
    sleep 0.2
  done
  return 1
}

results=()
for r in $(seq 1 "$rounds"); do
  bash "$stack" app-start "$state" --no-devtools
  poke wait-float 60000 >/dev/null || { echo "round $r: the float window did not show"; exit 1; }
  sleep 5
  from=$(wc -l <"$log" 2>/dev/null || echo 0)
  poke double-click-float wait-visible main 1 20000 sleep 1000 click-float wait-visible manage 1 20000 >/dev/null ||
    { echo "round $r: the windows did not show"; exit 1; }
  # The content page, the sidebar and the manage page.
  wait_pictures "$from" 3 60 || echo "round $r: not every page told of its first picture within 60 s; measured anyway"
  sleep 5
  shown=$(measure)
  poke hide-main hide-manage wait-visible main 0 10000 wait-visible manage 0 10000 >/dev/null ||
    { echo "round $r: the windows did not hide"; exit 1; }
  stopped=0
  for _ in $(seq $(((idle_s + 40) * 2))); do
    [ "$(bridges)" = 0 ] && { stopped=1; break; }
    sleep 0.5
  done
  [ $stopped = 1 ] || echo "round $r: the page engine still runs $((idle_s + 40)) s after the windows hid; measured anyway"
  sleep 5
  rest=$(measure)
  bash "$stack" app-kill "$state"
  line=$(python3 - "$r" "$shown" "$rest" <<'PY'
import json, sys
r, shown, rest = sys.argv[1], json.loads(sys.argv[2]), json.loads(sys.argv[3])
def text(g):
    parts = ["%s %.1f MB (%d)" % (k if k != "minizum" else "minizum.exe", v[0] / 1024, v[1]) for k, v in g.items()]
    return "%s = %.1f MB (private %.1f MB)" % (", ".join(parts), sum(v[0] for v in g.values()) / 1024,
                                               sum(v[2] for v in g.values()) / 1024)
print("round %s: pages shown: %s; at rest: %s" % (r, text(shown), text(rest)))
PY
)
  echo "$line"
  results+=("$shown|$rest")
done

python3 - "${results[@]}" <<'PY'
import json, statistics, sys
rounds = [tuple(json.loads(x) for x in arg.split("|")) for arg in sys.argv[1:]]
names = {"minizum": "minizum.exe", "bridge": "bridge", "chromium": "Chromium"}
def spread(values):
    return "%.1f MB (%.1f-%.1f)" % (statistics.median(values), min(values), max(values))
for i, label in ((0, "pages shown"), (1, "at rest")):
    groups = ["%s %s" % (names[k], spread([r[i][k][0] / 1024 for r in rounds])) for k in names]
    print("%s, medians: %s" % (label, ", ".join(groups)))
lines = []
for i, label, goal in ((1, "at rest, float window only: our processes", 80),
                       (0, "main and manage windows showing their pages: our processes", 300)):
    totals = [sum(v[0] for v in r[i].values()) / 1024 for r in rounds]
    m = statistics.median(totals)
    lines.append("%s %.1f MB (goal <= %d: %s)" % (label, m, goal, "met" if m <= goal else "NOT met"))
    private = [sum(v[2] for v in r[i].values()) / 1024 for r in rounds]
    print("%s: median %.1f MB (%.1f-%.1f); private pages alone %.1f MB (%.1f-%.1f)" % (
        label, m, min(totals), max(totals), statistics.median(private), min(private), max(private)))
print("\n".join(lines))
PY
