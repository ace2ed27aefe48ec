#!/usr/bin/env bash
# Starts and stops a test server for a CTest fixture.
#
#   fixture.sh start NAME STATE_DIR COMMAND [ARGS...]
#       Runs COMMAND in a session of its own, keeps its id in STATE_DIR/NAME.pid and waits (at
#       most 20 s) until the server has written its port to STATE_DIR/NAME.port.
#       COMMAND gets STATE_DIR/NAME.port as the value of $PORT_FILE.
#   fixture.sh stop NAME STATE_DIR
#       Ends the server's session by the id kept at start, waits at most 10 s for it to go.
#
# Servers: test_http_server.py --port-file "$PORT_FILE" ... and nginx_server.sh (both here).
set -euo pipefail
action=$1 name=$2 state=$3
shift 3
mkdir -p "$state"
pidfile="$state/$name.pid"
portfile="$state/$name.port"

stop() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
  rm -f "$pidfile" "$portfile"
}

case $action in
start)
  stop
  export PORT_FILE=$portfile
  setsid "$@" >"$state/$name.log" 2>&1 </dev/null &
  echo $! >"$pidfile"
  for _ in $(seq 200); do
    [ -s "$portfile" ] && { echo "$name listens on port $(cat "$portfile")"; exit 0; }
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.1
  done
  echo "$name did not start:" >&2
  cat "$state/$name.log" >&2
  stop
  exit 1
  ;;
stop) stop ;;
*) echo "usage: $0 start|stop NAME STATE_DIR [COMMAND...]" >&2; exit 2 ;;
esac
