#!/usr/bin/env bash
# Under Xvfb: shows translucent_demo.exe, takes a screenshot and checks what shows through.
#   translucent_screenshot.sh <build-dir>      (the picture stays in <build-dir>/screenshots/)
. "$(dirname "$0")/../support/x11_shots.sh" 170 640x480x24 translucent "$@"
start_demo translucent_demo.exe 60
# Wait (bounded) until the face is up: its opaque green at (150, 110).
for _ in $(seq 1 60); do
  sleep 1
  shoot
  [ "$(pixel 150 110)" = 3CA52E ] && break
done
check "backdrop" 20 20 0000FF
check "face opaque" 150 110 3CA52E
check "keyed page background is see-through, not its key colour" 200 200 '!00FF00'
check "keyed page background is see-through, not painted" 260 220 '!000000'
echo "screenshot: $shot"
exit $fail
