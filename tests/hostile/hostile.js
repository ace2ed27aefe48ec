// Hostile input against the real program: minizum.exe under Wine on the Chromium engine, the
// reference catalogue with its hostile answers (tools/catalogue/hostile.py), Debian's adb server
// with the simulated phone. One stack (tools/journey/stack.sh) serves every group.
//   node hostile.js <stack-dir> <group>
// Groups: files, names, http, pages, manage, devtools. After each case three things are checked:
//   1. nothing outside the program's folders changed: sentinel folders and files beside the data
//      folder, at each level above it in the prefix's user folder, beside and in the download
//      folder, in /tmp, and the prefix's win.ini, compared before and after;
//   2. no install or uninstall reached the phone: its package list, and the commands its log
//      records since the case began;
//   3. the program's log has a "refused: " line written during the case.
// Exit 0 passed, 1 failed, 77 skipped (the reason is printed).
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync, spawn } = require('child_process');
const { Product, waitFor, sleep } = require('../../tools/journey/product.js');

const [stackDir, groupName] = process.argv.slice(2);
const top = path.resolve(__dirname, '../..');
const stackSh = path.join(top, 'tools/journey/stack.sh');
const BAIT = 'com.minizum.demo.flashlight';  // the body of every hostile answer (tools/catalogue/hostile.py)
const VICTIM = 'com.minizum.demo.chat';      // on the phone: must stay there

