// The cold show benchmark's baseline (bench/show_bench.sh): bare Node and Chromium, through the
// bridge's own client (chromium_bridge/cdp.js beside the programs, Chromium's pipe), showing a
// trivial local page. Prints the time (milliseconds since 1970) of the first screencast picture
// of that page, then ends Chromium.
//   node show_baseline.js BRIDGE_DIR PAGE.html PROFILE_DIR
'use strict';
const path = require('path');
const [bridgeDir, page, profile] = process.argv.slice(2);
const { Browser } = require(path.join(bridgeDir, 'cdp.js'));

(async () => {
  const asRoot = process.getuid() === 0;
  const browser = await Browser.launch({
    executablePath: '/usr/bin/chromium', userDataDir: profile, timeoutMs: 60000,
    args: ['--disable-gpu', '--window-size=1600,1200'].concat(asRoot ? ['--no-sandbox'] : []),
  });
  const tab = await browser.newPage();
  const url = `file://${page}`;
  let committed = false;
  const shown = new Promise((resolve) => {
    tab.on('Page.frameNavigated', (e) => { if (!e.frame.parentId && e.frame.url === url) committed = true; });
    tab.on('Page.screencastFrame', (f) => {
      tab.send('Page.screencastFrameAck', { sessionId: f.sessionId }).catch(() => {});
      if (committed) resolve(Date.now());
    });
  });
  await tab.send('Page.enable');
  await tab.send('Emulation.setDeviceMetricsOverride', { width: 800, height: 600, deviceScaleFactor: 1, mobile: false });
  await tab.send('Page.startScreencast', { format: 'png', maxWidth: 800, maxHeight: 600, everyNthFrame: 1 });
  await tab.send('Page.navigate', { url });
  const timer = setTimeout(() => { console.error('no picture within 60 s'); process.exit(1); }, 60000);
  const at = await shown;
  clearTimeout(timer);
  console.log(at);
  await browser.close();
})().catch((e) => { console.error(e.message); process.exit(1); });
