// The soak's driver (bench/soak.sh): repeats a day's work against the running stack for MINUTES
// minutes and measures the program at the mark (5 minutes, or half the run when it is shorter)
// and at the end.
//   node soak.js <stack-dir> <minutes> <prefix>
// Each cycle, as a person does it through the pages (DevTools) and the float window (the probe):
//   1. twenty downloads of the 20 MB app started at once (served slowly, so none ends), all
//      paused, all resumed, then all deleted;
//   2. the small app downloaded and installed; its file must be the catalogue's byte for byte;
//   3. 1000 usage events: the manage page's tab-click report, one request after another;
//   4. the manage window closed and opened again with clicks on the float window;
//   5. the phone unplugged and plugged in again: its 300 extra apps are loaded and the update
//      check runs for them.
// A measurement, after the cycle that reaches its time and 5 s of rest: minizum.exe's private
// memory (the system's count through the probe, and Linux's private pages), its handles and
// threads (the system's count through the probe; threads also from /proc), and the proportional
// set size of the page engine's bridge and of Chromium (every process under it). Prints each
// cycle, both measurements and the growth of each figure, and closes with
// "largest growth X % (goal <= 5: met|NOT met)". A failed step ends the run with its reason.
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const readline = require('readline');
const { spawn, execFileSync } = require('child_process');
const { Product, waitFor, sleep } = require('../tools/journey/product.js');

const BIG = 'com.minizum.demo.bigapp';
const SMALL = 'com.minizum.demo.notes';
const DOWNLOADS = 20;
const EVENTS = 1000;
const EXTRA_APPS = 300;
const SLOW_RATE = 32 * 1024;  // bytes per second and download: none of the twenty ends in a cycle

const [dir, minutesArg, prefix] = process.argv.slice(2);
const minutes = Number(minutesArg || 30);
const markMinutes = Math.min(5, minutes / 2);
const top = path.resolve(__dirname, '..');
const phoneSh = path.join(top, 'tests/adb_sim/phone.sh');

// ---- the probe (ui_stall_probe.exe in the program's prefix), one command a line ----

class Probe {
  constructor(env) {
    const bin = path.join(env.STACK_BUILD, 'bin');
    this.child = spawn(path.join(env.STACK_BUILD, 'wine-run.sh'), ['ui_stall_probe.exe'], {
      cwd: bin, stdio: ['pipe', 'pipe', 'ignore'],
      env: { ...process.env, MINIZUM_WINE_PREFIX: prefix, MINIZUM_WINE_GRAPHICS: 'null' },
    });
    this.lines = [];
    this.waiters = [];
    readline.createInterface({ input: this.child.stdout }).on('line', (l) => {
      this.lines.push(l.replace(/\r$/, ''));
      this.waiters.splice(0).forEach((w) => w());
    });
  }

  async next(ms) {
    const end = Date.now() + ms;
    while (!this.lines.length) {
      if (Date.now() > end) throw new Error('the probe did not answer');
      await new Promise((r) => { this.waiters.push(r); setTimeout(r, 500); });
    }
    return this.lines.shift();
  }

  // The command's answer lines before its "ok"; throws on "fail".
  async run(cmd, ms = 120000) {
    const word = cmd.split(' ')[0];
    this.child.stdin.write(cmd + '\n');
    const out = [];
    for (;;) {
      const line = await this.next(ms);
      if (line.startsWith(`ok ${word}`)) return out;
      if (line.startsWith(`fail ${word}`)) throw new Error(`the probe: ${line}`);
      out.push(line);
    }
  }

  quit() {
    try { this.child.stdin.write('quit\n'); } catch (e) { /* gone */ }
  }
}

// ---- figures from Linux ----

function readText(file) {
  try { return fs.readFileSync(file, 'utf8'); } catch (e) { return ''; }
}

function rollup(pid, field) {
  const m = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readText(`/proc/${pid}/smaps_rollup`));
  return m ? Number(m[1]) : 0;
}

function children(pid) {
  const out = [];
  for (const task of fs.readdirSync(`/proc/${pid}/task`, { withFileTypes: true }).map((d) => d.name)) {
    for (const c of readText(`/proc/${pid}/task/${task}/children`).split(/\s+/).filter(Boolean)) out.push(Number(c));
  }
  return out;
}

