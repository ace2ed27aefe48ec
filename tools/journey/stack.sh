#!/usr/bin/env bash
# The whole product on one machine: the reference catalogue, Debian's adb server with a simulated
# phone (or the real phone that `adb devices` already lists), and minizum.exe under Wine on the
# Chromium page engine with a DevTools port, its settings pointing at the catalogue. Every process
# started here is stopped by the process id kept in the state folder; every wait is bounded.
#
#   stack.sh start STATEDIR [options]   everything; prints the state folder's stack.env
#   stack.sh app-start STATEDIR         minizum.exe alone (the rest runs), waits for its pages
#   stack.sh app-start STATEDIR --no-devtools   the same without a DevTools port (the page engine
#                                       then stops when no page shows); does not wait
#   stack.sh app-kill STATEDIR          minizum.exe killed (-9, as a crash), its page engine gone
#   stack.sh open-file STATEDIR FILE PORT  FILE opened as from Explorer (the launcher's file type
#                                       registered first); its APK dialog's pages on DevTools PORT
#   stack.sh stop STATEDIR              everything started by `start`, by process id
#
# Options of start:
#   --ports BASE         catalogue BASE, adb server BASE+10, phone BASE+20, DevTools BASE+30 (16500)
#   --prefix NAME        the Wine prefix: "x11" draws on $DISPLAY (build/wineprefix-x11); any
#                        other name is a prefix of its own with no display (default "journeys")
#   --install PN:CODE    the catalogue's APK installed on the phone before the program starts (repeatable)
#   --no-phone           no phone at start (the adb server runs)
#   --no-app             everything but minizum.exe
#   --real-phone         use the phone the default adb server lists, when there is one
#   --build DIR          the build tree (default: build/ beside this script's repository)
#   --tls                the catalogue over HTTPS too, on BASE+5 as https://localhost:BASE+5, and
#                        config.ini's addresses pointing there; the tests' certificate authority
#                        (made into the build tree) is trusted by the Wine prefix (Root store) and
#                        by the page engine's Chromium (an NSS database under its home folder)
#
# STATEDIR/stack.env holds what tests need: ports, the phone's folder, the download folder, the
# catalogue's info file and sink log, the Wine prefix and the playwright-core folder.
# STACK_CATALOGUE is the address the program is given (https with --tls); STACK_CONTROL is the
# catalogue's plain HTTP address for its /_control switches.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
phone_sh="$top/tests/adb_sim/phone.sh"
catalogue_py="$top/tools/catalogue/catalogue.py"

die() { echo "stack.sh: $*" >&2; exit 1; }
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

stop_pid() {  # stop_pid PIDFILE [signal]: the signal (TERM), then KILL after 5 s
  local file=$1 sig=${2:-TERM} pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  rm -f "$file"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill "-$sig" "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  return 0
}

load_env() {
  [ -f "$dir/stack.env" ] || die "no stack in $dir (stack.env missing)"
  # shellcheck disable=SC1091
  . "$dir/stack.env"
}

# The program's data folder in the prefix (%LOCALAPPDATA%\minizum2).
data_folder() { echo "$WINEPREFIX/drive_c/users/${USER:-root}/AppData/Local/minizum2"; }

