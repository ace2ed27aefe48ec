// The cold show benchmark's baseline (bench/show_bench.sh): bare Node and Chromium, through the
// bridge's own client library (playwright-core), showing a trivial local page. Prints the time
// (milliseconds since 1970) of the first screencast picture of that page, then ends Chromium.
//   node show_baseline.js PLAYWRIGHT_CORE_DIR PAGE.html PROFILE_DIR
'use strict';
const [playwrightDir, page, profile] = process.argv.slice(2);
const { chromium } = require(playwrightDir);

(async () => {
  const asRoot = process.getuid() === 0;
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, viewport: null, timeout: 60000, chromiumSandbox: !asRoot,
    args: ['--disable-gpu', '--no-first-run', '--disable-sync', '--window-size=1600,1200'].concat(asRoot ? ['--no-sandbox'] : []),
  });
  const tab = context.pages()[0] || await context.newPage();
  const cdp = await context.newCDPSession(tab);
  const url = `file://${page}`;
  let committed = false;
  const shown = new Promise((resolve) => {
    cdp.on('Page.frameNavigated', (e) => { if (!e.frame.parentId && e.frame.url === url) committed = true; });
    cdp.on('Page.screencastFrame', (f) => {
      cdp.send('Page.screencastFrameAck', { sessionId: f.sessionId }).catch(() => {});
      if (committed) resolve(Date.now());
    });
  });
  await cdp.send('Page.enable');
  await cdp.send('Emulation.setDeviceMetricsOverride', { width: 800, height: 600, deviceScaleFactor: 1, mobile: false });
  await cdp.send('Page.startScreencast', { format: 'png', maxWidth: 800, maxHeight: 600, everyNthFrame: 1 });
  await cdp.send('Page.navigate', { url });
  const timer = setTimeout(() => { console.error('no picture within 60 s'); process.exit(1); }, 60000);
  const at = await shown;
  clearTimeout(timer);
  console.log(at);
  await context.close();
})().catch((e) => { console.error(e.message); process.exit(1); });
