#!/usr/bin/env bash
# The updater's whole journey with real programs: setup.exe installs the build into a Wine prefix
# of its own; the reference catalogue offers a setup of a newer version signed with the build's
# release key; minizum.exe starts, its updater downloads and checks the release and waits; once
# minizum.exe has ended, the newer version is installed silently.
#   tests/updater/catalogue_journey.sh BUILD_DIR [CATALOGUE_PY] [PORT]
# Prints each step; exit code 0 when the installed "CurrentVersion" became the newer one.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [CATALOGUE_PY] [PORT]}" && pwd)
catalogue=${2:-$top/tools/catalogue/catalogue.py}
port=${3:-15992}
newer=9.0.0.0
work=$build/updater-journey
export MINIZUM_WINE_PREFIX=journey
prefix=$build/wineprefix-$MINIZUM_WINE_PREFIX
install='C:\minizum-journey'
run() { "$build/wine-run.sh" "$@"; }

main_pid=
cleanup() {
  [ -n "$main_pid" ] && kill -KILL "$main_pid" 2>/dev/null || true
  python3 "$catalogue" stop "$port" "$work/catalogue" >/dev/null 2>&1 || true
  WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 1
  done
}
product_value() {
  run reg query 'HKCU\Software\BrightMoss\Minizum2' /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n {print $3}'
}

rm -rf "$work" "$prefix" "$prefix.lock"
mkdir -p "$work"
echo "1. the newer setup program ($newer)"
defines=()
for pair in kickoff.exe:HAVE_KICKOFF linkcore.dll:HAVE_LINKCORE aapt.exe:HAVE_AAPT; do
  [ -f "$build/bin/${pair%%:*}" ] && defines+=("-D${pair##*:}")
done
(cd "$top/installer" && makensis -V2 -INPUTCHARSET UTF8 "-DBIN_DIR=$build/bin" "-DPLUGIN_DIR=$build/bin" \
  "-DOUT_FILE=$work/setup-$newer.exe" "-DVERSION=$newer" "${defines[@]}" setup.nsi)

echo "2. install the build's setup.exe"
timeout 300 "$build/wine-run.sh" "$build/bin/setup.exe" /S "/D=$install"
installed=$(product_value CurrentVersion)
echo "   installed version $installed"

echo "3. the catalogue on port $port, offering $newer"
python3 "$catalogue" start "$port" "$work/catalogue" --offer-release "$work/setup-$newer.exe" \
  --release-version "$newer" --signing-key "$build/keys/update-signing.pem"
data=$prefix/drive_c/users/$(whoami)/AppData/Local/minizum2
mkdir -p "$data"
base=http://127.0.0.1:$port
printf '[Global]\r\nApiServer=%s\r\nWebServer=%s\r\nVideoServer=%s\r\nStatServer=%s\r\n' \
  "$base" "$base" "$base" "$base" > "$data/config.ini"
log=$data/log/minizum2updater.log

echo "4. start minizum.exe; its updater must wait for it"
# Started directly (not through a shell function), so $! is the Wine process itself.
"$build/wine-run.sh" "$install\\minizum.exe" >"$work/minizum.out" 2>&1 &
main_pid=$!
logged() { grep -q "$1" "$log" 2>/dev/null; }
wait_for 180 logged "waiting for the main program" || { echo "the updater did not wait"; cat "$log"; exit 1; }
[ "$(product_value CurrentVersion)" = "$installed" ] || { echo "installed while the program ran"; exit 1; }

echo "5. end minizum.exe (pid $main_pid); the update must follow"
# Ended hard, as a crash would end it: its mutex goes with it, as with a normal exit.
kill -KILL "$main_pid"
wait "$main_pid" 2>/dev/null || true
main_pid=
wait_for 300 logged "the setup program ended with exit code" || { echo "the setup did not run"; cat "$log"; exit 1; }
now=$(product_value CurrentVersion)
sed 's/^/   /' "$log"
if [ "$now" = "$newer" ]; then
  echo "updated: $installed -> $now"
else
  echo "not updated: version $now"
  exit 1
fi
