#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine (run as root),
# then builds the third-party libraries for the Windows target into the build tree.
#   tools/setup-deps.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
deps=$build/deps

need_pkgs=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 cmake ninja-build
           googletest xvfb xauth x11-apps imagemagick fonts-wqy-microhei nsis adb aapt apksigner
           android-framework-res python3 openssl nginx dpkg-dev ca-certificates chromium xcompmgr
           libnss3-tools)
missing=()
for p in "${need_pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
# Node and npm: the pages' jQuery and tests, and the Chromium bridge (any installed node with npm will do).
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
srcs=/etc/apt/sources.list.d/minizum-src.sources
if [ ! -f "$srcs" ]; then
  # Debian has jsoncpp and zlib (minizip) only as sources for this target.
  # Only the main archive's stanza: the security archive's source files are not served here.
  awk 'BEGIN{RS="";ORS="\n\n"} NR==1' /etc/apt/sources.list.d/debian.sources \
    | sed 's/^Types: deb$/Types: deb-src/' > "$srcs"
  apt_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ -n "${apt_update:-}" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  [ ${#missing[@]} -gt 0 ] && apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

mkdir -p "$deps/src"
tc=$top/cmake/mingw-w64.cmake
if [ ! -f "$deps/prefix/lib/libjsoncpp.a" ]; then
  (cd "$deps/src" && apt-get source --download-only -q libjsoncpp >/dev/null)
  rm -rf "$deps/src/jsoncpp" && mkdir -p "$deps/src/jsoncpp"
  tar -xf "$deps"/src/libjsoncpp_*.orig.tar.* -C "$deps/src/jsoncpp" --strip-components=1
  cmake -S "$deps/src/jsoncpp" -B "$deps/jsoncpp-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tc" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/prefix" \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
    -DJSONCPP_WITH_CMAKE_PACKAGE=OFF -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF >/dev/null
  cmake --build "$deps/jsoncpp-build" >/dev/null
  cmake --install "$deps/jsoncpp-build" >/dev/null
fi
if [ ! -f "$deps/prefix/lib/libminizip.a" ]; then
  (cd "$deps/src" && apt-get source --download-only -q zlib >/dev/null)
  rm -rf "$deps/src/zlib" && mkdir -p "$deps/src/zlib"
  tar -xf "$deps"/src/zlib_*.orig.tar.* -C "$deps/src/zlib" --strip-components=1
  mz=$deps/src/zlib/contrib/minizip
  mkdir -p "$deps/minizip-build" "$deps/prefix/include/minizip" "$deps/prefix/lib"
  for f in unzip ioapi iowin32 zip; do
    x86_64-w64-mingw32-gcc-posix -O2 -c "$mz/$f.c" -o "$deps/minizip-build/$f.o"
  done
  x86_64-w64-mingw32-ar rcs "$deps/prefix/lib/libminizip.a" "$deps"/minizip-build/*.o
  cp "$mz"/{unzip,ioapi,iowin32,zip,crypt}.h "$deps/prefix/include/minizip/"
fi
# npm packages into the build tree: jQuery ships with the pages; es-check and playwright-core
# (driving Debian's chromium) test them.
node_dir=$build/node
node_pkgs=(jquery@1.12.4 es-check@9.9.1 playwright-core@1.66.0)
if [ ! -f "$node_dir/.minizum-ready" ] || [ "$(cat "$node_dir/.minizum-ready")" != "${node_pkgs[*]}" ]; then
  mkdir -p "$node_dir"
  npm install --prefix "$node_dir" --no-audit --no-fund --save-exact "${node_pkgs[@]}" >/dev/null
  echo "${node_pkgs[*]}" > "$node_dir/.minizum-ready"
fi
echo "dependencies ready in $deps/prefix"
