#!/usr/bin/env bash
# Under Xvfb: shows float_demo.exe (every float face, the settings box, the about box), takes a
# screenshot and checks a few pixels.   float_screenshots.sh <build-dir>
# The picture stays in <build-dir>/screenshots/float.png.
set -euo pipefail
build=$1
shots="$build/screenshots"
mkdir -p "$shots"
if [ -z "${XVFB_INNER:-}" ]; then
  exec env XVFB_INNER=1 timeout 280 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export MINIZUM_WINE_GRAPHICS=x11 WINEPREFIX="$build/wineprefix-x11"
stop() {
  [ -n "${demo:-}" ] && kill "$demo" 2>/dev/null || true
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  [ -n "${compositor:-}" ] && kill "$compositor" 2>/dev/null || true
}
trap stop EXIT
# Without a compositing manager the X server cannot show through Wine's layered windows at all.
xcompmgr & compositor=$!
cd "$build/bin"  # the pictures: imgs\float\ beside the programs
"$build/wine-run.sh" "$build/bin/float_demo.exe" 90 &
demo=$!
shot="$shots/float.png"
pixel() { convert-im6.q16 "$shot" -format "%[hex:p{$1,$2}]" info:; }
# Wait (bounded) until the backdrop, the first face and the settings box are up.
for _ in $(seq 1 80); do
  sleep 1
  xwd -root -silent > "$shots/float.xwd"
  convert-im6.q16 "$shots/float.xwd" "$shot"
  # The compositor's grey root, a face, and both boxes (black means not painted yet).
  [ "$(pixel 1000 740)" = 808080 ] && [ "$(pixel 662 55)" != 808080 ] && [ "$(pixel 662 55)" != 000000 ] &&
    [ "$(pixel 200 575)" = FFFFFF ] && [ "$(pixel 600 560)" = FFFFFF ] && break
done
sleep 3  # a few redraws: the animations move on, the balloon opens
xwd -root -silent > "$shots/float.xwd"
convert-im6.q16 "$shots/float.xwd" "$shot"
rm -f "$shots/float.xwd"
fail=0
check() {  # name x y expected-hex | !hex for "anything but"
  local got; got=$(pixel "$2" "$3")
  case $4 in
    !*) [ "$got" != "${4#!}" ] || { echo "FAIL $1: ($2,$3) is $got"; fail=1; } ;;
    *) [ "$got" = "$4" ] || { echo "FAIL $1: ($2,$3) is $got, want $4"; fail=1; } ;;
  esac
}
# The root behind everything is the compositor's grey. (The faces' see-through corners show
# black: Wine 8 under Xvfb does not blend per-pixel alpha, see TranslucentScreenshot.)
check "screen" 1000 740 808080
for i in 0 1 2 3 4 5 6 7; do
  check "face $i is drawn" $((20 + 90 * i + 12)) 55 '!808080'
done
check "face waiting for permission" 612 185 '!808080'
check "settings box: white" 200 575 FFFFFF
check "about box: white" 600 560 FFFFFF
echo "screenshot: $shot"
exit $fail
