#!/usr/bin/env bash
# Pictures of the setup program's pages (welcome, welcome with the agreement area open, progress,
# finish), drawn by the plug-in under a virtual display.   tools/setup-screenshots.sh [build-dir]
# Saves build/screenshots/setup-*.png.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
cmake --build "$build" --target page_shots pageflow_setup >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi
shots="$build/screenshots"
work=$(mktemp -d)
mkdir -p "$shots"
export MINIZUM_WINE_GRAPHICS=x11
stop() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  WINEPREFIX="$build/wineprefix-x11" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
"$build/wine-run.sh" "$build/bin/page_shots.exe" "Z:${work//\//\\}" &
pid=$!
for name in welcome welcome-agreement progress finish; do
  for _ in $(seq 600); do  # at most 60 s for each page
    [ -f "$work/$name.ready" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "page walker ended before '$name'" >&2; exit 1; }
    sleep 0.1
  done
  [ -f "$work/$name.ready" ] || { echo "no '$name' page" >&2; exit 1; }
  xwd -root -silent > "$work/$name.xwd"
  convert-im6.q16 "$work/$name.xwd" "$shots/setup-$name.png"
  touch "$work/$name.done"
  echo "saved $shots/setup-$name.png"
done
wait "$pid"
