// What a person sees and does in minizum.exe, reached through Chromium's DevTools port of the
// Chromium page engine: the main window's catalogue page, the manage page (downloads, the phone's
// apps, updates), and the stack around them (catalogue, phone, sink log). Used by the journey
// tests and by the run command's walk. Every wait has a bound.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

// The stack's stack.env (KEY='value' lines, written by stack.sh) as an object.
function readStackEnv(dir) {
  const env = {};
  for (const line of fs.readFileSync(path.join(dir, 'stack.env'), 'utf8').split('\n')) {
    const m = /^(\w+)=(?:'(.*)'|(.*))$/.exec(line);
    if (m) env[m[1]] = m[2] !== undefined ? m[2] : m[3];
  }
  return env;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// An answer that no further waiting can change (a row that ended in another final state): a
// probe that throws one ends its wait at once with that reason.
class Settled extends Error {}

// Polls `probe` (async, returns a value or something falsy) until it gives a value; throws
// `what` after `ms`. Other errors of the probe are retried (a page still loading), and the last
// one is told with `what`; a Settled error is thrown at once.
async function waitFor(what, probe, ms = 30000, every = 250) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      const v = await probe();
      if (v) return v;
    } catch (e) {
      if (e instanceof Settled) throw e;
      last = e;
    }
    if (Date.now() > end) throw new Error(`${what} (waited ${ms / 1000} s)${last ? ': ' + last.message : ''}`);
    await sleep(every);
  }
}

function post(url, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method: 'POST', timeout: 10000, headers: { 'Content-Type': 'application/json' } },
      (res) => {
        let text = '';
        res.on('data', (c) => { text += c; });
        res.on('end', () => (res.statusCode === 200 ? resolve(text) : reject(new Error(`${url}: ${res.statusCode} ${text}`))));
      });
    req.on('timeout', () => req.destroy(new Error(`${url}: no answer`)));
    req.on('error', reject);
    req.end(JSON.stringify(body));
  });
}

function get(url) {
  return new Promise((resolve, reject) => {
    const req = http.get(url, { timeout: 10000 }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { text += c; });
      res.on('end', () => resolve(text));
    });
    req.on('timeout', () => req.destroy(new Error(`${url}: no answer`)));
    req.on('error', reject);
  });
}

// The manage page's script calls as the program makes them, recorded in the page, so a test sees
// every step however fast it went (a 2 KB download finishes between two looks).
function installRecorder() {
  if (window.__journey) return;
  window.__journey = [];
  ['AddDownloadItem', 'UpdateDownloadInfo', 'UpdateDownloadStatus', 'AddApp', 'AddUpdateApp',
    'RemoveUpdateAppByPn', 'RemoveAppByPn', 'RemoveAllApps', 'JumpToFirstPage', 'HideSpin', 'ShowUsbHint']
    .forEach((name) => {
      const real = window[name];
      if (typeof real !== 'function') return;
      window[name] = function (arg) {
        let value = arg;
        if (typeof value === 'string') {
          try { value = JSON.parse(value); } catch (e) { /* a package name */ }
        }
        window.__journey.push({ call: name, arg: value, t: Date.now() });
        return real.apply(this, arguments);
      };
    });
}

class Product {
  constructor(env, browser) {
    this.env = env;
    this.browser = browser;
    this.catalogue = env.STACK_CATALOGUE;
    this.controlAddress = env.STACK_CONTROL || env.STACK_CATALOGUE;  // plain HTTP, also when pages are https
    this.info = JSON.parse(fs.readFileSync(env.STACK_INFO, 'utf8'));
  }

  static async connect(dir, ms = 60000) {
    const env = readStackEnv(dir);
    const { chromium } = require(env.STACK_PLAYWRIGHT);
    const browser = await waitFor(`no DevTools on port ${env.STACK_DEVTOOLS_PORT}`,
      () => chromium.connectOverCDP(`http://127.0.0.1:${env.STACK_DEVTOOLS_PORT}`, { timeout: 5000 }), ms, 500);
    return new Product(env, browser);
  }

  pages() {
    return this.browser.contexts().flatMap((c) => c.pages());
  }

  async page(what, test, ms = 30000) {
    return waitFor(`no page shows ${what}`, async () => this.pages().find((p) => test(p.url())), ms);
  }

  // The main window's content page (it shows the catalogue, apps or videos).
  content(ms) {
    return this.page('the catalogue', (u) => u.startsWith(this.catalogue + '/'), ms);
  }

  // The manage window's page, with the recorder of the program's calls in it.
  async manage(ms) {
    const page = await this.page('the manage page', (u) => u.includes('/dropWindow/task.html'), ms);
    await page.waitForFunction(() => typeof window.AddDownloadItem === 'function', null, { timeout: 30000 });
    await page.evaluate(installRecorder);
    return page;
  }

