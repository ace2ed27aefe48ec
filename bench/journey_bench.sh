#!/usr/bin/env bash
# The whole journey against its parts done plainly: from the click on the 20 MB app's link in
# minizum.exe's catalogue page to "install-success" in the manage page, against the sum of a
# plain WinINet download of the same file (plain_download.exe, same Wine) and `adb install` of it
# (Debian's adb client, same adb server and simulated phone). Rounds alternate the two; prints
# each round, the medians with their spread, and the ratio of the medians (goal <= 1.3).
#   bench/journey_bench.sh [BUILD_DIR] [ROUNDS]      (ports 16502, 16512, 16522, 16532)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-9}
state="$build/bench/journey"
stack="$here/../tools/journey/stack.sh"
cmake --build "$build" -j2 --target plain_download minizum >/dev/null
trap 'bash "$stack" stop "$state"' EXIT
bash "$stack" start "$state" --ports 16502 --prefix journeys-bench --build "$build" >/dev/null
# shellcheck disable=SC1091
. "$state/stack.env"
pn=com.minizum.demo.bigapp
apk=$(python3 -c 'import json,sys; print([a for a in json.load(open(sys.argv[1]))["apps"] if a["pn"] == sys.argv[2]][0]["path"])' "$STACK_INFO" "$pn")
url="$STACK_CATALOGUE/files/$(basename "$apk")"
adb_() { timeout 120 adb -P "$STACK_ADB_PORT" -s "$STACK_PHONE_SERIAL" "$@"; }
ms() { echo $(($(date +%s%N) / 1000000)); }
out="$state/plain.apk"
base=() prod=()
for r in $(seq "$rounds"); do
  adb_ uninstall "$pn" >/dev/null 2>&1 || true
  read -r bytes dl_ms < <(cd "$STACK_BUILD/bin" && MINIZUM_WINE_PREFIX=journeys-bench timeout 120 \
    "$STACK_BUILD/wine-run.sh" plain_download.exe "$url" "Z:${out//\//\\}" | tr -d "\r")
  [ "$bytes" = "$(stat -c %s "$apk")" ] || { echo "round $r: the plain download got $bytes bytes"; exit 1; }
  t0=$(ms)
  adb_ install -r "$out" >/dev/null
  inst_ms=$(($(ms) - t0))
  adb_ uninstall "$pn" >/dev/null
  journey_ms=$(timeout 200 node "$here/journey_round.js" "$state")
  base+=($((dl_ms + inst_ms)))
  prod+=("$journey_ms")
  echo "round $r: plain download $dl_ms ms + adb install $inst_ms ms = $((dl_ms + inst_ms)) ms; click to install-success $journey_ms ms"
done
python3 - "${base[*]}" "${prod[*]}" <<'PY'
import statistics, sys
base = [int(x) for x in sys.argv[1].split()]
prod = [int(x) for x in sys.argv[2].split()]
ratios = sorted(p / b for p, b in zip(prod, base))
mb, mp = statistics.median(base), statistics.median(prod)
print("baseline (download + adb install): median %d ms, spread %d-%d ms" % (mb, min(base), max(base)))
print("journey (click to install-success): median %d ms, spread %d-%d ms" % (mp, min(prod), max(prod)))
print("ratio of medians %.2f; per-round ratios median %.2f, spread %.2f-%.2f (goal <= 1.30)"
      % (mp / mb, statistics.median(ratios), ratios[0], ratios[-1]))
PY
