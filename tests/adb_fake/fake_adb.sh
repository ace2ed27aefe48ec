#!/usr/bin/env bash
# Starts or stops the fake adb server for a CTest fixture:
#   fake_adb.sh start PORT STATE_DIR    (returns once the port answers, at most 10 s)
#   fake_adb.sh stop PORT STATE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=$1 port=$2 dir=$3
pidfile="$dir/fake_adb_$port.pid"
mkdir -p "$dir"
case $action in
start)
  if [ -f "$pidfile" ]; then kill "$(cat "$pidfile")" 2>/dev/null || true; rm -f "$pidfile"; fi
  nohup python3 "$here/fake_adb_server.py" --port "$port" --pid-file "$pidfile" \
    >"$dir/fake_adb_$port.log" 2>&1 </dev/null &
  for _ in $(seq 100); do
    if python3 - "$port" <<'PY' 2>/dev/null; then exit 0; fi
import socket, sys
socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1).close()
PY
    sleep 0.1
  done
  echo "fake adb server did not start on port $port" >&2
  cat "$dir/fake_adb_$port.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$pidfile" ]; then kill "$(cat "$pidfile")" 2>/dev/null || true; rm -f "$pidfile"; fi
  ;;
esac
