#!/usr/bin/env bash
# Where the download task spends its time: the plain WinINet loop with one of the task's
# ingredients added at a time, against nginx on loopback (see download_parts.cpp).
#   bench/download_parts.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/run_against_nginx.sh" download_parts 900 "${1:-$here/../build}" "${2:-5}"