  // ---- the catalogue ----

  app(pn) {
    const a = this.info.apps.find((x) => x.pn === pn);
    if (!a) throw new Error(`the catalogue has no ${pn}`);
    return a;
  }

  video(id) {
    return this.info.videos.find((v) => v.id === id);
  }

  control(switches) {
    return post(`${this.controlAddress}/_control`, switches);
  }

  async requests(clear) {
    return JSON.parse(await get(`${this.controlAddress}/_control/requests${clear ? '?clear=1' : ''}`));
  }

  // The content page at one of the catalogue's paths, then a click on a download link there, as a
  // person does (the link is not followed: the program turns it into a download).
  async clickDownload(linkId, pagePath = '/') {
    const content = await this.content();
    const want = this.catalogue + pagePath;
    if (content.url() !== want) {
      await content.evaluate((u) => { window.location.href = u; }, want);
      await content.waitForURL(want, { timeout: 30000 });
    }
    await content.waitForSelector(`#${cssId(linkId)}`, { timeout: 30000 });
    await content.click(`#${cssId(linkId)}`, { timeout: 30000, noWaitAfter: true });
    return content;
  }

  // ---- the manage page ----

  static async calls(page) {
    return page.evaluate(() => window.__journey || []);
  }

  static async rowIds(page) {
    return page.$$eval('.down-row', (rows) => rows.map((r) => r.getAttribute('data-id')));
  }

  // The row a click added: the first AddDownloadItem call after `seen` calls whose id is new.
  static async newRow(page, before, ms = 30000) {
    return waitFor('no new row in the download list', async () => {
      const c = (await Product.calls(page)).find((x) => x.call === 'AddDownloadItem' && !before.includes(x.arg.id));
      return c && c.arg.id;
    }, ms);
  }

  // Waits until the row shows `state` ("install-success", "video-success", "pause", ...); a row that
  // ends in another final state fails at once.
  static async rowState(page, id, state, ms = 60000) {
    const finals = ['install-success', 'install-failed', 'video-success', 'video-failed', 'backup-success', 'backup-failed'];
    return waitFor(`row ${id} never showed "${state}"`, async () => {
      const now = await page.$eval(`.down-row[data-id="${id}"]`, (r) => ({
        cls: r.className, text: r.querySelector('.state').textContent })).catch(() => null);
      if (!now) return null;
      const s = (/state-([\w-]+)/.exec(now.cls) || [])[1];
      if (s === state) return now;
      if (finals.includes(s)) throw new Settled(`row ${id} ended "${s}" (${now.text}), not "${state}"`);
      return null;
    }, ms);
  }

  // The status words and progress values the program sent for a row, in order.
  static async rowHistory(page, id) {
    const out = [];
    for (const c of await Product.calls(page)) {
      if (!c.arg || c.arg.id !== id) continue;
      if (c.call === 'UpdateDownloadStatus') out.push(c.arg.status);
      if (c.call === 'UpdateDownloadInfo') out.push({ progress: c.arg.progress, cur: c.arg.cur_bytes, total: c.arg.total_bytes });
      if (c.call === 'AddDownloadItem') out.push('added');
    }
    return out;
  }

  // ---- the phone and the sink ----

  phoneState() {
    return JSON.parse(fs.readFileSync(path.join(this.env.STACK_PHONE_DIR, 'phone.json'), 'utf8'));
  }

  phonePackage(pn) {
    return this.phoneState().packages[pn];
  }

  // A path on the phone ("/sdcard/...") as a file of the simulated phone's folder.
  phoneFile(phonePath) {
    return path.join(this.env.STACK_PHONE_DIR, 'fs', phonePath);
  }

  sinkMark() {
    try { return fs.statSync(this.env.STACK_SINK_LOG).size; } catch (e) { return 0; }
  }

  // Sink lines written after `mark`: "2024-06-10 14:13:20 minizum2.install.action action=... result=1"
  sinkSince(mark) {
    let text = '';
    try { text = fs.readFileSync(this.env.STACK_SINK_LOG).subarray(mark).toString('utf8'); } catch (e) { /* none yet */ }
    return text.split('\n').filter((l) => l).map((l) => {
      const parts = l.split(' ');
      const fields = {};
      for (const p of parts.slice(3)) {
        const eq = p.indexOf('=');
        if (eq > 0) fields[p.slice(0, eq)] = p.slice(eq + 1).replace(/^"(.*)"$/, '$1');
      }
      return { name: parts[2], fields, line: l };
    });
  }
}

function cssId(id) {
  return id.replace(/([.:])/g, '\\$1');
}

module.exports = { Product, readStackEnv, waitFor, sleep, Settled };
