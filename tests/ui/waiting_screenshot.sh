#!/usr/bin/env bash
# Under Xvfb: the settings box and the APK dialog while their workers still run (waiting_demo.exe:
# a look-up of the .apk tie and an aapt that never answer), the APK page on the Chromium engine.
# Saves the screen and each window alone, and checks what is on screen:
#   <build-dir>/screenshots/waiting/{screen,settings-box,apk-dialog}.png
#   waiting_screenshot.sh <build-dir>
. "$(dirname "$0")/../support/x11_shots.sh" 190 1024x768x24 waiting/screen "$@"
export MINIZUM_BROWSER=chromium
mkdir -p "$shots/waiting"
rects="$shots/waiting/rects.txt"
rm -f "$rects"
start_demo waiting_demo.exe 120 "Z:${rects//\//\\}"
for _ in $(seq 1 60); do [ -s "$rects" ] && break; sleep 1; done
[ -s "$rects" ] || { echo "FAIL the demo did not put its windows up"; exit 1; }
read -r _ sl st sr sb < <(tr -d '\r' < "$rects" | grep '^settings ')
read -r _ al at ar ab < <(tr -d '\r' < "$rects" | grep '^apk ')
crop() { convert-im6.q16 "$shot" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage "$shots/waiting/$1.png"; }
white_in_apk() {  # pixels of the page's white in the APK dialog's middle
  convert-im6.q16 "$shot" -crop "$((ar - al - 40))x$((ab - at - 80))+$((al + 20))+$((at + 60))" +repage -alpha off \
    -fuzz 2% -fill black +opaque "#ffffff" -fill white -opaque "#ffffff" -format "%[fx:round(mean*w*h)]" info:
}
# The page comes from the engine a few seconds after the windows: wait (bounded) for its white.
for _ in $(seq 1 60); do
  sleep 1
  shoot
  [ "$(white_in_apk)" -gt 2000 ] && break
done
sleep 2  # let the last frames land
shoot
crop settings-box "$sl" "$st" "$sr" "$sb"
crop apk-dialog "$al" "$at" "$ar" "$ab"
[ "$(white_in_apk)" -gt 2000 ] || { echo "FAIL the APK dialog's page is not drawn"; fail=1; }
# While reading, the page offers no install button: its blue (#2d8cf0) is nowhere.
blue=$(convert-im6.q16 "$shots/waiting/apk-dialog.png" -alpha off -fuzz 4% -fill black +opaque "#2d8cf0" \
  -fill white -opaque "#2d8cf0" -format "%[fx:round(mean*w*h)]" info:)
[ "$blue" -lt 50 ] || { echo "FAIL the install button is shown while reading ($blue pixels)"; fail=1; }
# The status line holds text (dark pixels) under the empty facts: the waiting words.
dark=$(convert-im6.q16 "$shots/waiting/apk-dialog.png" -alpha off -colorspace Gray -threshold 60% -negate \
  -format "%[fx:round(mean*w*h)]" info:)
echo "apk dialog: install-button pixels $blue, dark pixels $dark"
echo "screenshots: $shots/waiting/settings-box.png $shots/waiting/apk-dialog.png ($shot)"
rm -f "$rects"
exit $fail
