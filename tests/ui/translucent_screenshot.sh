#!/usr/bin/env bash
# Under Xvfb: shows translucent_demo.exe, takes a screenshot and checks what shows through.
#   translucent_screenshot.sh <build-dir>      (the picture stays in <build-dir>/screenshots/)
set -euo pipefail
build=$1
shots="$build/screenshots"
mkdir -p "$shots"
if [ -z "${XVFB_INNER:-}" ]; then
  exec env XVFB_INNER=1 timeout 170 xvfb-run -a -s "-screen 0 640x480x24" "$0" "$@"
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
"$build/wine-run.sh" "$build/bin/translucent_demo.exe" 60 &
demo=$!
shot="$shots/translucent.png"
# Wait (bounded) until the face is up: its opaque green at (150, 110).
for _ in $(seq 1 60); do
  sleep 1
  xwd -root -silent > "$shots/translucent.xwd"
  convert-im6.q16 "$shots/translucent.xwd" "$shot"
  [ "$(convert-im6.q16 "$shot" -format '%[hex:p{150,110}]' info:)" = 3CA52E ] && break
done
rm -f "$shots/translucent.xwd"
pixel() { convert-im6.q16 "$shot" -format "%[hex:p{$1,$2}]" info:; }
fail=0
check() {  # name x y expected-hex | !hex for "anything but"
  local got; got=$(pixel "$2" "$3")
  case $4 in
    !*) [ "$got" != "${4#!}" ] || { echo "FAIL $1: ($2,$3) is $got"; fail=1; } ;;
    *) [ "$got" = "$4" ] || { echo "FAIL $1: ($2,$3) is $got, want $4"; fail=1; } ;;
  esac
}
check "backdrop" 20 20 0000FF
check "face opaque" 150 110 3CA52E
check "keyed page background is see-through, not its key colour" 200 200 '!00FF00'
check "keyed page background is see-through, not painted" 260 220 '!000000'
echo "screenshot: $shot"
exit $fail
