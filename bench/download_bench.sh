#!/usr/bin/env bash
# Download benchmark: CHttpGetTask against a plain 64 KiB WinINet loop, both fetching a 100 MB
# file from nginx on loopback under the same Wine with the same request and file flags, into the
# same folder. One warm-up round, then ROUNDS rounds (default 9) of both, the side that goes
# first alternating. Prints every round, each side's median rate and processor time with their
# spread, and "median ratio of paired rounds X.XX (spread LOW-HIGH ...; goal >= 0.95 ...)".
# The machine may be shared: run it a few times and compare the spreads.
#   bench/download_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/run_against_nginx.sh" download_bench 1200 "${1:-$here/../build}" "${2:-9}"
