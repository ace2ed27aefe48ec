// The main journey, walked by itself on a virtual display: the catalogue in the main window, a
// download in the manage window, the installed app listed, the float window with the phone's
// battery. After each step the screen is saved as a PNG with a one-line caption beside it (.txt)
// and printed.   node walk.js <stack-dir> <screenshot-dir>
'use strict';
const fs = require('fs');
const path = require('path');
const { execSync } = require('child_process');
const { Product, waitFor, sleep } = require('./product.js');

const [stackDir, shots] = process.argv.slice(2);
let step = 0;

const xwindows = path.join(__dirname, 'xwindows.py');
const kTitle = '迷你柯维萨';  // the float window's and the main window's title

// The screen, and with `page` also the page as Chromium draws it (beside it, "-page.png").
async function screenshot(name, caption, page) {
  step += 1;
  const file = path.join(shots, `${step}-${name}.png`);
  execSync(`xwd -root -silent | convert-im6.q16 xwd:- "${file}"`, { timeout: 30000 });
  fs.writeFileSync(file.replace(/\.png$/, '.txt'), caption + '\n');
  console.log(`step ${step}: ${caption}\n        ${file}`);
  if (page) {
    const picture = file.replace(/\.png$/, '-page.png');
    await page.screenshot({ path: picture, timeout: 30000 });
    console.log(`        ${picture} (the page alone, from DevTools)`);
  }
}

// Shown top-level windows: [{x, y, w, h, name}].
function windows() {
  return execSync(`python3 "${xwindows}" list`, { encoding: 'utf8', timeout: 10000 }).split('\n').filter((l) => l)
    .map((l) => { const [x, y, w, h, ...name] = l.split(' '); return { x: +x, y: +y, w: +w, h: +h, name: name.join(' ') }; });
}

// The page has drawn: loaded, its pictures in, and a moment for the frame to reach the window.
async function drawn(page) {
  await page.waitForFunction(() => document.readyState === 'complete' &&
    Array.from(document.images).every((i) => i.complete), null, { timeout: 30000 });
  await sleep(1500);
}

(async () => {
  fs.mkdirSync(shots, { recursive: true });
  for (const f of fs.readdirSync(shots)) if (/^\d+-.*\.(png|txt)$/.test(f)) fs.rmSync(path.join(shots, f));
  const p = await Product.connect(stackDir);

  // The program starts with its float window; a double click on it opens the main window.
  await waitFor('no float window on the screen', async () => windows().some((w) => w.name === kTitle), 60000);
  execSync(`python3 "${xwindows}" click "${kTitle}" --double`, { timeout: 10000 });
  await waitFor('the main window did not open', async () => windows().filter((w) => w.name === kTitle).length >= 2, 30000);
  const content = await p.content();
  await drawn(content);
  const apps = await content.$$eval('a.dl', (links) => links.length);
  await screenshot('main-window', `The main window shows the reference catalogue's start page (${apps} download links: apps, a game, videos)`);

  // A big app, slowed down so the download can be seen going.
  const big = p.app('com.minizum.demo.bigapp');
  await p.control({ rate: 512 * 1024, match: `/files/${big.file}` });
  const manage = await p.manage();
  const before = await Product.rowIds(manage);
  await p.clickDownload(`dl-${big.pn}`, `/apps/${big.pn}`);
  const id = await Product.newRow(manage, before);
  const row = `.down-row[data-id="${id}"]`;
  const shown = await waitFor('the download showed no progress', async () => {
    const h = (await Product.rowHistory(manage, id)).filter((x) => x.progress >= 10);
    return h.length && h[h.length - 1];
  }, 90000);
  await sleep(1200);
  const bytes = await manage.$eval(`${row} .bytes`, (e) => e.textContent);
  await screenshot('download', `The manage window: "${big.label}" downloading from the catalogue, ${shown.progress} % (${bytes})`, manage);

  await p.control({ reset: true });
  await Product.rowState(manage, id, 'install-success', 120000);
  await manage.click('.apps-tab');
  await manage.waitForSelector(`.app-cell[data-pn="${big.pn}"]`, { timeout: 30000 });
  await drawn(manage);
  const listed = await manage.$$eval('.app-cell .name', (n) => n.map((e) => e.textContent));
  await screenshot('installed', `Installed on the phone: the apps tab lists "${big.label}" (${listed.length} apps: ${listed.join(', ')})`, manage);

  // With nothing transferring, the float window shows the phone's battery level.
  let level = '';
  try { level = ` (${p.phoneState().battery.level} %)`; } catch (e) { /* a real phone */ }
  await sleep(2500);
  await screenshot('float-window', `The float window shows the phone's battery${level}`);
  process.exit(0);
})().catch((e) => {
  console.log(`the walk stopped: ${e.message}`);
  process.exit(1);
});