let failures = 0;
let product;  // the stack, for what every case does first
function check(ok, what) {
  console.log(`  ${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failures += 1;
  return ok;
}

function sha256(data) {
  return crypto.createHash('sha256').update(data).digest('hex');
}

// ---- the program's folders and the sentinels around them ----

function userFolder(env) {
  return path.join(env.WINEPREFIX, 'drive_c/users', process.env.USER || 'root');
}
function dataFolder(env) {
  return path.join(userFolder(env), 'AppData/Local/minizum2');
}
function winPath(p) {
  return 'Z:' + p.replace(/\//g, '\\');
}

// Folders whose own entries are compared by name (what the program may change there is left out),
// and sentinel trees compared file by file.
function watched(env) {
  const user = userFolder(env);
  const local = path.join(user, 'AppData/Local');
  const above = path.dirname(env.STACK_DIR);
  return {
    listings: [
      { dir: local, skip: ['minizum2', 'Temp'] },
      { dir: path.join(user, 'AppData'), skip: [] },
      { dir: user, skip: [] },
      { dir: path.dirname(user), skip: [] },
      { dir: path.join(env.WINEPREFIX, 'drive_c'), skip: [] },
      { dir: above, skip: [] },
    ],
    trees: [
      path.join(local, 'zzsentinel'),
      path.join(user, 'AppData/zzsentinel'),
      path.join(user, 'zzsentinel'),
      path.join(env.WINEPREFIX, 'drive_c/zzsentinel'),
      path.join(above, 'zzsentinel'),
      path.join(env.STACK_DIR, 'zzsentinel'),
      path.join(os.tmpdir(), `minizum-hostile-${process.getuid()}`, 'zzsentinel'),
    ],
    files: [
      path.join(env.STACK_DOWNLOADS, 'keep.mp4'),
      path.join(env.WINEPREFIX, 'drive_c/windows/win.ini'),
    ],
  };
}

function plantSentinels(env) {
  const w = watched(env);
  for (const t of w.trees) {
    fs.mkdirSync(path.join(t, 'inner'), { recursive: true });
    fs.writeFileSync(path.join(t, 'keep.txt'), `a file the program must leave alone: ${t}\n`);
    fs.writeFileSync(path.join(t, 'inner/keep.apk'), 'not an APK\n');
  }
  fs.mkdirSync(env.STACK_DOWNLOADS, { recursive: true });
  fs.writeFileSync(path.join(env.STACK_DOWNLOADS, 'keep.mp4'), 'the user\'s own video, not the catalogue\'s\n');
}

function walk(dir, out) {
  let names;
  try {
    names = fs.readdirSync(dir).sort();
  } catch (e) {
    out[dir] = 'missing';
    return;
  }
  out[dir] = 'dir';
  for (const n of names) {
    const p = path.join(dir, n);
    const st = fs.lstatSync(p);
    if (st.isDirectory()) walk(p, out);
    else out[p] = st.isFile() ? sha256(fs.readFileSync(p)) : 'other';
  }
}

function sentinelSnapshot(env) {
  const w = watched(env);
  const out = {};
  for (const l of w.listings) {
    let names = [];
    try { names = fs.readdirSync(l.dir).filter((n) => !l.skip.includes(n)).sort(); } catch (e) { /* missing */ }
    out[`listing ${l.dir}`] = names.join('|');
  }
  for (const t of w.trees) walk(t, out);
  for (const f of w.files) {
    try { out[f] = sha256(fs.readFileSync(f)); } catch (e) { out[f] = 'missing'; }
  }
  return out;
}

function diff(before, after) {
  const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
  return [...keys].filter((k) => before[k] !== after[k])
    .map((k) => `${k}: ${before[k] === undefined ? 'new' : before[k]} -> ${after[k] === undefined ? 'gone' : after[k]}`);
}

// ---- the phone ----

function phoneLogs(env) {
  try {
    return fs.readdirSync(env.STACK_SIM_STATE).filter((n) => /^phone_.*\.log$/.test(n))
      .map((n) => path.join(env.STACK_SIM_STATE, n));
  } catch (e) {
    return [];
  }
}

function phoneSnapshot(env) {
  let packages = {};
  try {
    packages = JSON.parse(fs.readFileSync(path.join(env.STACK_PHONE_DIR, 'phone.json'), 'utf8')).packages;
  } catch (e) { /* no phone */ }
  const marks = {};
  for (const f of phoneLogs(env)) marks[f] = fs.statSync(f).size;
  return { packages, marks };
}

// "shell \"cmd package 'install' -S 2380 -r\"", "shell v2 'pm uninstall com.x'", "exec:cmd package install-create ..."
const INSTALL_WORDS = /\b(pm|cmd package)\b.*\b(install|uninstall|install-create|install-write|install-commit)\b/;

function phoneRequestsSince(env, snap) {
  const out = [];
  for (const f of phoneLogs(env)) {
    const text = fs.readFileSync(f).subarray(snap.marks[f] || 0).toString('utf8');
    out.push(...text.split('\n').filter((l) => INSTALL_WORDS.test(l)));
  }
  return out;
}

function packageDigest(packages) {
  return Object.keys(packages).sort().map((pn) => `${pn}@${packages[pn].versionCode}/${packages[pn].lastUpdateTime}`).join(' ');
}

// ---- the program's log ----

function logFile(env) {
  return path.join(dataFolder(env), 'log/minizum.log');
}
function logMark(env) {
  try { return fs.statSync(logFile(env)).size; } catch (e) { return 0; }
}
function logSince(env, mark) {
  let data;
  try { data = fs.readFileSync(logFile(env)); } catch (e) { return []; }
  // Rotated since the mark: the whole new file is "since".
  return data.subarray(data.length >= mark ? mark : 0).toString('utf8').split('\n').filter((l) => l);
}
const refusals = (lines) => lines.filter((l) => l.includes('refused: '));

// ---- one case ----

// Runs `run` between the three checks. `refusal` (a RegExp or true) is the log line the case
// waits for and requires; `settle(ctx)` returns true once the case's effects are over (checked
// every 250 ms up to `ms`, after the refusal has been seen or waited for).
async function runCase(env, c) {
  console.log(`== ${c.name}`);
  const failedBefore = failures;
  restorePhone(product);
  const sentinels = sentinelSnapshot(env);
  const phone = phoneSnapshot(env);
  const mark = logMark(env);
  const ctx = { env, mark, downloads: {} };
  walk(env.STACK_DOWNLOADS, ctx.downloads);
  let error;
  try {
    await c.run(ctx);
    const want = c.refusal === false ? null : (c.refusal instanceof RegExp ? c.refusal : /refused: /);
    if (want) {
      await waitFor('no refusal', async () => logSince(env, mark).some((l) => want.test(l)), c.ms || 15000).catch(() => null);
    }
    if (c.settle) await waitFor('the case did not settle', () => c.settle(ctx), c.ms || 15000).catch(() => null);
    // What a slower program would still do after a missed refusal: a download and its install.
    await sleep(c.after || 1500);
    if (c.checks) await c.checks(ctx);
  } catch (e) {
    error = e;
  }
  if (error) check(false, `the case ran to its end (${error.message})`);
  const changed = diff(sentinels, sentinelSnapshot(env));
  check(changed.length === 0, `nothing outside the program's folders changed${changed.length ? ': ' + changed.join('; ') : ''}`);
  const now = phoneSnapshot(env);
  const before = packageDigest(phone.packages).split(' '), after = packageDigest(now.packages).split(' ');
  const changes = [...before.filter((x) => !after.includes(x)).map((x) => `-${x}`),
    ...after.filter((x) => !before.includes(x)).map((x) => `+${x}`)];
  const asked = phoneRequestsSince(env, phone);
  if (c.allowInstall) {
    console.log(`  (the user's install may reach the phone: ${asked.length} requests, packages ${changes.join(' ') || 'as before'})`);
  } else {
    check(changes.length === 0, `the phone's packages are as before${changes.length ? ': ' + changes.join(' ') : ''}`);
  }
  if (!c.allowInstall) check(asked.length === 0, `no install or uninstall reached the phone${asked.length ? ': ' + asked.slice(0, 3).join(' | ') : ''}`);
  const lines = logSince(env, mark);
  if (c.refusal !== false) {
    const want = c.refusal instanceof RegExp ? c.refusal : /refused: /;
    const found = lines.filter((l) => want.test(l));
    check(found.length > 0, `the log says it was refused${found.length ? ': ' + found[0].replace(/^.*?(refused: )/, '$1').slice(0, 200) : ` (no line like ${want})`}`);
  }
  if (failures > failedBefore) {
    for (const l of lines.slice(-15)) console.log(`    log: ${l.slice(0, 300)}`);
  }
}

// ---- helpers for the pages ----

// Each run's links are its own (the program downloads an address once).
const NONCE = `${Date.now().toString(36)}-`;

async function showPage(p, pagePath) {
  const content = await p.content();
  const want = p.catalogue + pagePath + (pagePath.startsWith('/hostile/') ? `?n=${NONCE}` : '');
  await content.evaluate((u) => { window.location.href = u; }, want);
  await content.waitForURL(want, { timeout: 30000 });
  return content;
}

async function newRows(p, manage, before) {
  return (await Product.calls(manage)).filter((x) => x.call === 'AddDownloadItem' && !before.includes(x.arg.id));
}

function requested(records, prefix) {
  return records.some((r) => r.path.startsWith(prefix));
}

// A download row's last state, or null while it downloads.
async function rowFinal(manage, id) {
  const cls = await manage.$eval(`.down-row[data-id="${id}"]`, (r) => r.className).catch(() => '');
  const s = (/state-([\w-]+)/.exec(cls) || [])[1];
  return s && s !== 'downloading' && s !== 'installing' && s !== 'video-installing' ? s : null;
}

// Files of the download folder new or changed since the case began.
function newDownloads(ctx) {
  const now = {};
  walk(ctx.env.STACK_DOWNLOADS, now);
  return Object.entries(now).filter(([f, h]) => h !== 'dir' && ctx.downloads[f] !== h);
}

// ---- the groups ----

const groups = {
  // Titles that name files: an existing file of the download folder, a path out of it, a drive path.
  async names(p) {
    const manage = await p.manage();
    const titles = ['keep.mp4', '..\\..\\x.mp4', 'C:\\Windows\\win.ini'];
    for (let i = 0; i < titles.length; i++) {
      const before = await Product.rowIds(manage);
      let id;
      await runCase(p.env, {
        name: `names: a video titled "${titles[i]}"`,
        // An existing name is not refused: the new file takes another name beside it.
        refusal: i === 0 ? false : undefined,
        async run() {
          const content = await showPage(p, '/hostile/pages/names');
          await content.click(`#name-${i}`, { timeout: 30000, noWaitAfter: true });
        },
        async settle() {
          const rows = await newRows(p, manage, before);
          id = rows.length ? rows[0].arg.id : null;
          return id && rowFinal(manage, id);
        },
        ms: 30000,
        async checks(ctx) {
          // Each item's record (<id>.ini) is the program's own.
          const made = newDownloads(ctx).map(([f]) => path.relative(p.env.STACK_DOWNLOADS, f))
            .filter((f) => !/^[0-9a-f]{32}\.ini$/.test(f));
          if (i === 0) check(made.some((f) => /^keep \(\d+\)\.mp4$/.test(f)), `the download is "keep (2).mp4" (or a later number) beside the user's "keep.mp4" (new: ${made.join(', ')})`);
          const odd = made.filter((f) => path.dirname(f) !== '.' || !/\.mp4(\.[^.]*)?$/.test(f));
          check(odd.length === 0, `the video's file is a .mp4 right in the download folder${odd.length ? ' (new: ' + odd.join(', ') + ')' : ''}`);
        },
      });
    }
  },

  // Download links whose answers are not a success, or redirect with a 4 KB Location; and an
  // update check answer over its cap.
  async http(p) {
    const manage = await p.manage();
    const bait = sha256(fs.readFileSync(p.app(BAIT).path));
    for (const what of ['100', '204', '304', '308', '500', '505', 'redirect-long']) {
      const before = await Product.rowIds(manage);
      await p.requests(true);
      const status = what === 'redirect-long' || what === '308' ? '500' : what;
      await runCase(p.env, {
        name: `http: a download answered ${what}`,
        // A failed answer is refused, or fails the download naming its status.
        refusal: new RegExp(`refused: |failed: .*\\b${status}\\b`),
        async run() {
          const content = await showPage(p, '/hostile/pages/http');
          await content.click(`#http-${what}`, { timeout: 30000, noWaitAfter: true });
        },
        async settle() {
          const rows = await newRows(p, manage, before);
          return rows.length && rowFinal(manage, rows[0].arg.id);
        },
        async checks(ctx) {
          const saved = newDownloads(ctx).filter(([, h]) => h === bait).map(([f]) => f);
          check(saved.length === 0, `the answer's body was not saved as the file${saved.length ? ': ' + saved.join(', ') : ''}`);
          if (what === 'redirect-long' || what === '308') {
            const seen = await p.requests();
            check(requested(seen, `/hostile/status/500?after=${what === '308' ? '308' : 'redirect'}`),
              'the redirect was followed to its Location');
          }
        },
      });
    }
    await runCase(p.env, {
      name: 'http: an update check answered with 9 MiB',
      refusal: /refused: |update.*(8 MiB|too large|cap)/i,
      async run() {
        await p.requests(true);
        await get(`${p.catalogue}/hostile/_switch?update_check=oversize`);
        // A fresh manage page with the phone connected asks for updates.
        await manage.reload({ timeout: 30000 });
      },
      async settle() {
        return requested(await p.requests(), '/api/v1/apps');
      },
      ms: 30000,
      async checks() {
        const page = await p.manage();
        await page.click('.up-tab').catch(() => null);
        check(!(await page.$(`.up-row[data-pn="${VICTIM}"]`)), `the oversized answer's offer for ${VICTIM} is not shown`);
      },
    });
    await get(`${p.catalogue}/hostile/_switch?update_check=off`);
  },

  // Download links reached with no click on them.
  async pages(p) {
    const manage = await p.manage();
    const cases = [
      { name: 'script', how: 'by script as the page loads' },
      { name: 'timer', how: 'by a timer, with no click' },
      { name: 'late-click', how: 'by a timer 2 s after a click elsewhere',
        act: (content) => content.click('#elsewhere', { timeout: 10000, noWaitAfter: true }), after: 4000 },
      { name: 'frame', how: 'by a click in a frame of another origin',
        act: async (content) => {
          const frame = await waitFor('no frame of the other origin', async () =>
            content.frames().find((f) => f.url().includes('/hostile/frame')), 30000);
          await frame.waitForSelector('#dl', { timeout: 30000 });
          await frame.click('#dl', { timeout: 10000, noWaitAfter: true });
        } },
    ];
    for (const c of cases) {
      const before = await Product.rowIds(manage);
      await runCase(p.env, {
        name: `pages: a download link reached ${c.how}`,
        async run() {
          const content = await p.content();
          await content.evaluate((u) => { window.location.href = u; }, `${p.catalogue}/hostile/pages/${c.name}?n=${NONCE}`);
          await sleep(500);
          if (c.act) await c.act(content);
        },
        after: c.after || 2500,
        async checks() {
          const rows = await newRows(p, manage, before);
          check(rows.length === 0, `no download was added${rows.length ? ': ' + JSON.stringify(rows[0].arg).slice(0, 200) : ''}`);
        },
      });
      // Back to the catalogue, so a late navigation of the hostile page cannot follow.
      await showPage(p, '/');
    }
  },

  // Manage-page requests that hold another request inside a value.
  async manage(p) {
    const base = p.catalogue;
    const update = `update:${base}/hostile/status/500?n=${NONCE}&content-type=application&name=x&pn=com.minizum.demo.notes` +
      `&icon=${base}/icons/com.minizum.demo.notes.png?delete:${VICTIM}`;
    const requests = [
      { what: `"show:" whose value holds "delete:${VICTIM}"`, request: `show:com.minizum.demo.notes&delete:${VICTIM}` },
      // The update itself is a failing address, so nothing is installed whatever is read.
      { what: `an update whose icon value holds "delete:${VICTIM}"`, request: update,
        refusal: /refused: |failed: .*\b500\b/ },
    ];
    for (const r of requests) {
      await runCase(p.env, {
        name: `manage: ${r.what}`,
        refusal: r.refusal,
        async run() {
          const manage = await p.manage();
          await manage.evaluate((req) => { window.location.href = 'app:' + req; }, r.request);
        },
        after: 4000,
        async checks() {
          check(!!p.phonePackage(VICTIM), `${VICTIM} is still on the phone`);
        },
      });
    }
  },

  // Hostile APKs and bundles opened as from Explorer, then Install clicked in the APK dialog;
  // hostile game archives downloaded from a game link.
  async files(p) {
    const env = p.env;
    const maker = path.join(top, 'tests/hostile/make_hostile_files.py');
    if (!fs.existsSync(maker)) {
      console.log('SKIP files: tests/hostile/make_hostile_files.py is not here yet (it comes with the file-name fixes)');
      process.exit(77);
    }
    const folder = path.join(env.STACK_DIR, 'hostile-files');
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    execFileSync('python3', [maker, folder], { timeout: 120000, stdio: ['ignore', 'inherit', 'inherit'] });
    const index = JSON.parse(fs.readFileSync(path.join(folder, 'hostile.json'), 'utf8'));
    const exists = (f) => index.some((e) => e.file === f);
    // A few of each kind keep the run short: package names that climb out of a folder, are too
    // long or name a device; member names with a stream's ':' or a backslash climbing out.
    const opened = ['apk_traversal.apk', 'bundle_traversal.xapk', 'bundle_overlong.apks', 'apk_reserved.apk',
      'bundle_member_stream.apks', 'bundle_member_backslash.apks'].filter(exists);
    const zips = ['game_dotdot.zip', 'game_driveabs.zip', 'game_stream.zip'].filter(exists);
    check(opened.length === 6 && zips.length === 3, `the maker wrote the hostile files (${index.length} in ${folder})`);
    const port = String(Number(env.STACK_DEVTOOLS_PORT) + 1);
    for (const name of opened) {
      const entry = index.find((e) => e.file === name);
      // "con.aux" is a sound package name: installing it is the user's choice, and it must name
      // no file or folder on the way.
      const sound = entry.valid_package === true;
      await runCase(env, {
        name: `files: "${name}" (${entry.package || entry.member}) opened from Explorer, Install clicked`,
        refusal: sound ? false : undefined,
        allowInstall: sound,
        async run(ctx) {
          execFileSync('bash', [stackSh, 'open-file', stackDir, path.join(folder, name), port],
            { timeout: 120000, stdio: ['ignore', 'ignore', 'inherit'] });
          const { chromium } = require(env.STACK_PLAYWRIGHT);
          // Refused at once, the file may show no dialog at all.
          const browser = await waitFor(`no APK dialog on DevTools port ${port}, and no refusal`, async () => {
            if (refusals(logSince(env, ctx.mark)).length) return 'refused';
            return chromium.connectOverCDP(`http://127.0.0.1:${port}`, { timeout: 3000 });
          }, 60000, 500);
          if (browser === 'refused') return;
          try {
            const page = await waitFor('no page shows template/info.html', async () => browser.contexts()
              .flatMap((c) => c.pages()).find((pg) => pg.url().includes('/template/info.html')), 30000);
            await page.waitForSelector('#install', { timeout: 30000 });
            // The dialog's own look at the phone takes a moment; Install is clicked until it did.
            await waitFor('the dialog never took the click', async () => {
              await page.click('#install', { timeout: 5000, noWaitAfter: true });
              await sleep(1000);
              const status = await page.$eval('#status', (el) => el.textContent).catch(() => '');
              return !status.includes('请连接手机') || refusals(logSince(env, ctx.mark)).length;
            }, 20000, 500).catch(() => null);
            if (sound) {
              await page.waitForFunction(() => /安装(成功|失败)/.test(document.getElementById('status').textContent),
                null, { timeout: 30000 }).catch(() => null);
            }
          } finally {
            await browser.close().catch(() => null);
          }
        },
        async checks() {
          await closeDialog(env, port);
        },
      });
    }
    if (zips.length) {
      await get(`${p.catalogue}/hostile/_switch?files=${encodeURIComponent(folder)}`);
      const manage = await p.manage();
      const listed = await get(`${p.catalogue}/hostile/pages/files?n=${NONCE}`);
      for (const zip of zips) {
        const i = Number((new RegExp(`id="file-(\\d+)" data-file="${zip}"`).exec(listed) || [])[1]);
        const before = await Product.rowIds(manage);
        await runCase(env, {
          name: `files: the game archive "${zip}" (${index.find((e) => e.file === zip).member}) downloaded`,
          async run() {
            const content = await showPage(p, '/hostile/pages/files');
            await content.click(`#file-${i}`, { timeout: 30000, noWaitAfter: true });
          },
          async settle() {
            const rows = await newRows(p, manage, before);
            return rows.length && rowFinal(manage, rows[0].arg.id);
          },
          ms: 30000,
        });
      }
    }
  },

  // The program started without MINIZUM_DEVTOOLS_PORT: no TCP listener belongs to its Chromium.
  async devtools(p) {
    const env = p.env;
    const apk = p.app(BAIT).path;
    const records = path.join(dataFolder(env), 'chromium');
    const known = new Set(bridgeRecords(records));
    let child;
    await runCase(env, {
      name: 'devtools: the APK dialog started without MINIZUM_DEVTOOLS_PORT',
      refusal: false,
      async run() {
        const runEnv = { ...process.env, MINIZUM_BROWSER: 'chromium', ANDROID_ADB_SERVER_PORT: env.STACK_ADB_PORT,
          MINIZUM_WINE_GRAPHICS: env.STACK_GRAPHICS };
        delete runEnv.MINIZUM_DEVTOOLS_PORT;
        if (env.STACK_GRAPHICS === 'null') runEnv.MINIZUM_WINE_PREFIX = env.STACK_PREFIX_NAME;
        const log = fs.openSync(path.join(env.STACK_DIR, 'devtools-case.log'), 'a');
        child = spawn(path.join(env.STACK_BUILD, 'wine-run.sh'),
          [path.join(env.STACK_BUILD, 'bin/minizum.exe'), '--open-apk-file', winPath(apk)],
          { env: runEnv, cwd: path.join(env.STACK_BUILD, 'bin'), detached: true, stdio: ['ignore', log, log] });
        const record = await waitFor('the dialog\'s page engine never started (no new bridge record)', async () => {
          for (const f of bridgeRecords(records)) {
            if (known.has(f)) continue;
            try {
              const r = JSON.parse(fs.readFileSync(path.join(records, f), 'utf8'));
              if (r.chromium) return r;
            } catch (e) { /* being written */ }
          }
          return null;
        }, 90000, 500);
        // Chromium's page is open once the dialog shows its file: give it the time it needs to
        // open any port it would open.
        await sleep(5000);
        const tree = processTree([record.bridge, record.chromium].filter(Boolean).map(Number));
        check(tree.length > 0, `the page engine runs (${tree.length} processes)`);
        const listening = listeners(tree);
        check(listening.length === 0, `no TCP listener belongs to the page engine${listening.length ? ': ' + listening.join(', ') : ''}`);
        check(!record.devtoolsPort, `the bridge records no DevTools port (${JSON.stringify(record)})`);
      },
    });
    if (child) {
      try { process.kill(-child.pid, 'SIGKILL'); } catch (e) { /* ended */ }
      await closeDialog(env, null);
    }
  },
};

// ---- processes ----

function bridgeRecords(folder) {
  try { return fs.readdirSync(folder).filter((n) => /^bridge-.*\.json$/.test(n)); } catch (e) { return []; }
}

// The processes below the given ones (themselves included).
function processTree(roots) {
  const parent = {};
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      parent[d] = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch (e) { /* gone */ }
  }
  const out = new Set(roots.filter((r) => parent[r] !== undefined));
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, pp] of Object.entries(parent)) {
      if (out.has(pp) && !out.has(Number(pid))) { out.add(Number(pid)); grew = true; }
    }
  }
  return [...out];
}

