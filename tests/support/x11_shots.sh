# Shared by the screenshot tests, sourced first thing:
#   . x11_shots.sh SECONDS SCREEN NAME "$@"      (SCREEN like 1024x768x24; "$1" is the build dir)
# Runs the calling script again under Xvfb (bounded by SECONDS), then gives it the x11 Wine
# prefix, a compositing manager (without one the X server cannot show through Wine's layered
# windows at all), and everything stopped on exit. Then:
#   start_demo PROGRAM ARGS...   a demo program from the build's bin folder, in the background
#   shoot                        the whole screen into $shot (<build>/screenshots/NAME.png)
#   pixel X Y                    the hex colour of a pixel of $shot
#   check WHAT X Y HEX|!HEX      one line "FAIL ..." and fail=1 unless the pixel is (or is not) HEX
set -euo pipefail
if [ -z "${XVFB_INNER:-}" ]; then
  exec env XVFB_INNER=1 timeout "$1" xvfb-run -a -s "-screen 0 $2" "$0" "${@:4}"
fi
build=$4
shots="$build/screenshots"
shot="$shots/$3.png"
mkdir -p "$shots"
export MINIZUM_WINE_GRAPHICS=x11 WINEPREFIX="$build/wineprefix-x11"
demo=""
compositor=""
stop_shots() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null || true
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  [ -n "$compositor" ] && kill "$compositor" 2>/dev/null || true
}
trap stop_shots EXIT
xcompmgr & compositor=$!

start_demo() {
  local program=$1
  shift
  "$build/wine-run.sh" "$build/bin/$program" "$@" &
  demo=$!
}

shoot() {
  xwd -root -silent > "$shot.xwd"
  convert-im6.q16 "$shot.xwd" "$shot"
  rm -f "$shot.xwd"
}

pixel() { convert-im6.q16 "$shot" -format "%[hex:p{$1,$2}]" info:; }

fail=0
check() {
  local got
  got=$(pixel "$2" "$3")
  case $4 in
    !*) [ "$got" != "${4#!}" ] || { echo "FAIL $1: ($2,$3) is $got"; fail=1; } ;;
    *) [ "$got" = "$4" ] || { echo "FAIL $1: ($2,$3) is $got, want $4"; fail=1; } ;;
  esac
}
