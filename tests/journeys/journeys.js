// The user's journeys through minizum.exe, end to end: the catalogue page in the main window, the
// manage page, the simulated phone behind Debian's adb server and the catalogue's statistics sink.
// One started stack (tools/journey/stack.sh) serves them all; each journey leaves it usable.
//   node journeys.js <stack-dir> <journey>
// Exit 0 passed, 1 failed, 77 skipped (the reason is printed).
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const http = require('http');
const { execFileSync } = require('child_process');
const { Product, waitFor, sleep } = require('../../tools/journey/product.js');

const [stackDir, journeyName] = process.argv.slice(2);
const top = path.resolve(__dirname, '../..');
const stackSh = path.join(top, 'tools/journey/stack.sh');
const phoneSh = path.join(top, 'tests/adb_sim/phone.sh');

class Failure extends Error {}
function check(ok, what) {
  if (!ok) throw new Failure(what);
  console.log(`  ok: ${what}`);
}

function sha256(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

function get(url) {
  return new Promise((resolve, reject) => {
    const req = http.get(url, { timeout: 5000 }, (res) => { res.resume(); res.on('end', () => resolve(res.statusCode)); });
    req.on('timeout', () => req.destroy(new Error(`${url}: no answer`)));
    req.on('error', reject);
  });
}

function sh(cmd, args, ms = 120000) {
  return execFileSync(cmd, args, { timeout: ms, encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
}

// Unplugs the stack's phone; one that is not plugged in is fine.
function unplug(e, port) {
  try {
    execFileSync('bash', [phoneSh, '--state', e.STACK_SIM_STATE, 'disconnect', e.STACK_ADB_PORT, port], { timeout: 30000, stdio: 'ignore' });
  } catch (err) { /* not listed */ }
}

// The events a finished app download leaves at the sink, in the order they happen: added, then
// the install starting (the download's end is reported beside it), then the result.
async function expectInstallEvents(p, mark, url, type) {
  const lines = await waitFor('no install result at the sink', async () => {
    const l = p.sinkSince(mark);
    return l.some((e) => e.fields.action === 'install_apk_finish') && l;
  }, 30000);
  const at = (test) => lines.findIndex(test);
  const added = at((e) => e.fields.action === 'add_downloaditem' && e.fields.url === url);
  const started = at((e) => e.fields.action === 'install_start' && e.fields.type === type);
  const finished = at((e) => e.fields.action === 'download_finish');
  const result = at((e) => e.fields.action === 'install_apk_finish');
  check(added >= 0, `sink: add_downloaditem with the link's address`);
  check(started > added && finished > added, `sink: install_start (${type}) and download_finish after it`);
  check(result > started && result > finished, 'sink: install_apk_finish last');
  check(lines[result].fields.result === '1', 'sink: the install succeeded (result=1)');
}

// Clicks a download link and follows its row to `final`; returns the row id and what it went through.
async function download(p, linkId, pagePath, final, ms = 90000) {
  const manage = await p.manage();
  const before = await Product.rowIds(manage);
  await p.clickDownload(linkId, pagePath);
  const id = await Product.newRow(manage, before);
  console.log(`  row ${id}`);
  const row = await Product.rowState(manage, id, final, ms);
  check(true, `the row shows "${final}" (${row.text})`);
  return { manage, id, history: await Product.rowHistory(manage, id) };
}

// The status words in `history` appear in this order (other entries in between are allowed).
function inOrder(history, words) {
  let at = -1;
  for (const w of words) {
    at = history.indexOf(w, at + 1);
    if (at < 0) return false;
  }
  return true;
}

// The phone has the bundle: its package at the catalogue's version with just the splits this phone
// needs (the simulated phone: arm64-v8a first, 420 dpi, zh-CN), and the bundle's data in place.
function expectBundleOnPhone(p, app) {
  const pkg = p.phonePackage(app.pn);
  check(pkg && Number(pkg.versionCode) === app.versionCode, `the phone has ${app.pn} version ${app.versionCode}`);
  const want = ['config.arm64_v8a', 'config.xxhdpi', 'config.zh'];
  check(JSON.stringify(pkg.splits) === JSON.stringify(want), `with the splits ${want.join(', ')} (has ${pkg.splits})`);
  for (const d of app.bundle.data) {
    const onPhone = `/sdcard/${d.name}`;
    const f = p.phoneFile(onPhone);
    check(fs.existsSync(f) && fs.statSync(f).size === d.size, `the phone has ${onPhone} (${d.size} bytes)`);
  }
}

function finalFileIn(folder, entry) {
  return fs.readdirSync(folder).map((n) => path.join(folder, n))
    .filter((f) => fs.statSync(f).isFile() && fs.statSync(f).size === entry.size && sha256(f) === entry.sha256);
}

const journeys = {
  // An app link in the catalogue: a row, its progress, "installing", "install-success"; the phone
  // has the package; the apps tab lists it; the events reach the sink in order.
  async app(p) {
    const app = p.app('com.minizum.demo.weather');
    const mark = p.sinkMark();
    const { manage, history } = await download(p, `dl-${app.pn}`, '/', 'install-success');
    console.log(`  history: ${JSON.stringify(history)}`);
    check(history[0] === 'added', 'the row was added first');
    check(history.some((h) => h.progress === 100 && h.cur === app.size && h.total === app.size),
      `100 % with ${app.size} of ${app.size} bytes`);
    check(inOrder(history, ['installing', 'install-success']), '"installing", then "install-success"');
    const pkg = p.phonePackage(app.pn);
    check(pkg && Number(pkg.versionCode) === app.versionCode, `the phone has ${app.pn} version ${app.versionCode}`);
    await manage.click('.apps-tab');
    await manage.waitForSelector(`.app-cell[data-pn="${app.pn}"]`, { timeout: 10000 });
    check(true, 'the apps tab lists it');
    await expectInstallEvents(p, mark, app.link, 'apk');
    check(finalFileIn(p.env.STACK_DOWNLOADS, app).length === 1, 'the downloaded file is the catalogue\'s');
  },

  // A game, slowed so its progress shows on the way: its data under the phone's obb folder as
  // <pn>/..., then its app installed.
  async game(p) {
    const game = p.app('com.minizum.demo.jump');
    await p.control({ rate: 300 * 1024, match: `/files/${game.file}` });
    const mark = p.sinkMark();
    let history;
    try {
      ({ history } = await download(p, `dl-${game.pn}`, '/', 'install-success', 120000));
    } finally {
      await p.control({ reset: true });
    }
    console.log(`  history: ${JSON.stringify(history)}`);
    check(history.some((h) => h.progress > 0 && h.progress < 100), 'progress was shown between 0 and 100 %');
    check(inOrder(history, ['installing', 'install-success']), '"installing", then "install-success"');
    for (const d of game.data) {
      const file = p.phoneFile(`/sdcard/Android/obb/${d.name}`);
      check(fs.existsSync(file) && fs.statSync(file).size === d.size, `the phone has /sdcard/Android/obb/${d.name} (${d.size} bytes)`);
    }
    const pkg = p.phonePackage(game.pn);
    check(pkg && Number(pkg.versionCode) === game.versionCode, `the phone has ${game.pn} version ${game.versionCode}`);
    await expectInstallEvents(p, mark, game.link, 'game');
  },

  // A video: the file in the "videopushto" folder on the phone, byte for byte.
  async video(p) {
    const video = p.video('scenery');
    const mark = p.sinkMark();
    const { history } = await download(p, `dl-video-${video.id}`, '/', 'video-success');
    check(inOrder(history, ['video-installing', 'video-success']), '"video-installing", then "video-success"');
    // A video keeps its title as its file name, with the extension of its kind (the address's ".mp4").
    const name = `${video.label}.mp4`;
    const onPhone = p.phoneFile(p.env.STACK_VIDEO_FOLDER + name);
    check(fs.existsSync(onPhone) && sha256(onPhone) === video.sha256, `the phone has ${p.env.STACK_VIDEO_FOLDER}${name}, the catalogue's bytes`);
    // The gallery learns of it through the media scanner, asked before the row turned "video-success".
    const scan = { action: 'android.intent.action.MEDIA_SCANNER_SCAN_FILE', data: `file://${p.env.STACK_VIDEO_FOLDER}${name}` };
    const asked = (p.phoneState().broadcasts || []).filter((b) => b.action === scan.action && b.data === scan.data);
    check(asked.length === 1, `the phone's media scanner was asked once for ${scan.data}`);
    const lines = await waitFor('no copy result at the sink', async () => {
      const l = p.sinkSince(mark);
      return l.some((e) => e.fields.action === 'copy_video_finish') && l;
    }, 30000);
    // Each event travels on its own thread, and a small copy's two are sent a moment apart, so
    // they may reach the sink in either order.
    const start = lines.findIndex((e) => e.fields.action === 'copy_start');
    const end = lines.findIndex((e) => e.fields.action === 'copy_video_finish');
    check(start >= 0 && end >= 0 && lines[end].fields.result === '1', 'sink: copy_start and copy_video_finish result=1');
  },

  // An app published as a bundle (an .xapk behind a plain app link): known by its content, its
  // data pushed first, then the base and the splits this phone needs installed in one session.
  async bundle(p) {
    const app = p.app('com.minizum.demo.runner');
    const mark = p.sinkMark();
    const { history } = await download(p, `dl-${app.pn}`, '/', 'install-success');
    check(inOrder(history, ['installing', 'install-success']), '"installing", then "install-success"');
    expectBundleOnPhone(p, app);
    await expectInstallEvents(p, mark, app.link, 'apk');
    check(finalFileIn(p.env.STACK_DOWNLOADS, app).length === 1, 'the downloaded file is the catalogue\'s');
  },

  // The same bundle opened from Explorer: the shell runs the launcher's open command, the APK
  // dialog shows the base APK's label and version and the bundle's size, and installs it all.
  async 'open-xapk'(p) {
    const app = p.app('com.minizum.demo.runner');
    const e = p.env;
    try {
      sh('adb', ['-P', e.STACK_ADB_PORT, '-s', e.STACK_PHONE_SERIAL, 'uninstall', app.pn], 60000);
    } catch (err) { /* not installed */ }
    fs.rmSync(p.phoneFile(`/sdcard/Android/obb/${app.pn}`), { recursive: true, force: true });
    check(!p.phonePackage(app.pn), `${app.pn} is not on the phone before`);
    // Where a user keeps downloads: a folder name with a blank, a Chinese file name.
    const folder = path.join(stackDir, 'my files');
    fs.mkdirSync(folder, { recursive: true });
    const file = path.join(folder, `${app.label}.xapk`);
    fs.copyFileSync(app.path, file);
    const port = String(Number(e.STACK_DEVTOOLS_PORT) + 1);
    sh('bash', [stackSh, 'open-file', stackDir, file, port]);
    const { chromium } = require(e.STACK_PLAYWRIGHT);
    const browser = await waitFor(`no APK dialog on DevTools port ${port}`,
      () => chromium.connectOverCDP(`http://127.0.0.1:${port}`, { timeout: 5000 }), 90000, 500);
    const page = await waitFor('no page shows template/info.html', async () => browser.contexts()
      .flatMap((c) => c.pages()).find((pg) => pg.url().includes('/template/info.html')), 30000);
    await page.waitForFunction(() => document.getElementById('size').textContent !== '', null, { timeout: 30000 });
    const text = (id) => page.$eval(`#${id}`, (el) => el.textContent);
    // The base APK's own label, as aapt reads it (its default one is the English one).
    const name = await text('name');
    check(name === app.label_en, `the dialog names it "${name}"`);
    check(await text('ver') === app.versionName, `the dialog shows version ${app.versionName}`);
    const size = `${(app.size / 1024).toFixed(2)} KB`;
    check(await text('size') === size, `the dialog shows the bundle's size, ${size}`);
    // The phone is connected: once loaded, the page says so, and the first click installs.
    const statusText = () => document.getElementById('status').textContent;
    await page.waitForFunction((t) => document.getElementById('status').textContent === t, '手机已经连接，等待安装',
      { timeout: 15000 }).catch(async () => { throw new Error(`the dialog still says "${await page.evaluate(statusText)}"`); });
    await page.$eval('#status', (el) => { el.textContent = ''; });
    await page.click('#install');
    const answer = await page.waitForFunction(() => /正在安装|安装成功|安装失败|请连接/.test(
      document.getElementById('status').textContent) && document.getElementById('status').textContent, null,
    { timeout: 30000 }).then((h) => h.jsonValue());
    check(!answer.includes('请连接'), `the first click installs (the dialog says "${answer}")`);
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('安装成功'), null, { timeout: 90000 });
    check(true, 'the dialog says 安装成功');
    expectBundleOnPhone(p, app);
    // Its button now reads 确定 and ends the dialog, and with it the dialog's page engine.
    await page.click('#install');
    await waitFor('the dialog stayed open', async () => {
      try {
        await get(`http://127.0.0.1:${port}/json/version`);
        return false;
      } catch (err) {
        return true;
      }
    }, 30000, 500);
    check(true, 'the dialog ended');
  },

  // The phone's apps after it connected (the stack installs notes 1 and chat 5 before the program
  // starts): both in the apps tab; notes, which the catalogue has newer, in the update tab.
  // A backup of the bundled app (its splits and data) from the apps tab, the app removed, then
  // put back with "恢复" from the backups tab: the same package, splits and data on the phone.
  async backup(p) {
    const app = p.app('com.minizum.demo.runner');
    const e = p.env;
    expectBundleOnPhone(p, app);
    const manage = await p.manage();
    await manage.click('.apps-tab');
    await manage.hover(`.app-cell[data-pn="${app.pn}"]`, { timeout: 30000 });
    const label = await manage.$eval(`.app-cell[data-pn="${app.pn}"] .name`, (n) => n.textContent);
    let before = await Product.rowIds(manage);
    await manage.click(`.app-cell[data-pn="${app.pn}"] .btn-backup`, { timeout: 10000 });
    const backupRow = await Product.newRow(manage, before);
    await Product.rowState(manage, backupRow, 'backup-success', 120000);
    check(true, `the backup's row shows "backup-success"`);
    const name = `${label} ${app.versionName}.xapk`;
    await manage.click('.backup-tab');
    await manage.waitForSelector(`.backup-row[data-name="${name}"]`, { timeout: 30000 });
    check(true, `the backups tab lists ${name}`);

    sh('adb', ['-P', e.STACK_ADB_PORT, '-s', e.STACK_PHONE_SERIAL, 'uninstall', app.pn], 60000);
    fs.rmSync(p.phoneFile(`/sdcard/Android/obb/${app.pn}`), { recursive: true, force: true });
    check(!p.phonePackage(app.pn), `${app.pn} is gone from the phone`);

    before = await Product.rowIds(manage);
    await manage.click(`.backup-row[data-name="${name}"] .btn-restore`);
    const restoreRow = await Product.newRow(manage, before);
    await Product.rowState(manage, restoreRow, 'install-success', 120000);
    check(true, 'the restore\'s row shows "install-success"');
    expectBundleOnPhone(p, app);
  },

  async apps(p) {
    const manage = await p.manage();
    await manage.click('.apps-tab');
    for (const pn of ['com.minizum.demo.notes', 'com.minizum.demo.chat']) {
      const name = await manage.waitForSelector(`.app-cell[data-pn="${pn}"] .name`, { timeout: 30000 })
        .then((e) => e.textContent());
      check(name === p.app(pn).label, `the apps tab lists ${pn} as "${name}"`);
    }
    check(!(await manage.$('.app-cell[data-pn="android"]')), 'system packages are not listed');
    await manage.click('.up-tab');
    await manage.waitForSelector('.up-row[data-pn="com.minizum.demo.notes"]', { timeout: 30000 });
    check(true, 'the update tab offers com.minizum.demo.notes');
    check(!(await manage.$('.up-row[data-pn="com.minizum.demo.chat"]')), 'chat, already newest, is not offered');
  },

  // Update from the update tab: a download of the newer version, installed over the old one.
  async update(p) {
    const notes = p.app('com.minizum.demo.notes');
    const manage = await p.manage();
    await manage.click('.up-tab');
    const button = await manage.waitForSelector('.up-row[data-pn="com.minizum.demo.notes"] .btn-update', { timeout: 30000 });
    const before = await Product.rowIds(manage);
    await button.click();
    const id = await Product.newRow(manage, before);
    await Product.rowState(manage, id, 'install-success', 60000);
    check(true, 'the update\'s row shows "install-success"');
    const pkg = p.phonePackage(notes.pn);
    check(pkg && Number(pkg.versionCode) === notes.versionCode, `the phone has ${notes.pn} version ${notes.versionCode}`);
    await waitFor('the update row stayed', async () => !(await manage.$('.up-row[data-pn="com.minizum.demo.notes"]')), 10000);
    check(true, 'the update tab no longer offers it');
  },

  // Uninstall from the apps tab: the app leaves the phone and the list.
  async uninstall(p) {
    const pn = 'com.minizum.demo.chat';
    const manage = await p.manage();
    await manage.click('.apps-tab');
    const mark = p.sinkMark();
    // The button shows while the pointer is over the app.
    await manage.hover(`.app-cell[data-pn="${pn}"]`, { timeout: 30000 });
    await manage.click(`.app-cell[data-pn="${pn}"] .btn-uninstall`, { timeout: 10000 });
    await waitFor('the app stayed in the apps tab', async () => !(await manage.$(`.app-cell[data-pn="${pn}"]`)), 30000);
    check(true, 'the apps tab no longer lists it');
    check(!(await manage.isVisible('.spin')), 'the busy sign is gone');
    check(!p.phonePackage(pn), `the phone no longer has ${pn}`);
    const lines = await waitFor('no uninstall result at the sink', async () => {
      const l = p.sinkSince(mark);
      return l.some((e) => e.fields.action === 'uninstall_finish') && l;
    }, 30000);
    check(lines.find((e) => e.fields.action === 'uninstall_finish').fields.result === '1', 'sink: uninstall_finish result=1');
  },

  // The program killed during a download and started again: the row comes back paused, resumes
  // from where it was (a ranged request), installs, and the file is the catalogue's byte for byte.
  async restart(p) {
    const big = p.app('com.minizum.demo.bigapp');
    await p.control({ rate: 2 * 1024 * 1024, match: `/files/${big.file}` });
    let id;
    try {
      const manage = await p.manage();
      const before = await Product.rowIds(manage);
      await p.clickDownload(`dl-${big.pn}`, `/apps/${big.pn}`);
      id = await Product.newRow(manage, before);
      await waitFor('the download never passed 2 MB', async () => (await Product.rowHistory(manage, id))
        .some((h) => h.cur > 2 * 1024 * 1024), 60000);
      sh('bash', [stackSh, 'app-kill', stackDir]);
      check(true, 'minizum.exe killed during the download');
    } finally {
      await p.control({ reset: true });
    }
    await p.requests(true);
    sh('bash', [stackSh, 'app-start', stackDir], 180000);
    const q = await Product.connect(stackDir);
    const manage = await q.manage();
    const row = await Product.rowState(manage, id, 'pause', 30000);
    check(true, `the row came back paused (${row.text})`);
    await manage.click(`.down-row[data-id="${id}"] .btn-resume`);
    await Product.rowState(manage, id, 'install-success', 120000);
    check(true, 'resumed, the row shows "install-success"');
    const ranged = (await q.requests()).filter((r) => r.path.startsWith(`/files/${big.file}`));
    const from = ranged.map((r) => Number((/bytes=(\d+)-/.exec(r.range || '') || [])[1] || 0));
    console.log(`  requests for the file after the restart: ${JSON.stringify(ranged.map((r) => r.range))}`);
    check(from.length > 0 && from[0] > 0, `the download went on from byte ${from[0]}, not from the start`);
    check(finalFileIn(q.env.STACK_DOWNLOADS, big).length === 1, 'the file is the catalogue\'s, byte for byte');
    const pkg = q.phonePackage(big.pn);
    check(pkg && Number(pkg.versionCode) === big.versionCode, `the phone has ${big.pn}`);
  },

  // A phone plugged in while the program runs: the page's hint goes, its apps load.
  async 'late-phone'(p) {
    const e = p.env;
    sh('bash', [stackSh, 'app-kill', stackDir]);
    unplug(e, e.STACK_PHONE_PORT);
    try {
      sh('bash', [stackSh, 'app-start', stackDir], 180000);
      const q = await Product.connect(stackDir);
      const manage = await q.manage();
      await manage.click('.apps-tab');
      await manage.waitForSelector('#apps-panel .usb-connect .hint-plain', { state: 'visible', timeout: 30000 });
      check(true, 'without a phone the apps tab asks for one');
      sh('bash', [phoneSh, '--state', e.STACK_SIM_STATE, 'connect', e.STACK_ADB_PORT, e.STACK_PHONE_PORT]);
      await manage.waitForSelector('#apps-panel .usb-connect', { state: 'hidden', timeout: 30000 });
      await manage.waitForSelector('.app-cell[data-pn="com.minizum.demo.notes"]', { timeout: 30000 });
      check(true, 'the phone plugged in later: the hint went and its apps are listed');
    } finally {
      sh('bash', [phoneSh, '--state', e.STACK_SIM_STATE, 'connect', e.STACK_ADB_PORT, e.STACK_PHONE_PORT]);
    }
  },

  // A phone that first waits for the user to allow debugging: the page says so; once allowed,
  // its apps load. The float window's balloon for it is checked by the float window's own tests.
  async 'allow-debugging'(p) {
    const e = p.env;
    const port = String(Number(e.STACK_PHONE_PORT) + 1);
    const name = 'phone_auth';
    const dir = path.join(stackDir, 'phone-auth');
    sh('bash', [stackSh, 'app-kill', stackDir]);
    unplug(e, e.STACK_PHONE_PORT);
    try {
      fs.rmSync(dir, { recursive: true, force: true });
      sh('bash', [phoneSh, '--state', e.STACK_SIM_STATE, 'phone-start', name, port, dir, '--auth']);
      sh('bash', [stackSh, 'app-start', stackDir], 180000);
      const q = await Product.connect(stackDir);
      const manage = await q.manage();
      await manage.click('.apps-tab');
      sh('bash', [phoneSh, '--state', e.STACK_SIM_STATE, 'connect', e.STACK_ADB_PORT, port, 'unauthorized']);
      await manage.waitForSelector('#apps-panel .usb-connect .hint-unauthorized', { state: 'visible', timeout: 30000 });
      check(true, 'the page asks to allow USB debugging on the phone');
      sh('bash', [phoneSh, '--state', e.STACK_SIM_STATE, 'allow', name]);
      await manage.waitForSelector('#apps-panel .usb-connect', { state: 'hidden', timeout: 30000 });
      await manage.waitForSelector('#apps-panel .loaded-text', { state: 'visible', timeout: 30000 });
      check(true, 'allowed: the hint went and the phone\'s apps were read');
    } finally {
      unplug(e, port);
      execFileSync('bash', [phoneSh, '--state', e.STACK_SIM_STATE, 'phone-stop', name], { timeout: 30000, stdio: 'ignore' });
      sh('bash', [phoneSh, '--state', e.STACK_SIM_STATE, 'connect', e.STACK_ADB_PORT, e.STACK_PHONE_PORT]);
    }
  },
};

(async () => {
  const journey = journeys[journeyName];
  if (!journey) {
    console.log(`no journey "${journeyName}"; there are: ${Object.keys(journeys).join(', ')}`);
    process.exit(2);
  }
  if (process.env.JOURNEY_WAITING) {
    console.log(`SKIP ${journeyName}: ${process.env.JOURNEY_WAITING}`);
    process.exit(77);
  }
  const timer = setTimeout(() => { console.log(`FAIL ${journeyName}: still running after 170 s`); process.exit(1); }, 170000);
  console.log(`== journey ${journeyName}`);
  await journey(await Product.connect(stackDir));
  clearTimeout(timer);
  console.log(`PASS ${journeyName}`);
  process.exit(0);
})().catch((e) => {
  console.log(`FAIL ${journeyName}: ${e.message}`);
  process.exit(1);
});
