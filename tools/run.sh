#!/usr/bin/env bash
# Sets everything up and shows the product working: builds (tools/build.sh), then starts the
# reference catalogue, Debian's adb server with a simulated phone (or the real phone that
# `adb devices` already lists) and minizum.exe under Wine on the Chromium page engine, its
# settings pointing at the catalogue.
#   With a display: use it; Ctrl-C or leaving the program (float window menu) stops everything.
#   Without one: under Xvfb it walks the main journey by itself through DevTools, saves a
#   screenshot with a caption for each step, stops everything and prints where they are.
#   tools/run.sh [build-dir]        (ports: MINIZUM_RUN_PORTS, default 16501 and +10, +20, +30)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$top/build}" && cd "${1:-$top/build}" && pwd)
ports=${MINIZUM_RUN_PORTS:-16501}
state="$build/run"
stack="$top/tools/journey/stack.sh"

if [ -z "${MINIZUM_RUN_INNER:-}" ]; then
  "$top/tools/build.sh" "$build"
  if [ -z "${DISPLAY:-}" ]; then
    exec env MINIZUM_RUN_INNER=walk xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build"
  fi
  MINIZUM_RUN_INNER=display
fi

compositor=""
stop() {
  trap - EXIT INT TERM
  bash "$stack" stop "$state"
  [ -n "$compositor" ] && kill "$compositor" 2>/dev/null
  return 0
}
trap stop EXIT
trap 'exit 130' INT TERM

# Without a compositing manager the X server cannot show Wine's layered windows (the float window).
if [ "$MINIZUM_RUN_INNER" = walk ] && command -v xcompmgr >/dev/null; then
  xcompmgr & compositor=$!
fi
# The simulated phone holds an older notes app, so the update tab has something to offer.
bash "$stack" start "$state" --prefix x11 --ports "$ports" --real-phone --build "$build" --install com.minizum.demo.notes:1
# shellcheck disable=SC1091
. "$state/stack.env"
echo "catalogue: $STACK_CATALOGUE   adb server: 127.0.0.1:$STACK_ADB_PORT   DevTools: 127.0.0.1:$STACK_DEVTOOLS_PORT"

if [ "$MINIZUM_RUN_INNER" = display ]; then
  echo "minizum.exe runs; leave it from the float window's menu, or press Ctrl-C here."
  app=$(cat "$state/app.pid")
  while kill -0 "$app" 2>/dev/null; do sleep 1; done
  exit 0
fi

shots="$build/screenshots/journey"
status=0
timeout 400 node "$top/tools/journey/walk.js" "$state" "$shots" || status=$?
stop
echo "screenshots of the journey, each with its caption in a .txt beside it: $shots"
exit $status
