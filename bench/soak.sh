#!/usr/bin/env bash
# Long use without growth: the whole product (tools/journey/stack.sh: the reference catalogue,
# Debian's adb server with the simulated phone, minizum.exe on the Chromium page engine) worked
# for MINUTES minutes (30) by bench/soak.js, in cycles of twenty downloads started, paused,
# resumed and deleted, an install, 1000 usage events, the manage window closed and opened, and the
# phone (with 300 extra apps, so every plug-in runs a large update check) unplugged and plugged in.
# minizum.exe's private memory, handles and threads and the page engine's proportional set size
# are measured at the 5-minute mark and at the end (see soak.js), and the run closes with
# "largest growth X % (goal <= 5: met|NOT met)". A failed step, a crash or a file that is not
# the catalogue's ends the run with its reason.
# The stack uses fixed ports (17600, 17610, 17620, 17630) and its own prefix "soak-bench"; the
# run holds the machine-wide fixed-ports lock (see fixed_ports.sh).
#   bench/soak.sh [BUILD_DIR] [MINUTES]
set -euo pipefail
. "$(dirname "$0")/fixed_ports.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
minutes=${2:-30}
state="$build/bench/soak"
stack="$here/../tools/journey/stack.sh"
prefix=soak-bench
cmake --build "$build" -j2 --target ui_stall_probe minizum >/dev/null
mkdir -p "$state"
trap 'bash "$stack" stop "$state/stack"' EXIT
bash "$stack" start "$state/stack" --ports 17600 --prefix "$prefix" --build "$build" >/dev/null
timeout $((minutes * 60 + 1800)) node "$here/soak.js" "$state/stack" "$minutes" "$prefix"