win_path() {  # /a/b -> Z:\a\b
  local p=${1//\//\\}
  echo "Z:$p"
}

write_settings() {
  local folder
  folder=$(data_folder)
  mkdir -p "$folder" "$STACK_DOWNLOADS"
  # The settings file is read with the profile functions: plain text, CRLF lines.
  printf '%s\r\n' "[Global]" \
    "ApiServer=$STACK_CATALOGUE" "WebServer=$STACK_CATALOGUE" "VideoServer=$STACK_CATALOGUE" \
    "StatServer=$STACK_CATALOGUE" "DownloadPath=$(win_path "$STACK_DOWNLOADS")\\" \
    "videopushto=$STACK_VIDEO_FOLDER" "installmethod=0" >"$folder/config.ini"
}

# Engine processes of the program's page engine, from the bridge's records.
engine_pids() {
  local f
  for f in "$(data_folder)"/chromium/bridge-*.json; do
    [ -e "$f" ] || continue
    node -e 'try { const r = require(process.argv[1]); console.log(r.bridge || "", r.chromium || "") } catch (e) {}' "$f"
  done
}

wait_gone() {  # wait_gone SECONDS PID...: true when none of them runs any more
  local t=$1 p alive
  shift
  for _ in $(seq $((t * 5))); do
    alive=0
    for p in "$@"; do [ -n "$p" ] && kill -0 "$p" 2>/dev/null && alive=1; done
    [ $alive = 0 ] && return 0
    sleep 0.2
  done
  return 1
}

app_kill() {
  local engines
  engines=$(engine_pids)
  stop_pid "$dir/app.pid" KILL
  # The bridge notices its program is gone within seconds and ends Chromium; a new engine could
  # not take the DevTools port before that.
  # shellcheck disable=SC2086
  if ! wait_gone 20 $engines; then
    for p in $engines; do kill -9 "$p" 2>/dev/null; done
  fi
  return 0
}

wine_env() {  # what wine-run.sh needs to pick the stack's prefix
  unset MINIZUM_WINE_PREFIX
  export MINIZUM_WINE_GRAPHICS="$STACK_GRAPHICS"
  [ "$STACK_GRAPHICS" = null ] && export MINIZUM_WINE_PREFIX="$STACK_PREFIX_NAME"
}

# With --tls: the tests' authority trusted by WinINet in the prefix and by the page engine's
# Chromium, which the bridge starts with HOME=<its state folder>/home.
trust_test_ca() {
  [ -n "${STACK_TLS_DIR:-}" ] || return 0
  (wine_env; timeout 120 "$STACK_BUILD/wine-run.sh" "$STACK_BUILD/bin/add_root_ca.exe" "$(win_path "$STACK_TLS_DIR/ca.pem")" \
    >>"$dir/app.log" 2>&1) || die "the test authority could not be added to the prefix (log: $dir/app.log)"
  bash "$top/tests/support/nss_add_ca.sh" "$(data_folder)/chromium/home" "$STACK_TLS_DIR/ca.pem" >>"$dir/app.log" 2>&1 ||
    die "the test authority could not be added for Chromium (log: $dir/app.log)"
}

app_start() {
  local devtools=1
  [ "${1:-}" = --no-devtools ] && devtools=0
  [ -f "$dir/app.pid" ] && kill -0 "$(cat "$dir/app.pid")" 2>/dev/null && die "minizum.exe runs already"
  # The settings go into the prefix's profile, so the prefix must exist first (once, ~15 s).
  if [ ! -f "$WINEPREFIX/.minizum-ready" ]; then
    (wine_env; timeout 120 "$STACK_BUILD/wine-run.sh" cmd.exe /c exit 0 >/dev/null 2>&1)
  fi
  trust_test_ca
  write_settings
  (
    wine_env
    export ANDROID_ADB_SERVER_PORT="$STACK_ADB_PORT"
    export MINIZUM_BROWSER=chromium MINIZUM_DEVTOOLS_PORT="$STACK_DEVTOOLS_PORT"
    [ $devtools = 1 ] || unset MINIZUM_DEVTOOLS_PORT
    cd "$STACK_BUILD/bin" || exit 1
    exec "$STACK_BUILD/wine-run.sh" "$STACK_BUILD/bin/minizum.exe" >>"$dir/app.log" 2>&1 </dev/null
  ) &
  echo $! >"$dir/app.pid"
  [ $devtools = 1 ] || return 0
  # Up when Chromium shows the catalogue's start page (the main window's content page).
  for _ in $(seq 240); do
    if curl -s --max-time 2 "http://127.0.0.1:$STACK_DEVTOOLS_PORT/json/list" | grep -q "\"url\": \"$STACK_CATALOGUE/"; then
      echo "minizum.exe runs (pid $(cat "$dir/app.pid")), DevTools on 127.0.0.1:$STACK_DEVTOOLS_PORT"
      return 0
    fi
    kill -0 "$(cat "$dir/app.pid")" 2>/dev/null || { tail -20 "$dir/app.log" >&2; die "minizum.exe ended at start"; }
    sleep 0.5
  done
  curl -s --max-time 2 "http://127.0.0.1:$STACK_DEVTOOLS_PORT/json/list" >&2
  die "no page of the catalogue at DevTools port $STACK_DEVTOOLS_PORT after 120 s (log: $(data_folder)/log)"
}

# The way a double click in Explorer opens a file: the shell reads the file type the launcher
# registered and runs its open command, which starts the program's APK dialog.
open_file() {
  local file=$1 port=$2
  [ -f "$file" ] || die "no file $file"
  (
    wine_env
    export ANDROID_ADB_SERVER_PORT="$STACK_ADB_PORT"
    export MINIZUM_BROWSER=chromium MINIZUM_DEVTOOLS_PORT="$port"
    cd "$STACK_BUILD/bin" || exit 1
    # Once per stack (the prefix keeps them; fewer Wine starts, fewer chances for one to fail):
    # what the setup program records, where the main program is, which the launcher starts; then
    # the launcher's file type.
    if [ ! -f "$dir/open-file-type" ]; then
      timeout 60 "$STACK_BUILD/wine-run.sh" reg add 'HKCU\Software\BrightMoss\Minizum2' /v Path \
        /d "$(win_path "$STACK_BUILD/bin/minizum.exe")" /f >>"$dir/open.log" 2>&1 || die "no Path value (log: $dir/open.log)"
      timeout 60 "$STACK_BUILD/wine-run.sh" "$STACK_BUILD/bin/kickoff.exe" --add-open-apk >>"$dir/open.log" 2>&1 ||
        die "kickoff.exe --add-open-apk failed (log: $dir/open.log)"
      touch "$dir/open-file-type"
    fi
    timeout 60 "$STACK_BUILD/wine-run.sh" start /unix "$file" >>"$dir/open.log" 2>&1 ||
      die "the shell did not open $file (log: $dir/open.log)"
  )
}

real_phone_listed() {  # a phone the default adb server already lists as "device"
  port_open 5037 && timeout 10 adb -P 5037 devices 2>/dev/null | grep -q "	device$"
}

start() {
  local base=16500 prefix=journeys installs=() phone=1 app=1 real=0 tls=0 build="$top/build"
  while [ $# -gt 0 ]; do
    case $1 in
    --ports) base=$2; shift ;;
    --prefix) prefix=$2; shift ;;
    --install) installs+=("$2"); shift ;;
    --no-phone) phone=0 ;;
    --no-app) app=0 ;;
    --real-phone) real=1 ;;
    --tls) tls=1 ;;
    --build) build=$(cd "$2" && pwd); shift ;;
    *) die "unknown option $1" ;;
    esac
    shift
  done
  [ -x "$build/bin/minizum.exe" ] || [ -f "$build/bin/minizum.exe" ] || die "no $build/bin/minizum.exe (build first)"
  mkdir -p "$dir"
  [ -f "$dir/stack.env" ] && stop
  rm -f "$dir/open-file-type"
  local graphics=null
  [ "$prefix" = x11 ] && graphics=x11
  local adb_port=$((base + 10)) phone_port=$((base + 20)) phone_dir=""
  if [ $real = 1 ] && real_phone_listed; then
    adb_port=5037 phone=0
    echo "using the phone the adb server on port 5037 lists"
  else
    real=0
    phone_dir="$dir/phone"
  fi
  local catalogue="http://127.0.0.1:$base" tls_dir="" catalogue_tls=()
  if [ $tls = 1 ]; then
    tls_dir="$build/tests/tls"
    bash "$top/tests/support/make_test_ca.sh" "$tls_dir" >/dev/null || die "no test certificates"
    [ -f "$build/bin/add_root_ca.exe" ] || die "no $build/bin/add_root_ca.exe (build first)"
    catalogue="https://localhost:$((base + 5))"
    catalogue_tls=(--tls-port $((base + 5)) --tls-cert "$tls_dir/server.pem" --tls-key "$tls_dir/server.key")
  fi
  cat >"$dir/stack.env" <<EOF
