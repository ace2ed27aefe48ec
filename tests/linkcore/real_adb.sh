#!/usr/bin/env bash
# Starts or stops Debian's adb server on a port of its own: real_adb.sh start|stop PORT
set -uo pipefail
action=$1 port=$2
command -v adb >/dev/null || { echo "adb is missing (tools/setup-deps.sh installs it)" >&2; exit 1; }
case $action in
start) timeout 20 adb -P "$port" start-server ;;
stop) timeout 20 adb -P "$port" kill-server; exit 0 ;;
esac
