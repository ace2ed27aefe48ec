#!/usr/bin/env bash
# Under Xvfb: minizum.exe's APK file run with MINIZUM_BROWSER=chromium. Through the DevTools port
# the page shows the APK's label, version and size, and its install button reaches the dialog
# (which answers in the page: no phone here); the page is drawn on screen (screenshot); and
# killing minizum.exe leaves no Node or Chromium of ours behind.
#   apk_dialog_chromium.sh <build-dir> <apks-folder> <devtools-port>
set -euo pipefail
build=$(cd "$1" && pwd)
apks=$2
port=$3
if [ -z "${XVFB_INNER:-}" ]; then
  exec env XVFB_INNER=1 timeout 280 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
shots="$build/screenshots"
mkdir -p "$shots"
export MINIZUM_WINE_GRAPHICS=x11 WINEPREFIX="$build/wineprefix-x11"
export MINIZUM_BROWSER=chromium MINIZUM_DEVTOOLS_PORT=$port
export ANDROID_ADB_SERVER_PORT=16018  # a port of ours with no adb server: no phone
state="$WINEPREFIX/drive_c/users/root/AppData/Local/minizum2/chromium"
app=""
second=""
engine_pids=""
stop() {
  [ -n "$app" ] && kill -9 "$app" 2>/dev/null || true
  [ -n "$second" ] && kill -9 "$second" 2>/dev/null || true
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  for p in $engine_pids; do kill -9 "$p" 2>/dev/null || true; done
}
trap stop EXIT
fail=0

apk="$apks/chinese.apk"
errs="$shots/apk-dialog-chromium.stderr"  # the output Node and Chromium inherit from the program
"$build/wine-run.sh" "$build/bin/minizum.exe" --open-apk-file "Z:${apk//\//\\}" 2>"$errs" &
app=$!

echo "== the page, read and clicked through DevTools"
out=$(node "$here/apk_page_driver.js" "$port" "$build/bin/chromium_bridge/node_modules/playwright-core" || true)
echo "$out"
expect() {  # line wanted in the driver's output
  grep -qxF "$1" <<<"$out" || { echo "FAIL: no line '$1'"; fail=1; }
}
expect "name=迷你应用 测试"
expect "ver=版本 2"
expect "size=$(awk -v b="$(stat -c %s "$apk")" 'BEGIN{printf "%.2f KB", b/1024}')"
expect "status=请连接手机后安装"  # the dialog's answer to app:yes without a phone

echo "== the page drawn in the dialog's window"
sleep 1  # the click's repaint reaches the screen
shot="$shots/apk-dialog-chromium.png"
xwd -root -silent | convert-im6.q16 xwd:- "$shot"
# The install button's blue (#2d8cf0) exists only in the page.
blue=$(convert-im6.q16 "$shot" -alpha off -fuzz 4% -fill black +opaque "#2d8cf0" -fill white -opaque "#2d8cf0" \
  -format "%[fx:round(mean*w*h)]" info:)
echo "install-button pixels: $blue (screenshot: $shot)"
[ "$blue" -gt 1000 ] || { echo "FAIL: the page's install button is not on screen"; fail=1; }

echo "== a second run takes another DevTools port while the first engine holds $port"
second_log="$WINEPREFIX/drive_c/users/root/AppData/Local/minizum2/log/chromium_bridge.log"
ascii="$apks/ascii.apk"
seen=$(stat -c %s "$second_log" 2>/dev/null || echo 0)  # earlier runs' lines do not count
"$build/wine-run.sh" "$build/bin/minizum.exe" --open-apk-file "Z:${ascii//\//\\}" &
second=$!
took=0
for _ in $(seq 1 120); do
  if tail -c +$((seen + 1)) "$second_log" 2>/dev/null | grep -q "DevTools port $port is held by the running engine of bridge"; then
    took=1
    break
  fi
  sleep 0.5
done
[ $took = 1 ] || { echo "FAIL: the second engine did not log that port $port was taken"; fail=1; }
kill -9 "$second" 2>/dev/null || true
second=""

echo "== killing minizum.exe ends the engine"
record=$(grep -l "\"devtoolsPort\":$port[,}]" "$state"/bridge-*.json 2>/dev/null | head -1 || true)
if [ -z "$record" ]; then
  echo "FAIL: no PID file of an engine on port $port in $state"
  fail=1
else
  engine_pids=$(node -e 'const r = require(process.argv[1]); console.log(r.bridge, r.chromium)' "$record")
  echo "engine processes: $engine_pids"
  kill -9 "$app"
  app=""
  gone=0
  for _ in $(seq 1 40); do
    alive=0
    for p in $engine_pids; do [ -d "/proc/$p" ] && alive=1; done
    [ $alive = 0 ] && { gone=1; break; }
    sleep 0.5
  done
  [ $gone = 1 ] || { echo "FAIL: engine processes still running 20 s after minizum.exe was killed"; fail=1; }
  [ -e "$record" ] && { echo "FAIL: the PID file stayed: $record"; fail=1; }
fi
if grep -iE "node|playwright|chromium|devtools|bridge" "$errs"; then
  echo "FAIL: the engine wrote to the output it inherited (above)"
  fail=1
fi
exit $fail
