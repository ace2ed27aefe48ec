// Reads and drives the APK dialog's page through Chromium's DevTools port, as a person would:
// prints the texts it shows, then clicks the install button and waits until the dialog has
// answered in the page.   node apk_page_driver.js <devtools-port> <playwright-core folder>
'use strict';
const [port, playwrightPath] = process.argv.slice(2);
const { chromium } = require(playwrightPath);

const deadline = Date.now() + 90000;
const left = () => Math.max(1000, deadline - Date.now());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function connect() {
  for (;;) {
    try {
      return await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { timeout: 5000 });
    } catch (e) {
      if (Date.now() > deadline) throw new Error(`no DevTools on port ${port}: ${e.message}`);
      await sleep(500);
    }
  }
}

async function infoPage(browser) {
  for (;;) {
    for (const context of browser.contexts()) {
      const page = context.pages().find((p) => p.url().includes('/template/info.html'));
      if (page) return page;
    }
    if (Date.now() > deadline) throw new Error('no page shows template/info.html');
    await sleep(500);
  }
}

(async () => {
  const browser = await connect();
  const page = await infoPage(browser);
  await page.waitForFunction(() => document.getElementById('size').textContent !== '', null, { timeout: left() });
  const text = (id) => page.$eval(`#${id}`, (e) => e.textContent);
  console.log(`name=${await text('name')}`);
  console.log(`ver=${await text('ver')}`);
  console.log(`size=${await text('size')}`);
  // The status shows the answer to the install button; empty it first so the answer shows.
  await page.$eval('#status', (e) => { e.textContent = ''; });
  await page.click('#install', { timeout: left() });
  await page.waitForFunction(() => document.getElementById('status').textContent !== '', null, { timeout: left() });
  console.log(`status=${await text('status')}`);
  process.exit(0);
})().catch((e) => {
  console.log(`driver failed: ${e.message}`);
  process.exit(1);
});
