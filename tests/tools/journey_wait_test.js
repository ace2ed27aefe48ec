// The journeys' wait: a row that ended in another final state fails the wait at once, with its
// reason; a probe still failing for a passing cause is retried until the wait's bound.
'use strict';
const assert = require('assert');
const { Product, waitFor } = require('../../tools/journey/product.js');

// A page stand-in answering $eval for one download row with the given state class and text.
function pageWithRow(state, text) {
  return { $eval: async (sel, fn) => fn({ className: `down-row state-${state}`, querySelector: () => ({ textContent: text }) }) };
}

(async () => {
  // The message is the row's own: the wait did not run out first.
  await assert.rejects(Product.rowState(pageWithRow('install-failed', '安装失败'), 7, 'install-success', 20000),
    { message: 'row 7 ended "install-failed" (安装失败), not "install-success"' });

  assert.deepStrictEqual(await Product.rowState(pageWithRow('install-success', '完成'), 7, 'install-success', 2000),
    { cls: 'down-row state-install-success', text: '完成' });

  let tries = 0;
  await assert.rejects(waitFor('never ready', async () => { tries++; throw new Error('page loading'); }, 600, 100),
    { message: 'never ready (waited 0.6 s): page loading' });
  assert.ok(tries > 1, 'a passing error was not retried');
  console.log('ok');
})().catch((e) => { console.error(e); process.exit(1); });
