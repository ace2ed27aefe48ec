#!/usr/bin/env bash
# Under Xvfb: shows windows_demo.exe (main window and manage window), takes a screenshot and
# checks what the windows draw themselves (the pages do not render under Wine).
#   windows_screenshot.sh <build-dir>      (the picture stays in <build-dir>/screenshots/)
set -euo pipefail
build=$1
shots="$build/screenshots"
mkdir -p "$shots"
if [ -z "${XVFB_INNER:-}" ]; then
  exec env XVFB_INNER=1 timeout 200 xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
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
"$build/wine-run.sh" "$build/bin/windows_demo.exe" 60 &
demo=$!
shot="$shots/windows.png"
pixel() { convert-im6.q16 "$shot" -format "%[hex:p{$1,$2}]" info:; }
up() {  # the main window's band and the manage window's face are drawn
  local p
  for p in "300 20" "1080 112"; do
    case $(pixel $p) in 808080|000000|FFFFFF) return 1 ;; esac
  done
}
# Wait (bounded) until both windows are up: the main window's band and the manage face.
for _ in $(seq 1 90); do
  sleep 1
  xwd -root -silent > "$shots/windows.xwd"
  convert-im6.q16 "$shots/windows.xwd" "$shot"
  up && break
done
sleep 2  # let the last frames land
xwd -root -silent > "$shots/windows.xwd"
convert-im6.q16 "$shots/windows.xwd" "$shot"
rm -f "$shots/windows.xwd"
fail=0
check() {  # name x y expected-hex | !hex for "anything but"
  local got; got=$(pixel "$2" "$3")
  case $4 in
    !*) [ "$got" != "${4#!}" ] || { echo "FAIL $1: ($2,$3) is $got"; fail=1; } ;;
    *) [ "$got" = "$4" ] || { echo "FAIL $1: ($2,$3) is $got, want $4"; fail=1; } ;;
  esac
}
up || { echo "FAIL the windows did not come up"; fail=1; }
check "main window: the selected apps tab is drawn light" 400 30 '!41A934'
check "main window: the page area is the page control's" 400 300 FFFFFF
check "main window: the left frame line below the band" 0 300 '!FFFFFF'
check "manage window: the page area is the page control's, not the see-through key" 1080 300 FFFFFF
echo "screenshot: $shot"
exit $fail
