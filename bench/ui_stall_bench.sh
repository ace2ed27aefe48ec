#!/usr/bin/env bash
# How long the product's windows leave a message unanswered while a person works with it: the
# main window, the manage window, the float window and the APK dialog, each probed from another
# process during a journey with 20 downloads in progress.
# The probe: ui_stall_probe.exe (bench/ui_stall_probe.cpp) in the product's Wine prefix, one thread
#   per window sending WM_NULL with SendMessageTimeout every 10 ms; each answer's delay (from the
#   call to its return, read on the probe's clock) is a sample. A window that does not exist yet
#   is not sampled. Only sends started inside the round count. The windows are found among
#   minizum.exe's top-level windows by class and caption (see the probe's head); the main and the
#   manage window belong to one thread, so they stall together.
# The stack: tools/journey/stack.sh (the reference catalogue, Debian's adb server with the
#   simulated phone, minizum.exe on the Chromium page engine with DevTools), its own prefix
#   "ui-stall-bench". The 20 MB app's file is served at 16 KiB/s per download, so every download
#   stays in progress.
# Each round, first (not sampled): the rows of the last round are deleted and 20 downloads of the
#   20 MB app are started by clicks on links of their own in the catalogue page (each a new
#   address), until all 20 rows show they are downloading (bench/ui_stall_round.js); the windows
#   are then left until they answer within 50 ms for 2 s in a row.
# Then the sampled load, each step as soon as the one before it is done:
#   1. a click on Pause of all 20 rows, then on Delete of 10 of them, as fast as the manage page
#      takes the clicks (DevTools); the program may still be handling them during the next steps;
#   2. the float window's menu command "设置" (posted to it, as its menu does), until the box shows;
#   3. once the box's association box is enabled (its state known), a click on it, until the box's
#      thread has handled it and the box is enabled again; then the box's Cancel, until it is gone;
#   4. minizum.exe --open-apk-file on a 200 MB app bundle (bench/make_big_bundle.py: a 200 MB base
#      APK made by aapt, two splits, stored), as Explorer starts it, until the dialog shows and the
#      catalogue's sink has its "show" event (the dialog sends it once it has read the file); then
#      the dialog's Cancel, until its process has ended;
#   5. the windows are left until they answer within 50 ms for 2 s in a row (the work the steps
#      queued is then done: a message sent in this wait, "after-the-load", waits for that work),
#      and the round ends.
# Round 0 is a warm-up and is not counted; then ROUNDS rounds (default 5). Prints each round's
# longest delay of each window with the step during which that message was sent, then for each
# window the median and the maximum of its per-round longest delays (and the lowest), and closes with "longest stall X ms (goal < 50: met|NOT met)", X the largest
# per-window median. A failed step ends the run and says why; nothing is retried.
# The stack uses fixed ports (16504, 16514, 16524, 16534): the run holds the machine-wide fixed-ports
# lock, /tmp/minizum-fixed-ports.lock, waiting for it up to 30 minutes (a caller that holds it
# already sets MINIZUM_FIXED_PORTS_HELD=1). Everything it starts is stopped by process id on exit.
#   bench/ui_stall_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
. "$(dirname "$0")/fixed_ports.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-5}
state="$build/bench/ui_stall"
stack_dir="$state/stack"
stack="$here/../tools/journey/stack.sh"
prefix=ui-stall-bench
downloads=20 deletes=10 bundle_mb=200

cmake --build "$build" -j2 --target ui_stall_probe minizum >/dev/null
mkdir -p "$state"
bundle="$state/big.xapk"
MINIZUM_APK_KEYS="$build/apk-test-keys" timeout 600 python3 "$here/make_big_bundle.py" "$bundle" "$bundle_mb"

probe_pid="" apk_pid="" probe_in=""
cleanup() {
  if [ -n "$apk_pid" ] && kill -0 "$apk_pid" 2>/dev/null; then kill -9 "$apk_pid" 2>/dev/null || true; fi
  if [ -n "$probe_pid" ] && kill -0 "$probe_pid" 2>/dev/null; then
    [ -z "$probe_in" ] || { echo quit >&"$probe_in"; } 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$probe_pid" 2>/dev/null || break; sleep 0.1; done
    ! kill -0 "$probe_pid" 2>/dev/null || kill -9 "$probe_pid" 2>/dev/null || true
  fi
  bash "$stack" stop "$stack_dir"
}
trap cleanup EXIT
bash "$stack" start "$stack_dir" --ports 16504 --prefix "$prefix" --build "$build" >/dev/null
# shellcheck disable=SC1091
. "$stack_dir/stack.env"
win_bundle="Z:${bundle//\//\\}"

# The probe, in the program's prefix, driven through its standard input and output.
coproc PROBE { cd "$build/bin" && MINIZUM_WINE_PREFIX=$prefix MINIZUM_WINE_GRAPHICS=null \
  exec "$build/wine-run.sh" ui_stall_probe.exe 2>>"$state/probe.err"; }
probe_pid=$PROBE_PID
exec {probe_in}>&"${PROBE[1]}" {probe_out}<&"${PROBE[0]}"

