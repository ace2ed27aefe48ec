// One round of the journey benchmark: clicks the 20 MB app's download link in the catalogue page
// and waits for its row to show "install-success"; prints the milliseconds from the click's arrival
// in the page to that status (both read from the pages' clock). The row of
// an earlier round is deleted first (an address is downloaded once while it is listed).
//   node journey_round.js <stack-dir>
'use strict';
const { Product, waitFor } = require('../tools/journey/product.js');

(async () => {
  const p = await Product.connect(process.argv[2]);
  const big = p.app('com.minizum.demo.bigapp');
  const manage = await p.manage();
  for (const id of await Product.rowIds(manage)) {
    await manage.click(`.down-row[data-id="${id}"] .btn-del`, { timeout: 10000 });
  }
  await waitFor('old rows stayed', async () => (await Product.rowIds(manage)).length === 0, 10000);
  const before = await Product.rowIds(manage);
  const content = await p.content();
  if (content.url() !== `${p.catalogue}/apps/${big.pn}`) {
    await content.evaluate((u) => { window.location.href = u; }, `${p.catalogue}/apps/${big.pn}`);
    await content.waitForSelector(`#dl-${big.pn.replace(/\./g, '\\.')}`, { timeout: 30000 });
  }
  // The row's id comes from the address: calls of earlier rounds would look like this one's.
  await manage.evaluate(() => { window.__journey.length = 0; });
  // The clock starts when the click reaches the page, as a person's click does: the driver's own
  // work before it (finding the element, checking it can take a click) is not the product's.
  await content.evaluate(() => {
    window.__clickAt = 0;
    document.addEventListener('click', () => { window.__clickAt = window.__clickAt || Date.now(); }, true);
  });
  await p.clickDownload(`dl-${big.pn}`, `/apps/${big.pn}`);
  const id = await Product.newRow(manage, before);
  await Product.rowState(manage, id, 'install-success', 170000);
  const done = (await Product.calls(manage)).find((c) => c.call === 'UpdateDownloadStatus' && c.arg.id === id &&
    c.arg.status === 'install-success');
  const t0 = await content.evaluate(() => window.__clickAt);
  if (!t0) throw new Error('the click never reached the page');
  console.log(done.t - t0);
  process.exit(0);
})().catch((e) => {
  console.error(`round failed: ${e.message}`);
  process.exit(1);
});
