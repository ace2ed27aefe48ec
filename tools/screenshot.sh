#!/usr/bin/env bash
# Under a (virtual) display: starts minizum.exe, waits for its windows, saves a screenshot of the
# screen and stops the program again.   tools/screenshot.sh <build-dir> [seconds]
set -euo pipefail
build=$(cd "$1" && pwd)
wait_s=${2:-15}
shots="$build/screenshots"
mkdir -p "$shots"
export MINIZUM_WINE_GRAPHICS=x11
export WINEPREFIX="$build/wineprefix-x11"
# Without a compositing manager the X server cannot show Wine's layered windows (the float window).
compositor=
if command -v xcompmgr >/dev/null; then  # exits at once where one already runs
  xcompmgr & compositor=$!
fi
"$build/wine-run.sh" "$build/bin/minizum.exe" &
pid=$!
sleep "$wait_s"
xwd -root -silent > "$shots/minizum.xwd"
convert-im6.q16 "$shots/minizum.xwd" "$shots/minizum.png"
rm -f "$shots/minizum.xwd"
kill "$pid" 2>/dev/null || true
/usr/lib/wine/wineserver64 -k 2>/dev/null || true
[ -n "$compositor" ] && kill "$compositor" 2>/dev/null || true
echo "minizum ran under Xvfb; screenshot saved to $shots/minizum.png"
