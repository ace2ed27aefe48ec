#!/usr/bin/env bash
# Backing up a 100 MB app with data packs (a 20 MB base APK, two splits, 80 MB of data under
# Android/obb/<package>/) with the program's backup task (under Wine, bench/backup_bench.cpp:
# pm path, sizes, the data folder listed, every file pulled into one .xapk) against `adb pull`
# of the same files (the APKs one by one, then the data folder), both through Debian's adb
# server and the same simulated phone on loopback. Both sides are timed inside their own
# processes, from the program's initialisers to its exit handlers (adb with bench/inproc_time.c
# loaded by LD_PRELOAD, summed over its pulls; the backup by backup_bench.exe itself), so
# neither side's process start counts. Round 0 runs both as a warm-up and is not counted; then
# ROUNDS rounds (default 5) with the first side alternating. Prints each round, each side's
# median with its spread (lowest-highest), and last a line
#   ratio of medians X.XX (goal <= 1.10: met|NOT met)
# Ports 17200 (server) and 17201 (phone) are fixed: the run holds the machine-wide fixed-ports
# lock through bench/fixed_ports.sh.
#   bench/backup_bench.sh [build-dir] [rounds]
set -euo pipefail
. "$(dirname "$0")/fixed_ports.sh"
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$top/build}")
rounds=${2:-5}
server=17200
phone=17201
serial=127.0.0.1:$phone
pn=com.example.backupbench
work=$(mktemp -d)
state="$work/state"
sim="$top/tests/adb_sim/phone.sh"
cleanup() {
  bash "$sim" --state "$state" fixture-stop $server $phone || true
  rm -rf "$work"
}
trap cleanup EXIT
export ANDROID_ADB_SERVER_PORT=$server
cmake --build "$build" --target backup_bench linkcore >/dev/null
cc -O2 -shared -fPIC -o "$work/inproc_time.so" "$top/bench/inproc_time.c"

# The app: a 20 MB base APK and two splits (real APKs, signed; the phone reads them with aapt).
apk() {  # apk NAME PADBYTES [split]
  local name=$1 pad=$2 split=${3:-} attrs="android:versionCode=\"3\" android:versionName=\"3.0\""
  mkdir -p "$work/$name/assets"
  head -c "$pad" /dev/urandom >"$work/$name/assets/pad.bin"
  [ -n "$split" ] && attrs="android:versionCode=\"3\" split=\"$split\""
  cat >"$work/$name/AndroidManifest.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="$pn" $attrs>
  <uses-sdk android:minSdkVersion="21" android:targetSdkVersion="29"/>
  <application android:label="Backup Bench" android:hasCode="false"/>
</manifest>
XML
  aapt package -f -0 bin -M "$work/$name/AndroidManifest.xml" -I /usr/share/android-framework-res/framework-res.apk \
    -A "$work/$name/assets" -F "$work/$name.apk" >/dev/null
  python3 "$top/tools/apk_sign.py" "$work/$name.apk"
}
apk base 20000000
apk config.arm64_v8a 1000000 config.arm64_v8a
apk config.xxhdpi 500000 config.xxhdpi

bash "$sim" --state "$state" fixture-start $server $phone "$work/phone" >/dev/null
adb -s "$serial" install-multiple "$work/base.apk" "$work/config.arm64_v8a.apk" "$work/config.xxhdpi.apk" >/dev/null
obb="$work/phone/fs/storage/emulated/obb/$pn"
mkdir -p "$obb/extra"
head -c 60000000 /dev/urandom >"$obb/main.3.$pn.obb"
head -c 18000000 /dev/urandom >"$obb/patch.3.$pn.obb"
for i in $(seq 20); do head -c 100000 /dev/urandom >"$obb/extra/f$i.bin"; done
mapfile -t apks < <(adb -s "$serial" shell pm path "$pn" | sed -n 's/^package://p' | tr -d '\r')
echo "app: ${#apks[@]} APKs, $(du -cb "$work/phone/fs/data/app"/*/*.apk | tail -1 | cut -f1) bytes; data $(du -sb "$obb" | cut -f1) bytes in $(find "$obb" -type f | wc -l) files"

now() { date +%s%N; }
mkdir -p "$work/out"
winout="Z:${work//\//\\}\\out\\"

# One timed run of one side; prints the milliseconds inside the process(es).
run() {  # run adb|ours
  local side=$1 out ms total=0 timing="$work/adb.ms"
  rm -rf "$work/out" && mkdir -p "$work/out"
  if [ "$side" = adb ]; then
    local n=0
    for remote in "${apks[@]}" "/sdcard/Android/obb/$pn"; do
      rm -f "$timing"
      n=$((n + 1))
      out=$(MINIZUM_INPROC_TIME=$timing LD_PRELOAD="$work/inproc_time.so" adb -s "$serial" pull "$remote" "$work/out/$n" 2>&1) ||
        { echo "adb pull $remote failed: $out" >&2; return 1; }
      [ -s "$timing" ] || { echo "adb pull left no time of its own" >&2; return 1; }
      total=$(python3 -c "print($total + $(cat "$timing"))")
    done
    printf '%.0f\n' "$total"
  else
    out=$("$build/wine-run.sh" "$build/bin/backup_bench.exe" "$serial" "$pn" "$winout" | tr -d "\r")
    case $(echo "$out" | sed -n 1p) in ok*) ;; *) echo "backup failed: $out" >&2; return 1 ;; esac
    ms=$(echo "$out" | sed -n 's/^ms //p')
    [ -n "$ms" ] || { echo "the backup left no time of its own: $out" >&2; return 1; }
    printf '%.0f\n' "$ms"
  fi
}

declare -A times
for round in $(seq 0 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then order="adb ours"; else order="ours adb"; fi
  line=""
  for side in $order; do
    ms=$(run "$side") || { echo "round $round: $side failed"; exit 1; }
    line+=" $side $ms ms;"
    [ "$round" -eq 0 ] && continue
    times[$side]="${times[$side]:-} $ms"
  done
  label="round $round"
  [ "$round" -eq 0 ] && label="warm-up"
  echo "$label (${order/ /, }):$line"
done

python3 - "${times[adb]}" "${times[ours]}" <<'PY'
import statistics, sys
adb, ours = ([int(x) for x in arg.split()] for arg in sys.argv[1:])
med = statistics.median
print("adb pull median %.0f ms (%d-%d)   backup median %.0f ms (%d-%d)   inside each process"
      % (med(adb), min(adb), max(adb), med(ours), min(ours), max(ours)))
per_round = sorted(o / a for o, a in zip(ours, adb))
print("per-round ratios backup/adb: median %.2f (%.2f-%.2f over %d rounds)"
      % (med(per_round), per_round[0], per_round[-1], len(adb)))
ratio = med(ours) / med(adb)
print("ratio of medians %.2f (goal <= 1.10: %s)" % (ratio, "met" if ratio <= 1.10 else "NOT met"))
PY