function withDescendants(pid) {
  const all = [];
  const todo = [pid];
  while (todo.length) {
    const p = todo.pop();
    if (!fs.existsSync(`/proc/${p}`)) continue;
    all.push(p);
    try { todo.push(...children(p)); } catch (e) { /* ended meanwhile */ }
  }
  return all;
}

// minizum.exe's Linux process: the one in this stack's prefix.
function programPid(env) {
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    if (readText(`/proc/${name}/comm`).trim() !== 'minizum.exe') continue;
    const environ = readText(`/proc/${name}/environ`).split('\0');
    if (environ.some((v) => v.startsWith('WINEPREFIX=') && v.includes(`wineprefix-${prefix}`))) return Number(name);
  }
  throw new Error('no minizum.exe process in the prefix');
}

// The page engine's bridge and Chromium, from the bridge's records in the data folder.
function enginePids(env) {
  const folder = path.join(env.WINEPREFIX, 'drive_c/users', process.env.USER || 'root', 'AppData/Local/minizum2/chromium');
  let bridge = [], chromium = [];
  for (const f of fs.readdirSync(folder).filter((n) => /^bridge-.*\.json$/.test(n))) {
    try {
      const r = JSON.parse(fs.readFileSync(path.join(folder, f), 'utf8'));
      if (r.bridge && fs.existsSync(`/proc/${r.bridge}`)) bridge.push(Number(r.bridge));
      if (r.chromium) chromium = chromium.concat(withDescendants(Number(r.chromium)));
    } catch (e) { /* a record being written */ }
  }
  return { bridge, chromium };
}

async function measure(env, probe, what) {
  await sleep(5000);
  const counts = (await probe.run('counts')).map((l) => /process (\d+) handles (\d+) threads (\d+) private_kb (\d+)/.exec(l))
    .filter(Boolean);
  if (counts.length !== 1) throw new Error(`${counts.length} minizum.exe processes counted`);
  const [, , handles, threads, privateKb] = counts[0].map(Number);
  const pid = programPid(env);
  const linuxThreads = Number((/^Threads:\s+(\d+)/m.exec(readText(`/proc/${pid}/status`)) || [])[1] || 0);
  const linuxPrivate = rollup(pid, 'Private_Clean') + rollup(pid, 'Private_Dirty');
  const engine = enginePids(env);
  const pss = (pids) => pids.reduce((sum, p) => sum + rollup(p, 'Pss'), 0);
  const m = {
    'private memory (system) KB': privateKb, 'private memory (Linux) KB': linuxPrivate, handles,
    'threads (system)': threads, 'threads (/proc)': linuxThreads,
    'bridge PSS KB': pss(engine.bridge), [`Chromium PSS KB (${engine.chromium.length} processes)`]: pss(engine.chromium),
  };
  console.log(`measured at ${what}: ${JSON.stringify(m)}`);
  return m;
}

// ---- the steps ----

async function rowStates(manage) {
  return manage.$$eval('.down-row', (rows) => rows.map((r) => ({
    id: r.getAttribute('data-id'), state: (/state-([\w-]+)/.exec(r.className) || [])[1] })));
}

async function openAppPage(p, pn) {
  const content = await p.content();
  const page = `${p.catalogue}/apps/${pn}`;
  if (content.url() !== page) {
    await content.evaluate((u) => { window.location.href = u; }, page);
    await content.waitForURL(page, { timeout: 30000 });
  }
  const link = `#dl-${pn.replace(/\./g, '\\.')}`;
  await content.waitForSelector(link, { timeout: 30000 });
  return { content, link };
}

// Links of their own for `count` downloads of `pn` (each a new address, so a new row); clicks them.
async function startDownloads(p, pn, tag, count) {
  const { content, link } = await openAppPage(p, pn);
  await content.evaluate(({ link, tag, count }) => {
    const href = document.querySelector(link).href;
    for (let i = 0; i < count; i += 1) {
      const a = document.createElement('a');
      a.id = `soak-dl-${i}`;
      a.href = `${href}&soak=${tag}-${i}`;
      a.textContent = `soak ${i}`;
      a.style.display = 'block';
      document.body.prepend(a);
    }
  }, { link, tag, count });
  for (let i = 0; i < count; i += 1) await content.click(`#soak-dl-${i}`, { timeout: 30000, noWaitAfter: true });
}

