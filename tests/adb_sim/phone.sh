#!/usr/bin/env bash
# Debian's adb server and simulated phones for tests and demos. Every process started here is
# stopped by the process id kept in the state folder; every wait is bounded.
#
#   phone.sh [--state DIR] COMMAND ...        (DIR defaults to $ADB_SIM_STATE, else /tmp/adb_sim-$UID)
#
#   start-server PORT                      adb server on PORT (pid file server_PORT.pid)
#   stop-server PORT                       kill-server, then its pid
#   phone-start NAME PHONEPORT DIR [OPTS]  a phone on PHONEPORT, its folder DIR (see adb_sim.py for
#                                          OPTS: --auth, --handshake-delay S, --no-cmd, --sdk N, ...)
#   phone-stop NAME
#   allow NAME                             the user taps "Allow" on the phone's debugging dialog
#   connect SERVERPORT PHONEPORT [STATE]   adb connect, retried until the server lists the phone
#                                          (in STATE: device (default), offline, unauthorized, any)
#   disconnect SERVERPORT PHONEPORT        unplug it (adb disconnect)
#   wait SERVERPORT PHONEPORT STATE [S]    until the server lists the phone in STATE (absent: not listed)
#   fixture-start SERVERPORT PHONEPORT DIR [OPTS]   server + fresh phone "phone_PHONEPORT" + connect
#   fixture-stop SERVERPORT PHONEPORT
#   stop-all                               every phone and server with a pid file in the state folder
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
state=${ADB_SIM_STATE:-/tmp/adb_sim-$UID}
if [ "${1:-}" = "--state" ]; then state=$2; shift 2; fi
mkdir -p "$state"
command -v adb >/dev/null || { echo "adb is missing (tools/setup-deps.sh installs it)" >&2; exit 1; }

die() { echo "phone.sh: $*" >&2; exit 1; }

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

stop_pid() {  # stop_pid PIDFILE: TERM, then KILL after 5 s
  local file=$1 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  rm -f "$file"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  return 0
}

start_server() {
  local port=$1 pidfile="$state/server_$1.pid"
  stop_pid "$pidfile"
  port_open "$port" && die "port $port is taken by another program"
  ANDROID_ADB_SERVER_PORT=$port nohup adb -P "$port" nodaemon server >"$state/server_$port.log" 2>&1 </dev/null &
  echo $! >"$pidfile"
  for _ in $(seq 100); do
    port_open "$port" && return 0
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.1
  done
  cat "$state/server_$port.log" >&2
  stop_pid "$pidfile"
  die "the adb server did not start on port $port"
}

stop_server() {
  local port=$1 pidfile="$state/server_$1.pid"
  if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null && port_open "$port"; then
    timeout 10 adb -P "$port" kill-server >/dev/null 2>&1
  fi
  stop_pid "$pidfile"
}

phone_start() {
  local name=$1 port=$2 dir=$3; shift 3
  local pidfile="$state/phone_$name.pid" log="$state/phone_$name.log"
  stop_pid "$pidfile"
  port_open "$port" && die "port $port is taken by another program"
  : >"$log"
  nohup python3 "$here/adb_sim.py" --port "$port" --dir "$dir" "$@" >"$log" 2>&1 </dev/null &
  echo $! >"$pidfile"
  for _ in $(seq 100); do
    grep -q "phone on 127.0.0.1" "$log" && return 0
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.1
  done
  cat "$log" >&2
  stop_pid "$pidfile"
  die "the phone $name did not start on port $port"
}

listed_state() {  # listed_state SERVERPORT PHONEPORT: the server's word for the phone, or "absent"
  port_open "$1" || { echo "no-server"; return; }
  local line
  line=$(timeout 10 adb -P "$1" devices 2>/dev/null | grep -F "127.0.0.1:$2	" | head -n1)
  [ -n "$line" ] && echo "${line##*	}" || echo absent
}

wait_state() {  # wait_state SERVERPORT PHONEPORT STATE SECONDS
  local now
  for _ in $(seq $(($4 * 5))); do
    now=$(listed_state "$1" "$2")
    [ "$now" = no-server ] && die "no adb server on port $1"
    [ "$now" = "$3" ] || { [ "$3" = any ] && [ "$now" != absent ]; } && return 0
    sleep 0.2
  done
  die "127.0.0.1:$2 is '$now' at the server on port $1, not '$3'"
}

connect() {  # connect SERVERPORT PHONEPORT [STATE]
  local want=${3:-device} now
  for _ in $(seq 4); do
    now=$(listed_state "$1" "$2")
    [ "$now" = no-server ] && die "no adb server on port $1"
    # adb connect itself waits up to 10 s for the handshake; a late phone stays listed.
    [ "$now" = absent ] && timeout 15 adb -P "$1" connect "127.0.0.1:$2" >/dev/null 2>&1
    now=$(listed_state "$1" "$2")
    if [ "$now" != absent ]; then
      wait_state "$1" "$2" "$want" 30
      return
    fi
    sleep 0.5
  done
  die "the server on port $1 did not take 127.0.0.1:$2"
}

fixture_start() {
  local sport=$1 pport=$2 dir=$3; shift 3
  # Whatever step fails (die exits), what was started is stopped.
  trap "fixture_stop $sport $pport" EXIT
  rm -rf "$dir"
  start_server "$sport"
  phone_start "phone_$pport" "$pport" "$dir" "$@"
  connect "$sport" "$pport" device
  trap - EXIT
  echo "phone 127.0.0.1:$pport at the adb server on port $sport; its folder $dir"
}

fixture_stop() {
  stop_server "$1"
  stop_pid "$state/phone_phone_$2.pid"
}

cmd=${1:-}
[ -n "$cmd" ] && shift
case $cmd in
start-server) start_server "$1" ;;
stop-server) stop_server "$1" ;;
phone-start) phone_start "$@" ;;
phone-stop) stop_pid "$state/phone_$1.pid" ;;
allow)
  [ -f "$state/phone_$1.pid" ] || die "no phone $1"
  kill -USR1 "$(cat "$state/phone_$1.pid")" ;;
connect) connect "$@" ;;
disconnect) timeout 15 adb -P "$1" disconnect "127.0.0.1:$2" ;;
wait) wait_state "$1" "$2" "$3" "${4:-30}" ;;
fixture-start) fixture_start "$@" ;;
fixture-stop) fixture_stop "$@" ;;
stop-all)
  for f in "$state"/phone_*.pid; do [ -e "$f" ] && stop_pid "$f"; done
  for f in "$state"/server_*.pid; do
    [ -e "$f" ] || continue
    p=${f##*/server_}
    stop_server "${p%.pid}"
  done ;;
*) sed -n '2,22p' "$0" >&2; exit 2 ;;
esac
