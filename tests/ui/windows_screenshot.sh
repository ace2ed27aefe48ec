#!/usr/bin/env bash
# Under Xvfb: shows windows_demo.exe (main window and manage window) with their pages on the
# Chromium engine, takes a screenshot and checks what is on screen.
#   windows_screenshot.sh <build-dir>      (the picture stays in <build-dir>/screenshots/)
. "$(dirname "$0")/../support/x11_shots.sh" 200 1280x900x24 windows "$@"
export MINIZUM_BROWSER=chromium
start_demo windows_demo.exe 60
up() {  # the main window's band and the manage window's face are drawn
  local p
  for p in "300 20" "1080 112"; do
    case $(pixel $p) in 808080|000000|FFFFFF) return 1 ;; esac
  done
}
# Wait (bounded) until both windows are up: the main window's band and the manage face.
for _ in $(seq 1 90); do
  sleep 1
  shoot
  up && break
done
# The manage page's tab bar is drawn (its pages come from the engine, a few seconds later).
for _ in $(seq 1 30); do
  [ "$(pixel 1150 140)" = 3CA52E ] && break
  sleep 1
  shoot
done
sleep 2  # let the last frames land
shoot
up || { echo "FAIL the windows did not come up"; fail=1; }
check "main window: the selected apps tab is drawn light" 400 30 '!41A934'
check "main window: the page area is the page control's" 400 300 FFFFFF
check "main window: the left frame line below the band" 0 300 '!FFFFFF'
check "manage window: the page area is the page control's, not the see-through key" 1080 300 FFFFFF
check "manage window: its page lies on the face (the page's tab bar)" 1150 140 3CA52E
check "main window: the sidebar page is drawn" 45 400 F3F7F2
echo "screenshot: $shot"
exit $fail