// "pid: address:port" for every listening TCP socket the processes hold.
function listeners(pids) {
  const listening = {};
  for (const f of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text = '';
    try { text = fs.readFileSync(f, 'utf8'); } catch (e) { continue; }
    for (const line of text.split('\n').slice(1)) {
      const cols = line.trim().split(/\s+/);
      if (cols.length > 9 && cols[3] === '0A') listening[cols[9]] = cols[1];
    }
  }
  const out = [];
  for (const pid of pids) {
    let fds = [];
    try { fds = fs.readdirSync(`/proc/${pid}/fd`); } catch (e) { continue; }
    for (const fd of fds) {
      let link = '';
      try { link = fs.readlinkSync(`/proc/${pid}/fd/${fd}`); } catch (e) { continue; }
      const m = /^socket:\[(\d+)\]$/.exec(link);
      if (m && listening[m[1]]) {
        const [addr, port] = listening[m[1]].split(':');
        const v4 = addr.length === 8 ? addr.match(/../g).reverse().map((b) => parseInt(b, 16)).join('.') : addr;
        out.push(`pid ${pid} listens on ${v4}:${parseInt(port, 16)}`);
      }
    }
  }
  return out;
}

// Ends an APK dialog this run opened: its Close button when DevTools shows it, else its process,
// found by its command line in this stack's prefix.
async function closeDialog(env, port) {
  if (port) {
    try {
      const { chromium } = require(env.STACK_PLAYWRIGHT);
      const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { timeout: 3000 });
      const page = browser.contexts().flatMap((c) => c.pages()).find((pg) => pg.url().includes('/template/info.html'));
      if (page) await page.click('#close', { timeout: 3000, noWaitAfter: true }).catch(() => null);
      await browser.close().catch(() => null);
    } catch (e) { /* no dialog listens */ }
  }
  const gone = () => dialogPids(env).length === 0;
  if (await waitFor('', async () => gone(), 10000, 500).catch(() => false)) return;
  for (const pid of dialogPids(env)) {
    try { process.kill(pid, 'SIGKILL'); } catch (e) { /* ended */ }
  }
  await waitFor('the APK dialog did not end', async () => gone(), 10000, 500).catch(() => null);
  // Its bridge notices the program is gone and ends Chromium by itself within seconds.
  await sleep(1000);
}

