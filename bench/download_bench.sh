#!/usr/bin/env bash
# Download benchmark: CHttpGetTask against two plain WinINet loops, one of 64 KiB reads and one
# of 1 MiB reads (the task's largest read: the platform's ceiling), all fetching the same 100 MB
# file from nginx on loopback under the same Wine with the same request and file flags, into the
# same folder, each timed inside the one bench process from the start of its request to its last
# byte written. One warm-up round of all three, then ROUNDS rounds (default 9) of all three in an
# order that rotates by one place each round. Prints every round, each side's median rate and
# processor time with the spread (lowest-highest), the task against the 64 KiB loop for
# information, and closes with "task against the 1 MiB loop: median ratio X.XX (spread LOW-HIGH
# over N rounds; goal >= 0.95: met|NOT met)", the median of the per-round ratios.
# The machine may be shared: run it a few times and compare the spreads.
#   bench/download_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/run_against_nginx.sh" download_bench 1200 "${1:-$here/../build}" "${2:-9}"