STACK_BUILD='$build'
STACK_DIR='$dir'
STACK_CATALOGUE='$catalogue'
STACK_CONTROL='http://127.0.0.1:$base'
STACK_TLS_DIR='$tls_dir'
STACK_CATALOGUE_PORT=$base
STACK_ADB_PORT=$adb_port
STACK_PHONE_PORT=$phone_port
STACK_PHONE_SERIAL='127.0.0.1:$phone_port'
STACK_PHONE_DIR='$phone_dir'
STACK_REAL_PHONE=$real
STACK_SIM_STATE='$dir/adb_sim'
STACK_DEVTOOLS_PORT=$((base + 30))
STACK_GRAPHICS=$graphics
STACK_PREFIX_NAME=$prefix
WINEPREFIX='$build/wineprefix-$prefix'
STACK_DOWNLOADS='$dir/downloads'
STACK_VIDEO_FOLDER='/sdcard/Movies/minizum/'
STACK_INFO='$dir/catalogue/info.json'
STACK_SINK_LOG='$dir/catalogue/sink.log'
STACK_PLAYWRIGHT='$build/bin/chromium_bridge/node_modules/playwright-core'
EOF
  load_env
  rm -rf "$STACK_DOWNLOADS"
  # Whatever step fails, what was started is stopped.
  trap stop EXIT
  python3 "$catalogue_py" start "$STACK_CATALOGUE_PORT" "$dir/catalogue" "${catalogue_tls[@]}" || die "the catalogue did not start"
  python3 "$catalogue_py" info "$STACK_CATALOGUE_PORT" "$dir/catalogue" "${catalogue_tls[@]}" >"$STACK_INFO" ||
    die "no catalogue info"
  if [ "$real" = 0 ]; then
    if [ $phone = 1 ]; then
      bash "$phone_sh" --state "$STACK_SIM_STATE" fixture-start "$STACK_ADB_PORT" "$STACK_PHONE_PORT" "$phone_dir" || die "no phone"
    else
      rm -rf "$phone_dir"
      bash "$phone_sh" --state "$STACK_SIM_STATE" start-server "$STACK_ADB_PORT" || die "no adb server"
    fi
  fi
  local item pn code apk
  [ "$real" = 1 ] && installs=()  # a person's own phone keeps what it has
  for item in "${installs[@]}"; do
    pn=${item%%:*} code=${item##*:}
    apk="$dir/catalogue/content/files/$pn-$code.apk"
    [ -f "$apk" ] || die "the catalogue has no $pn-$code.apk"
    timeout 60 adb -P "$STACK_ADB_PORT" -s "$STACK_PHONE_SERIAL" install -r "$apk" >/dev/null || die "adb install $apk failed"
  done
  if [ $app = 1 ]; then app_start || exit 1; fi
  trap - EXIT
  echo "stack state: $dir/stack.env"
}

stop() {
  trap - EXIT
  [ -f "$dir/stack.env" ] || return 0
  load_env
  app_kill
  # The prefix's wineserver and services were started for the program; a prefix of the
  # journeys' own holds nothing else.
  WINEPREFIX="$WINEPREFIX" timeout 20 /usr/lib/wine/wineserver64 -k 2>/dev/null
  if [ "$STACK_REAL_PHONE" = 0 ]; then
    bash "$phone_sh" --state "$STACK_SIM_STATE" stop-all
  fi
  python3 "$catalogue_py" stop "$STACK_CATALOGUE_PORT" "$dir/catalogue" >/dev/null 2>&1
  rm -f "$dir/stack.env" "$dir/open-file-type"
  return 0
}

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { sed -n '2,29p' "$0" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
shift 2
case $cmd in
start) start "$@" ;;
app-start) load_env; app_start "$@" ;;
app-kill) load_env; app_kill ;;
open-file) load_env; open_file "$@" ;;
stop) stop ;;
*) sed -n '2,29p' "$0" >&2; exit 2 ;;
esac
