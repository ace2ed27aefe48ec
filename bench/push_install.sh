#!/usr/bin/env bash
# Pushing a 100 MB folder of mixed file sizes and installing a real 20 MB APK: linkcore (under
# Wine) against Debian's adb client, both through Debian's adb server and a simulated phone on
# loopback, alternating sides round after round. Prints each side's median with its spread
# (fastest-slowest) and the ratio linkcore/adb; the goal is 1.0 or less for both.
#   bench/push_install.sh [build-dir] [rounds]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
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
lc() { "$build/wine-run.sh" "$build/bin/linkcore_bench.exe" "$@" | tr -d "\r"; }

# One timed run of one side; prints milliseconds. linkcore's time is measured inside its Wine
# process (Wine's start-up is no engine cost); adb's is the client's whole run.
run() {  # run adb|lc push|install ROUND
  local side=$1 what=$2 round=$3 t out
  if [ "$side" = adb ]; then
    t=$(now)
    if [ "$what" = push ]; then out=$(adb -s "$serial" push "$work/data" "/sdcard/adb$round" 2>&1)
    else out=$(adb -s "$serial" install -r "$work/app.apk" 2>&1); fi
    [ $? -eq 0 ] || { echo "adb $what failed: $out" >&2; exit 1; }
    echo $(( ($(now) - t) / 1000000 ))
  else
    if [ "$what" = push ]; then out=$(lc push "$serial" "$(winpath "$work/data")" "/sdcard/lc$round")
    else out=$(lc install "$serial" "$(winpath "$work/app.apk")"); fi
    case $out in "ms "*" code 0"|"ms "*" Success") ;; *) echo "linkcore $what failed: $out" >&2; exit 1 ;; esac
    echo "$out" | awk '{print $2}'
  fi
}

# Warm Wine and the page cache once, uncounted.
lc push "$serial" "$(winpath "$work/app.apk")" /sdcard/warm.bin >/dev/null
cat "$work/app.apk" "$work"/data/*.bin >/dev/null

declare -A times
for round in $(seq "$rounds"); do
  for what in push install; do
    # Alternate who goes first, so that neither always meets a warmer phone.
    if [ $((round % 2)) -eq 1 ]; then order="adb lc"; else order="lc adb"; fi
    for side in $order; do
      ms=$(run "$side" "$what" "$round")
      times[$side.$what]="${times[$side.$what]:-} $ms"
      rm -rf "$sdcard/adb$round" "$sdcard/lc$round"
    done
  done
  echo "round $round: push adb${times[adb.push]##* } lc${times[lc.push]##* } ms; install adb${times[adb.install]##* } lc${times[lc.install]##* } ms"
done

python3 - "${times[adb.push]}" "${times[lc.push]}" "${times[adb.install]}" "${times[lc.install]}" <<'PY'
import statistics, sys
a_push, l_push, a_inst, l_inst = ([int(x) for x in arg.split()] for arg in sys.argv[1:])
def show(what, adb, lc):
    ma, ml = statistics.median(adb), statistics.median(lc)
    print("%-7s adb median %6.0f ms (%d-%d)   linkcore median %6.0f ms (%d-%d)   ratio %.2f (goal <= 1.0)"
          % (what, ma, min(adb), max(adb), ml, min(lc), max(lc), ml / ma))
show("push", a_push, l_push)
show("install", a_inst, l_inst)
PY
