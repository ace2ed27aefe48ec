// The page side of the UI stall benchmark (bench/ui_stall_bench.sh), through DevTools:
//   node ui_stall_round.js prepare <stack-dir> <round> <count>
//       deletes the rows left by an earlier round, slows the 20 MB app's file down, and starts
//       <count> downloads of it, each by a click on a link of its own in the catalogue page (the
//       app's link with "&stall=<round>-<n>" added, so each is a new address and a new row);
//       returns when every row shows it is downloading
//   node ui_stall_round.js load <stack-dir> <delete>
//       the manage page's part of the load: a click on Pause of every row, then on Delete of
//       <delete> of them; checks the page shows what was clicked
// Prints one line of what it did; any failure ends with a non-zero status and the reason.
'use strict';
const { Product, waitFor } = require('../tools/journey/product.js');

const BIG = 'com.minizum.demo.bigapp';
const RATE = 16 * 1024;  // bytes per second and download: 20 MB lasts far longer than a round

async function rowStates(manage) {
  return manage.$$eval('.down-row', (rows) => rows.map((r) => ({
    id: r.getAttribute('data-id'), state: (/state-([\w-]+)/.exec(r.className) || [])[1] })));
}

async function prepare(dir, round, count) {
  const p = await Product.connect(dir);
  const manage = await p.manage();
  for (const id of await Product.rowIds(manage)) {
    await manage.click(`.down-row[data-id="${id}"] .btn-del`, { timeout: 30000 });
  }
  await waitFor('the rows of the last round stayed', async () => (await Product.rowIds(manage)).length === 0, 60000);
  await p.control({ rate: RATE, match: `/files/${BIG}` });
  const content = await p.content();
  const appPage = `${p.catalogue}/apps/${BIG}`;
  if (content.url() !== appPage) {
    await content.evaluate((u) => { window.location.href = u; }, appPage);
    await content.waitForURL(appPage, { timeout: 30000 });
  }
  const link = `#dl-${BIG.replace(/\./g, '\\.')}`;
  await content.waitForSelector(link, { timeout: 30000 });
  await content.evaluate(({ link, round, count }) => {
    const href = document.querySelector(link).href;
    for (let i = 0; i < count; i += 1) {
      const a = document.createElement('a');
      a.id = `stall-dl-${i}`;
      a.href = `${href}&stall=${round}-${i}`;
      a.textContent = `stall ${i}`;
      a.style.display = 'block';
      document.body.prepend(a);
    }
  }, { link, round, count });
  for (let i = 0; i < count; i += 1) {
    await content.click(`#stall-dl-${i}`, { timeout: 30000, noWaitAfter: true });
  }
  await waitFor(`${count} rows did not all show they are downloading`, async () => {
    const rows = await rowStates(manage);
    return rows.length === count && rows.every((r) => r.state === 'downloading');
  }, 120000);
  console.log(`${count} downloads in progress`);
}

async function load(dir, deleteCount) {
  const p = await Product.connect(dir);
  const manage = await p.manage();
  const ids = await Product.rowIds(manage);
  const t0 = Date.now();
  for (const id of ids) await manage.click(`.down-row[data-id="${id}"] .btn-pause`, { timeout: 30000 });
  const t1 = Date.now();
  for (const id of ids.slice(0, deleteCount)) await manage.click(`.down-row[data-id="${id}"] .btn-del`, { timeout: 30000 });
  const t2 = Date.now();
  const rows = await rowStates(manage);
  const left = ids.slice(deleteCount);
  if (rows.length !== left.length || !rows.every((r) => left.includes(r.id) && r.state === 'pause')) {
    throw new Error(`after the clicks the page shows ${JSON.stringify(rows)}`);
  }
  console.log(`paused ${ids.length} rows (clicks ${t1 - t0} ms), deleted ${deleteCount} (clicks ${t2 - t1} ms)`);
}

(async () => {
  const [what, dir, a, b] = process.argv.slice(2);
  if (what === 'prepare') await prepare(dir, a, Number(b));
  else if (what === 'load') await load(dir, Number(a));
  else throw new Error(`unknown step ${what}`);
  process.exit(0);
})().catch((e) => {
  console.error(`failed: ${e.message}`);
  process.exit(1);
});
