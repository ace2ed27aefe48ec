# Sourced first by the benchmarks that use fixed loopback ports: the script runs again under the
# machine-wide lock the tests share, unless its caller already holds it (MINIZUM_FIXED_PORTS_HELD=1).
#   . "$(dirname "$0")/fixed_ports.sh"      (the script's own arguments are passed on)
if [ -z "${MINIZUM_FIXED_PORTS_HELD:-}" ]; then
  # -o: the servers this run starts do not keep the lock once it ends.
  rc=0
  MINIZUM_FIXED_PORTS_HELD=1 flock -o -w 1800 -E 75 /tmp/minizum-fixed-ports.lock bash "$0" "$@" || rc=$?
  [ "$rc" -ne 75 ] || echo "the fixed-ports lock stayed taken for 30 minutes; nothing was measured" >&2
  exit "$rc"
fi
