#!/usr/bin/env bash
# Pushing a 100 MB folder of mixed file sizes and installing a real 20 MB APK: linkcore (under
# Wine) against Debian's adb client, both through Debian's adb server and a simulated phone on
# loopback. Both sides are timed the same way, inside their own processes, from the program's
# initialisers to its exit handlers: adb with bench/inproc_time.c loaded by LD_PRELOAD, linkcore
# by linkcore_bench.exe itself (after Wine has started it and loaded linkcore.dll). Starting and
# ending the process (Wine's start-up for linkcore, the loader for adb) is outside for both; the
# connection to the adb server is inside for both. Round 0 runs both sides' push and install as a
# warm-up and is not counted; then ROUNDS rounds (default 5) run both, the side that goes first
# alternating. Every install replaces the app the warm-up installed. Prints each round, each
# side's median with its spread (lowest-highest), the whole processes' medians as the shell sees
# them (for information), and one line per operation with the ratio linkcore/adb of the medians
# (goal <= 1.0 for both). Ports 16139 and 16179 are fixed: the run holds the machine-wide
# fixed-ports lock, /tmp/minizum-fixed-ports.lock, waiting for it up to 30 minutes (a caller that holds it
# already sets MINIZUM_FIXED_PORTS_HELD=1).
#   bench/push_install.sh [build-dir] [rounds]
set -euo pipefail
. "$(dirname "$0")/fixed_ports.sh"
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$top/build}")
rounds=${2:-5}
server=16139
phone=16179
serial=127.0.0.1:$phone
work=$(mktemp -d)
state="$work/state"
sim="$top/tests/adb_sim/phone.sh"
cleanup() {
  bash "$sim" --state "$state" fixture-stop $server $phone || true
  rm -rf "$work"
}
trap cleanup EXIT
export ANDROID_ADB_SERVER_PORT=$server
cmake --build "$build" --target linkcore_bench >/dev/null
cc -O2 -shared -fPIC -o "$work/inproc_time.so" "$top/bench/inproc_time.c"

# 100 MB: one 40 MB file, six 5 MB, 200 of 100 KB, 600 of 16 KB, in nested folders.
mkdir -p "$work/data/a/b" "$work/data/c"
head -c 40000000 /dev/urandom >"$work/data/big.bin"
for i in $(seq 6); do head -c 5000000 /dev/urandom >"$work/data/a/mid$i.bin"; done
for i in $(seq 200); do head -c 100000 /dev/urandom >"$work/data/a/b/s$i.bin"; done
for i in $(seq 600); do head -c 16000 /dev/urandom >"$work/data/c/t$i.bin"; done

# A real APK (the phone reads it with aapt), 20 MB through an asset stored uncompressed.
mkdir -p "$work/apk/assets"
head -c 20000000 /dev/urandom >"$work/apk/assets/pad.bin"
cat >"$work/apk/AndroidManifest.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="com.example.bench"
    android:versionCode="1" android:versionName="1.0">
  <uses-sdk android:minSdkVersion="9" android:targetSdkVersion="21"/>
  <application android:label="Bench" android:hasCode="false"/>
</manifest>
XML
aapt package -f -0 bin -M "$work/apk/AndroidManifest.xml" -I /usr/share/android-framework-res/framework-res.apk \
  -A "$work/apk/assets" -F "$work/app.apk" >/dev/null
python3 "$top/tools/apk_sign.py" "$work/app.apk"  # phones install only signed APKs
echo "APK $(stat -c %s "$work/app.apk") bytes; data $(du -sb "$work/data" | cut -f1) bytes in $(find "$work/data" -type f | wc -l) files"

bash "$sim" --state "$state" fixture-start $server $phone "$work/phone" >/dev/null
sdcard="$work/phone/fs/storage/emulated/0"

now() { date +%s%N; }
winpath() { echo "Z:${1//\//\\}"; }