async function clickAll(manage, ids, button) {
  for (const id of ids) await manage.click(`.down-row[data-id="${id}"] .${button}`, { timeout: 30000 });
}

async function allIn(manage, ids, state, what) {
  try {
    await waitFor(what, async () => {
      const rows = await rowStates(manage);
      return ids.every((id) => rows.some((r) => r.id === id && r.state === state));
    }, 120000);
  } catch (e) {
    const rows = (await rowStates(manage)).filter((r) => ids.includes(r.id) && r.state !== state);
    throw new Error(`${e.message}; not "${state}": ${JSON.stringify(rows)}`);
  }
}

async function manyDownloads(p, manage, cycle) {
  await p.control({ rate: SLOW_RATE, match: `/files/${BIG}` });
  const before = await Product.rowIds(manage);
  await startDownloads(p, BIG, `c${cycle}`, DOWNLOADS);
  const ids = await waitFor(`${DOWNLOADS} new rows`, async () => {
    const now = (await Product.rowIds(manage)).filter((id) => !before.includes(id));
    return now.length === DOWNLOADS && now;
  }, 120000);
  await allIn(manage, ids, 'downloading', 'the downloads did not all start');
  await clickAll(manage, ids, 'btn-pause');
  await allIn(manage, ids, 'pause', 'the downloads did not all pause');
  await clickAll(manage, ids, 'btn-resume');
  await allIn(manage, ids, 'downloading', 'the downloads did not all resume');
  await clickAll(manage, ids, 'btn-del');
  await waitFor('the deleted rows stayed', async () => {
    const now = await Product.rowIds(manage);
    return ids.every((id) => !now.includes(id));
  }, 120000);
  await p.control({ reset: true });
}

