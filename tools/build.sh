#!/usr/bin/env bash
# Installs what is missing, builds the third-party libraries and then minizum.
#   tools/build.sh [build-dir]     (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
"$top/tools/setup-deps.sh" "$build"
# ccache, when the machine has it, shares compiled objects between work trees.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" "${launcher[@]}" >/dev/null
cmake --build "$build"
