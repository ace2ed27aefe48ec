#!/usr/bin/env bash
# Under Xvfb: shows float_demo.exe (every float face, the settings box, the about box), takes a
# screenshot and checks a few pixels.   float_screenshots.sh <build-dir>
# The picture stays in <build-dir>/screenshots/float.png.
. "$(dirname "$0")/../../support/x11_shots.sh" 280 1024x768x24 float "$@"
cd "$build/bin"  # the pictures: imgs\float\ beside the programs
start_demo float_demo.exe 90
# Wait (bounded) until the backdrop, the first face and the settings box are up.
for _ in $(seq 1 80); do
  sleep 1
  shoot
  # The compositor's grey root, a face, and both boxes (black means not painted yet).
  [ "$(pixel 1000 740)" = 808080 ] && [ "$(pixel 662 55)" != 808080 ] && [ "$(pixel 662 55)" != 000000 ] &&
    [ "$(pixel 200 575)" = FFFFFF ] && [ "$(pixel 600 560)" = FFFFFF ] && break
done
sleep 3  # a few redraws: the animations move on, the balloon opens
shoot
# The root behind everything is the compositor's grey. (The faces' see-through corners show
# black: Wine 8 under Xvfb does not blend per-pixel alpha, see TranslucentScreenshot.)
check "screen" 1000 740 808080
for i in 0 1 2 3 4 5 6 7; do
  check "face $i is drawn" $((20 + 90 * i + 12)) 55 '!808080'
done
check "face waiting for permission" 612 185 '!808080'
check "settings box: white" 200 575 FFFFFF
check "about box: white" 600 560 FFFFFF
echo "screenshot: $shot"
exit $fail