probe_lines=()
probe() {  # probe "COMMAND [ARG]" [SECONDS]: its answer's lines in probe_lines; false on "fail"
  local cmd=$1 limit=${2:-200} line word=${1%% *}
  probe_lines=()
  echo "$cmd" >&"$probe_in"
  while IFS= read -r -t "$limit" line <&"$probe_out"; do
    line=${line%$'\r'}
    case $line in
    "ok $word"*) probe_lines+=("$line"); return 0 ;;
    "fail $word"*) echo "the probe: $line" >&2; return 1 ;;
    *) probe_lines+=("$line") ;;
    esac
  done
  echo "the probe did not answer \"$cmd\" within $limit s" >&2
  return 1
}
IFS= read -r -t 120 ready <&"$probe_out" && [ "${ready%$'\r'}" = ready ] ||
  { echo "the probe did not start (log: $state/probe.err)" >&2; exit 1; }

sink_shows() { grep -c 'minizum2\.openapkdialog\.action.*action="\?show' "$STACK_SINK_LOG" 2>/dev/null || true; }

open_apk_dialog() {  # the dialog's process, as the launcher's file type starts it
  (
    unset MINIZUM_DEVTOOLS_PORT
    export MINIZUM_WINE_PREFIX=$prefix MINIZUM_WINE_GRAPHICS=null
    export ANDROID_ADB_SERVER_PORT="$STACK_ADB_PORT" MINIZUM_BROWSER=chromium
    cd "$build/bin" || exit 1
    exec "$build/wine-run.sh" "$build/bin/minizum.exe" --open-apk-file "$win_bundle" </dev/null
  ) >>"$state/apk_dialog.log" 2>&1 &
  apk_pid=$!
}

wait_apk_shown() {  # the dialog on screen, and its "show" at the sink
  local before=$1 t0
  t0=$(date +%s%3N)
  probe "apk-wait 180" 200 || return 1
  while [ "$(sink_shows)" -le "$before" ]; do
    kill -0 "$apk_pid" 2>/dev/null || { echo "the APK dialog's process ended before its \"show\"" >&2; return 1; }
    [ $(($(date +%s%3N) - t0)) -lt 180000 ] || { echo "no \"show\" of the APK dialog at the sink within 180 s" >&2; return 1; }
    sleep 0.1
  done
  apk_shown_ms=$(($(date +%s%3N) - t0))
}

close_apk_dialog() {
  probe apk-close 90 || return 1
  for _ in $(seq 300); do kill -0 "$apk_pid" 2>/dev/null || { apk_pid=""; return 0; }; sleep 0.1; done
  echo "the APK dialog's process did not end within 30 s of its window" >&2
  return 1
}

names=(main manage float apk)
declare -A titles=([main]="main window" [manage]="manage window" [float]="float window" [apk]="APK dialog")
declare -A longest
for r in $(seq 0 "$rounds"); do
  fail() { echo "round $r: $*"; exit 1; }
  timeout 300 node "$here/ui_stall_round.js" prepare "$stack_dir" "$r" "$downloads" >/dev/null ||
    fail "$downloads downloads could not be started"
  probe "settle 180" 200 || fail "the windows did not become quiet before the load"
  probe "start pause/delete" 30 || fail "the probe did not start the round"
  pages=$(timeout 300 node "$here/ui_stall_round.js" load "$stack_dir" "$deletes") || fail "the manage page's clicks failed"
  probe "mark settings-open" 30 && probe settings-open 90 || fail "the settings box did not open"
  probe "mark settings-toggle" 30 && probe settings-toggle 200 || fail "the association box could not be toggled"
  toggled=${probe_lines[-1]#ok settings-toggle }
  probe "mark settings-close" 30 && probe settings-close 90 || fail "the settings box did not close"
  shows=$(sink_shows)
  probe "mark APK-dialog" 30 || fail "the probe did not mark the APK dialog's step"
  open_apk_dialog
  wait_apk_shown "$shows" || fail "the APK dialog did not show the bundle"
  probe "mark APK-dialog-close" 30 && close_apk_dialog || fail "the APK dialog did not close"
  probe "mark after-the-load" 30 && probe "settle 240" 260 || fail "the windows did not become quiet after the load"
  probe end 30 || fail "the probe did not end the round"
  line=""
  for l in "${probe_lines[@]}"; do
    read -r _ name samples ms timeouts step <<<"$l"
    [ "$name" ] && [ "${titles[$name]:-}" ] || continue
    [ "$samples" -gt 0 ] || fail "the probe never found the ${titles[$name]}"
    ms=$(printf '%.0f' "$ms")
    line+="${line:+, }${titles[$name]} $ms ms (sent during $step)"
    [ "$timeouts" -eq 0 ] || line+=" ($timeouts sends unanswered for 120 s)"
    [ "$r" -eq 0 ] || longest[$name]+="$ms "
  done
  label="round $r"
  [ "$r" -eq 0 ] && label="warm-up"
  echo "$label: longest answer: $line"
  echo "  load: $pages; association box $toggled; the APK dialog's \"show\" at the sink $apk_shown_ms ms after its process started"
done

args=()
for n in "${names[@]}"; do args+=("${titles[$n]}" "${longest[$n]}"); done
python3 - "${args[@]}" <<'PY'
import statistics, sys
pairs = sys.argv[1:]
worst = 0
for title, values in zip(pairs[0::2], pairs[1::2]):
    v = sorted(int(x) for x in values.split())
    m = statistics.median(v)
    worst = max(worst, m)
    print("%s: median %d ms, max %d ms of the per-round longest answers (%d rounds, lowest %d ms)"
          % (title, m, v[-1], len(v), v[0]))
print("longest stall %d ms (goal < 50: %s)" % (worst, "met" if worst < 50 else "NOT met"))
PY
