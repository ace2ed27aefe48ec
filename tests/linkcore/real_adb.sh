#!/usr/bin/env bash
# Starts or stops Debian's adb server on a port of its own: real_adb.sh start|stop PORT STATEDIR
# STATEDIR holds the simulated phones a test plugs in (tests/adb_sim/phone.sh); stop ends them too.
set -uo pipefail
action=$1 port=$2 state=$3
here=$(cd "$(dirname "$0")" && pwd)
command -v adb >/dev/null || { echo "adb is missing (tools/setup-deps.sh installs it)" >&2; exit 1; }
case $action in
start) mkdir -p "$state" && timeout 20 adb -P "$port" start-server ;;
stop)
  bash "$here/../adb_sim/phone.sh" --state "$state" stop-all
  timeout 20 adb -P "$port" kill-server
  exit 0 ;;
esac