function sha256(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

async function installOne(p, manage, cycle, expected) {
  // Every row the page has been told of, the deleted ones too: the new row is none of them.
  const before = (await Product.rowIds(manage)).concat((await Product.calls(manage))
    .filter((c) => c.call === 'AddDownloadItem').map((c) => c.arg.id));
  await startDownloads(p, SMALL, `i${cycle}`, 1);
  const id = await Product.newRow(manage, before, 60000);
  await Product.rowState(manage, id, 'install-success', 120000);
  // The file the row downloaded: the newest of the download folder's files for this app.
  const files = fs.readdirSync(p.env.STACK_DOWNLOADS).map((n) => path.join(p.env.STACK_DOWNLOADS, n))
    .filter((f) => fs.statSync(f).isFile() && !f.endsWith('.part'))
    .sort((a, b) => fs.statSync(b).mtimeMs - fs.statSync(a).mtimeMs);
  if (!files.length || sha256(files[0]) !== expected) {
    throw new Error(`cycle ${cycle}: the downloaded file ${files[0] || '(none)'} is not the catalogue's`);
  }
  await clickAll(manage, [id], 'btn-del');
  await waitFor('the installed row stayed', async () => !(await Product.rowIds(manage)).includes(id), 60000);
}

function sinkCount(p, mark, word) {
  return p.sinkSince(mark).filter((e) => e.line.includes(word)).length;
}

async function usageEvents(p, manage, cycle) {
  const mark = p.sinkMark();
  const word = `soak${cycle}`;
  await manage.evaluate(async ({ n, word }) => {
    for (let i = 0; i < n; i += 1) {
      window.location.href = `app:log:${word}`;
      await new Promise((r) => setTimeout(r, 2));
    }
  }, { n: EVENTS, word });
  // The events go out on the program's own time; all of them, or the run says how many.
  try {
    await waitFor(`${EVENTS} usage events`, async () => sinkCount(p, mark, word) >= EVENTS, 120000, 1000);
  } catch (e) {
    throw new Error(`cycle ${cycle}: the sink got ${sinkCount(p, mark, word)} of ${EVENTS} usage events`);
  }
}

function sh(args) {
  execFileSync('bash', [phoneSh, ...args], { timeout: 60000, stdio: 'ignore' });
}

async function replug(p, manage) {
  const e = p.env;
  await manage.click('.apps-tab');
  await p.requests(true);
  sh(['--state', e.STACK_SIM_STATE, 'disconnect', e.STACK_ADB_PORT, e.STACK_PHONE_PORT]);
  await manage.waitForSelector('#apps-panel .usb-connect', { state: 'visible', timeout: 60000 });
  sh(['--state', e.STACK_SIM_STATE, 'connect', e.STACK_ADB_PORT, e.STACK_PHONE_PORT]);
  await manage.waitForSelector('#apps-panel .usb-connect', { state: 'hidden', timeout: 60000 });
  // The update check asks the catalogue about every app, the last of the extra ones among them.
  const last = `com.soak.extra.app${EXTRA_APPS - 1}`;
  await waitFor('no update check for the phone\'s apps', async () => (await p.requests())
    .some((r) => r.path.startsWith('/api/') && r.path.includes(last) && r.status === 200), 60000);
  await manage.click('.down-tab');
}

function addExtraApps(p) {
  const state = p.phoneState();
  for (let i = 0; i < EXTRA_APPS; i += 1) {
    const pn = `com.soak.extra.app${i}`;
    state.packages[pn] = {
      versionCode: 1, versionName: '1', minSdk: 21, targetSdk: 29, label: pn, system: false, installer: null,
      path: `/data/app/${pn}-1/base.apk`, splits: [], installLocation: 'auto',
      firstInstallTime: '2024-01-01 08:00:00', lastUpdateTime: '2024-01-01 08:00:00',
    };
  }
  execFileSync('python3', [path.join(top, 'tests/adb_sim/phone_state.py'), p.env.STACK_PHONE_DIR, 'set', 'packages',
    JSON.stringify(state.packages)], { timeout: 30000 });
}

(async () => {
  const p = await Product.connect(dir);
  const probe = new Probe(p.env);
  if (await probe.next(120000) !== 'ready') throw new Error('the probe did not start');
  const small = p.app(SMALL);
  const expected = sha256(small.path);
  addExtraApps(p);
  let manage = await p.manage();
  await replug(p, manage);  // the phone comes back with its 300 extra apps

  const start = Date.now();
  let mark = null;
  let cycle = 0;
  for (;;) {
    cycle += 1;
    const t0 = Date.now();
    await manyDownloads(p, manage, cycle);
    const t1 = Date.now();
    await installOne(p, manage, cycle, expected);
    const t2 = Date.now();
    await usageEvents(p, manage, cycle);
    const t3 = Date.now();
    await probe.run('manage-close');
    await probe.run('manage-open');
    manage = await p.manage();
    const t4 = Date.now();
    await replug(p, manage);
    const t5 = Date.now();
    const elapsed = (Date.now() - start) / 60000;
    console.log(`cycle ${cycle} at ${elapsed.toFixed(1)} min: downloads ${t1 - t0} ms, install ${t2 - t1} ms, ` +
      `events ${t3 - t2} ms, manage window ${t4 - t3} ms, replug ${t5 - t4} ms`);
    if (!mark && elapsed >= markMinutes) mark = await measure(p.env, probe, `the mark (${elapsed.toFixed(1)} min)`);
    if (mark && elapsed >= minutes) break;
  }
  const end = await measure(p.env, probe, `the end (${((Date.now() - start) / 60000).toFixed(1)} min)`);
  let largest = 0, largestName = '';
  const markKeys = Object.keys(mark);
  Object.keys(end).forEach((name, i) => {
    const a = mark[markKeys[i]], b = end[name];
    const growth = a > 0 ? ((b - a) * 100) / a : 0;
    console.log(`  ${name}: ${a} -> ${b} (${growth >= 0 ? '+' : ''}${growth.toFixed(1)} %)`);
    if (growth > largest) { largest = growth; largestName = name; }
  });
  console.log(`${cycle} cycles, every installed file the catalogue's byte for byte, minizum.exe still running`);
  console.log(`largest growth ${largest.toFixed(1)} %${largestName ? ` (${largestName})` : ''} ` +
    `(goal <= 5: ${largest <= 5 ? 'met' : 'NOT met'})`);
  probe.quit();
  process.exit(0);
})().catch((e) => {
  console.error(`failed: ${e.message}`);
  process.exit(1);
});