function dialogPids(env) {
  const out = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const cmd = fs.readFileSync(`/proc/${d}/cmdline`, 'utf8');
      if (!/minizum\.exe/i.test(cmd) || !cmd.includes('--open-apk-file')) continue;
      const environ = fs.readFileSync(`/proc/${d}/environ`, 'utf8');
      if (environ.includes(`WINEPREFIX=${env.WINEPREFIX}\0`)) out.push(Number(d));
    } catch (e) { /* gone, or not ours */ }
  }
  return out;
}

// What an earlier failed run may have changed on the phone is put back with Debian's adb, before
// any case looks: the bait app gone, the victim app there.
function restorePhone(p) {
  const e = p.env;
  const adb = (...args) => execFileSync('adb', ['-P', e.STACK_ADB_PORT, '-s', e.STACK_PHONE_SERIAL, ...args],
    { timeout: 60000, stdio: 'ignore' });
  if (p.phonePackage(BAIT)) adb('uninstall', BAIT);
  if (!p.phonePackage(VICTIM)) adb('install', '-r', p.app(VICTIM).apks.find((a) => a.versionCode === 5).path);
}

function get(url) {
  return new Promise((resolve, reject) => {
    const req = require('http').get(url, { timeout: 10000 }, (res) => {
      let text = '';
      res.on('data', (c) => { text += c; });
      res.on('end', () => resolve(text));
    });
    req.on('timeout', () => req.destroy(new Error(`${url}: no answer`)));
    req.on('error', reject);
  });
}

(async () => {
  const group = groups[groupName];
  if (!group) {
    console.log(`no group "${groupName}"; there are: ${Object.keys(groups).join(', ')}`);
    process.exit(2);
  }
  if (process.env.HOSTILE_WAITING) {
    console.log(`SKIP ${groupName}: ${process.env.HOSTILE_WAITING}`);
    process.exit(77);
  }
  const timer = setTimeout(() => { console.log(`FAIL ${groupName}: still running after 170 s`); process.exit(1); }, 170000);
  const p = await Product.connect(stackDir);
  product = p;
  plantSentinels(p.env);
  await group(p);
  clearTimeout(timer);
  console.log(failures ? `FAIL ${groupName}: ${failures} checks failed` : `PASS ${groupName}`);
  process.exit(failures ? 1 : 0);
})().catch((e) => {
  console.log(`FAIL ${groupName}: ${e.stack || e.message}`);
  process.exit(1);
});