# One timed run of one side; prints "<ms inside the process> <ms of the whole process>".
run() {  # run adb|lc push|install ROUND
  local side=$1 what=$2 round=$3 t whole out inside timing="$work/adb.ms"
  t=$(now)
  if [ "$side" = adb ]; then
    rm -f "$timing"
    if [ "$what" = push ]; then set -- push "$work/data" "/sdcard/adb$round"
    else set -- install -r "$work/app.apk"; fi
    out=$(MINIZUM_INPROC_TIME=$timing LD_PRELOAD="$work/inproc_time.so" adb -s "$serial" "$@" 2>&1) ||
      { echo "adb $what failed: $out" >&2; return 1; }
    whole=$((($(now) - t) / 1000000))
    [ -s "$timing" ] || { echo "adb $what left no time of its own" >&2; return 1; }
    inside=$(cat "$timing")
  else
    if [ "$what" = push ]; then set -- push "$serial" "$(winpath "$work/data")" "/sdcard/lc$round"
    else set -- install "$serial" "$(winpath "$work/app.apk")"; fi
    out=$("$build/wine-run.sh" "$build/bin/linkcore_bench.exe" "$@" | tr -d "\r")
    whole=$((($(now) - t) / 1000000))
    case $(echo "$out" | sed -n 1p) in "code 0" | Success) ;; *) echo "linkcore $what failed: $out" >&2; return 1 ;; esac
    inside=$(echo "$out" | sed -n 's/^ms //p')
    [ -n "$inside" ] || { echo "linkcore $what left no time of its own: $out" >&2; return 1; }
  fi
  printf '%.0f %d\n' "$inside" "$whole"
}

cat "$work/app.apk" "$work"/data/*.bin >/dev/null  # the page cache holds both sides' input
declare -A times wholes
for round in $(seq 0 "$rounds"); do
  # Alternate who goes first, so that neither always meets a warmer phone.
  if [ $((round % 2)) -eq 1 ]; then order="adb lc"; else order="lc adb"; fi
  line=""
  for what in push install; do
    for side in $order; do
      read -r ms whole < <(run "$side" "$what" "$round") || { echo "round $round: $side $what failed"; exit 1; }
      rm -rf "$sdcard/adb$round" "$sdcard/lc$round"
      line+=" $what $side $ms ms (whole process $whole ms);"
      [ "$round" -eq 0 ] && continue
      times[$side.$what]="${times[$side.$what]:-} $ms"
      wholes[$side.$what]="${wholes[$side.$what]:-} $whole"
    done
  done
  label="round $round"
  [ "$round" -eq 0 ] && label="warm-up"
  echo "$label (${order/ /, }):$line"
done

python3 - "${times[adb.push]}" "${times[lc.push]}" "${times[adb.install]}" "${times[lc.install]}" \
  "${wholes[adb.push]}" "${wholes[lc.push]}" "${wholes[adb.install]}" "${wholes[lc.install]}" <<'PY'
import statistics, sys
a_push, l_push, a_inst, l_inst, wa_push, wl_push, wa_inst, wl_inst = (
    [int(x) for x in arg.split()] for arg in sys.argv[1:])
med = statistics.median
for what, adb, lc, wadb, wlc in (("push", a_push, l_push, wa_push, wl_push),
                                 ("install", a_inst, l_inst, wa_inst, wl_inst)):
    print("%-7s adb median %6.0f ms (%d-%d)   linkcore median %6.0f ms (%d-%d)   inside each process"
          % (what, med(adb), min(adb), max(adb), med(lc), min(lc), max(lc)))
    print("%-7s whole processes as the shell sees them (information): adb median %d ms, linkcore median %d ms"
          % (what, med(wadb), med(wlc)))
for what, adb, lc in (("push", a_push, l_push), ("install", a_inst, l_inst)):
    ratio = med(lc) / med(adb)
    per_round = sorted(l / a for l, a in zip(lc, adb))
    print("%s: linkcore/adb ratio of medians %.2f (per-round ratios %.2f, %.2f-%.2f over %d rounds; goal <= 1.0: %s)"
          % (what, ratio, med(per_round), per_round[0], per_round[-1], len(adb), "met" if ratio <= 1.0 else "NOT met"))
PY
