#!/usr/bin/env bash
# The APK information page in headless Chromium: the fragment's percent-encoded values are shown
# decoded (a label with "&", "#" and "%" must not cut the others), and the two script functions work.
set -euo pipefail
page="$(cd "$(dirname "$0")/../.." && pwd)/template/info.html"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
run() {  # run URL -> the page's DOM after its scripts ran
  timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --dump-dom "$1" 2>/dev/null
}
fail() { echo "FAIL: $*"; exit 1; }

# name = "A&B #1 100%" ver = "1.0 'beta'" size = "1.50 MB"
dom=$(run "file://$page#name=A%26B%20%231%20100%25&ver=1.0%20'beta'&size=1.50%20MB")
grep -q '<div class="row" id="name">A&amp;B #1 100%</div>' <<<"$dom" || fail "name not shown decoded: $dom"
grep -q "<span id=\"ver\">1.0 'beta'</span>" <<<"$dom" || fail "version not shown"
grep -q '<span id="size">1.50 MB</span>' <<<"$dom" || fail "size not shown"
grep -q 'href="app:yes"' <<<"$dom" || fail "no install request"
grep -q 'href="app:no"' <<<"$dom" || fail "no close request"
grep -q 'http-equiv="X-UA-Compatible" content="IE=edge"' "$page" || fail "no IE=edge"

# Bad percent-encoding is shown as it came rather than breaking the page.
dom=$(run "file://$page#name=50%&ver=2&size=3")
grep -q '<div class="row" id="name">50%</div>' <<<"$dom" || fail "raw value lost: $dom"
# The program's script calls, made from a copy of the page that calls them once it has loaded.
copy="$profile/page"
mkdir -p "$copy"
cp "$(dirname "$page")/apkinfo.js" "$copy/"
sed 's#</body>#<script>UpdateInfo("安装成功! ", "success"); UpdateInstallButtonText(" 确 定 ");</script></body>#' \
  "$page" > "$copy/info.html"
dom=$(run "file://$copy/info.html#name=x&ver=1&size=2")
grep -q '<div id="status" class="success">安装成功! </div>' <<<"$dom" || fail "UpdateInfo success: $dom"
grep -q '<a id="install" href="app:yes"> 确 定 </a>' <<<"$dom" || fail "UpdateInstallButtonText: $dom"
sed 's#</body>#<script>UpdateInfo("success", "x"); UpdateInfo("请连接手机后安装");</script></body>#' \
  "$page" > "$copy/info.html"
dom=$(run "file://$copy/info.html#name=x&ver=1&size=2")
grep -q '<div id="status" class="">请连接手机后安装</div>' <<<"$dom" || fail "UpdateInfo plain: $dom"
echo "apkinfo page: all checks passed"
