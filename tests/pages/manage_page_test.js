// The manage page and the sidebars in headless Chromium, driven with the program's own script
// texts (written by page_script_dump.exe): what the rows show, which buttons they offer, and the
// app: requests that clicks really navigate to. Also takes screenshots of every state.
//   node manage_page_test.js <bin-folder> <scripts.json> <screenshot-folder>
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const [binDir, scriptsFile, shotDir] = process.argv.slice(2);
const cases = JSON.parse(fs.readFileSync(scriptsFile, 'utf8'));
const failures = [];

function check(ok, what) {
  if (!ok) failures.push(what);
}

function equal(actual, expected, what) {
  check(JSON.stringify(actual) === JSON.stringify(expected),
        `${what}: got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
}

// Chromium reports app: addresses in their parsed form; compare against the same form.
function asUrl(request) {
  return new URL('app:' + request).href;
}

// Chromium writes the non-ASCII characters of an app: address as UTF-8 escapes; the page's own
// escapes stay as they are.
function undoBrowserEncoding(url) {
  return url.replace(/(%[89a-f][0-9a-f])+/gi, (m) => decodeURIComponent(m));
}

// How the program reads a value out of an update address: after "key=", up to the next "&".
function programValue(address, key, toEnd) {
  const at = address.indexOf(key + '=');
  if (at < 0) return '';
  const from = at + key.length + 1;
  const amp = address.indexOf('&', from);
  if (amp < 0) return toEnd ? address.slice(from) : '';
  return address.slice(from, amp);
}

const BUTTONS_BY_LIST_STATE = { 0: ['暂停', '删除'], 2: ['继续', '删除'], 3: ['安装', '删除'] };
const STATUS_LOOK = {
  'installing': { text: '正在安装', buttons: [] },
  'install-success': { text: '安装成功', buttons: ['删除'] },
  'install-failed': { text: '安装失败', buttons: ['重试', '删除'] },
  'video-installing': { text: '正在复制到手机', buttons: [] },
  'video-success': { text: '已复制到手机', buttons: ['删除'] },
  'video-failed': { text: '复制到手机失败', buttons: ['重试', '删除'] },
};
const SIDEBARS = {
  'sidebar.html': ['/', '/category/games', '/category/apps', '/category/tools', '/category/social', '/rank'],
  'sidebar_video.html': ['/api/tiny', '/video/category/movie', '/video/category/tv', '/video/category/anime'],
};

// A page whose app: navigations are caught (and stopped) by a script that runs before the page's
// own, through the Navigation API's navigate event, which sees link clicks and script alike.
async function openPage(browser, file, width, height) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  const requests = [];
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.exposeBinding('__appRequest', (source, url) => requests.push(url));
  await page.addInitScript(() => {
    navigation.addEventListener('navigate', (e) => {
      if (e.destination.url.indexOf('app:') === 0) {
        e.preventDefault();
        window.__appRequest(e.destination.url);
      }
    });
  });
  // Catalogue icons come from a test server address; answer them with a real picture.
  const iconPng = fs.readFileSync(path.join(binDir, 'imgs', 'float', 'usb.png'));
  await page.route('http://127.0.0.1:15961/**', (route) =>
    route.fulfill({ status: 200, contentType: 'image/png', body: iconPng }));
  await page.goto('file://' + path.join(binDir, 'template', file));
  return { page, requests, errors, context };
}

// Waits (bounded) until `count` requests have arrived; returns those past `from`.
async function requestsAfter(t, from, count) {
  for (let i = 0; i < 100 && t.requests.length < from + count; i += 1) {
    await t.page.waitForTimeout(50);
  }
  return t.requests.slice(from);
}

async function run(t, script) {
  await t.page.evaluate((s) => { window.eval(s); }, script);
}

async function click(t, selector, expectedRequest, what) {
  const before = t.requests.length;
  await t.page.click(selector);
  const got = await requestsAfter(t, before, 1);
  equal(got, [asUrl(expectedRequest)], what);
}

// Colour key of the manage window: no pixel of the page may be exactly RGB(0, 255, 0).
async function keyColourPixels(t, png) {
  return t.page.evaluate(async (data) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const g = canvas.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, img.width, img.height).data;
    let n = 0;
    for (let i = 0; i < px.length; i += 4) {
      if (px[i] === 0 && px[i + 1] === 255 && px[i + 2] === 0 && px[i + 3] > 0) n += 1;
    }
    return n;
  }, png.toString('base64'));
}

async function shot(t, name) {
  const file = path.join(shotDir, name + '.png');
  const png = await t.page.screenshot({ path: file });
  equal(await keyColourPixels(t, png), 0, `${name}: pixels of the see-through colour key`);
}

function rowSel(id) {
  return `.down-row[data-id="${id}"]`;
}

async function rowLook(t, id) {
  return t.page.evaluate((sel) => {
    const row = document.querySelector(sel);
    if (!row) return null;
    const q = (s) => row.querySelector(s);
    return {
      name: q('.name').textContent,
      nameChildren: q('.name').children.length,
      state: q('.state').textContent,
      bytes: q('.bytes').textContent,
      width: q('.fill').style.width,
      buttons: Array.prototype.map.call(row.querySelectorAll('.ops .btn'), (b) => b.textContent),
      icon: q('img.icon').getAttribute('src'),
    };
  }, rowSel(id));
}

async function testDownloads(t) {
  for (const c of cases.downloads) await run(t, c.script);
  // The same call with compact JSON, and with a JSON text, changes nothing.
  const first = cases.downloads[0];
  await run(t, `AddDownloadItem(${JSON.stringify({ id: first.id, img: first.img, name: first.name })});`);
  await run(t, `AddDownloadItem(${JSON.stringify(JSON.stringify({ id: first.id, img: first.img, name: first.name }))});`);
  equal(await t.page.locator('.down-row').count(), cases.downloads.length, 'one row per id');
  equal(await t.page.textContent('.down-tab .count'), `(${cases.downloads.length})`, 'downloads tab count');
  for (const c of cases.downloads) {
    const look = await rowLook(t, c.id);
    if (!look) { check(false, `no row for ${c.what}`); continue; }
    equal(look.name, c.name, `${c.what}: name shown as text`);
    equal(look.nameChildren, 0, `${c.what}: no markup from the name`);
    equal(look.buttons, BUTTONS_BY_LIST_STATE[c.state], `${c.what}: buttons`);
    if (c.img) equal(look.icon, c.img, `${c.what}: icon`);
    if (c.state === 2) check(look.state === '已暂停', `${c.what}: paused text, got ${look.state}`);
    if (c.state === 3) check(look.state === '下载完成', `${c.what}: downloaded text, got ${look.state}`);
  }
  const paused = await rowLook(t, cases.downloads[1].id);
  equal([paused.width, paused.bytes], ['42%', '420KB / 1000KB'], 'paused row progress and bytes');

  for (const c of cases.statuses) {
    await run(t, c.script);
    const look = await rowLook(t, c.id);
    const want = STATUS_LOOK[c.status];
    check(look.state.indexOf(want.text) === 0, `${c.status}: state text "${look.state}"`);
    if (c.msg) equal(look.state, want.text + '：' + c.msg, `${c.status}: message shown as text`);
    equal(look.buttons, want.buttons, `${c.status}: buttons`);
  }

  const [negative, half, unknown] = cases.infos;
  await run(t, negative.script);
  let look = await rowLook(t, negative.id);
  equal([look.width, look.state], ['0%', '0%'], 'negative progress shows 0');
  await run(t, half.script);
  look = await rowLook(t, half.id);
  equal([look.width, look.state, look.bytes], ['57%', '57%', '57.0MB / 100.0MB'], 'progress and bytes');
  await run(t, unknown.script);
  equal(await t.page.locator(rowSel(unknown.id)).count(), 0, 'progress for an unknown id adds nothing');
  check(await t.page.evaluate(() => window.injected === undefined), 'a name ran as script');
  await shot(t, 'manage-downloads');
  await t.page.evaluate(() => { document.getElementById('down-panel').scrollTop = 10000; });
  await shot(t, 'manage-downloads-end');
  await t.page.evaluate(() => { document.getElementById('down-panel').scrollTop = 0; });

  const [d1, d2, d3] = cases.downloads;
  await click(t, `${rowSel(d1.id)} .btn-pause`, 'download_pause:' + d1.id, 'pause');
  equal((await rowLook(t, d1.id)).buttons, ['继续', '删除'], 'a paused row offers resume');
  await click(t, `${rowSel(d1.id)} .btn-resume`, 'download_resume:' + d1.id, 'resume');
  equal((await rowLook(t, d1.id)).buttons, ['暂停', '删除'], 'a resumed row offers pause');
  await click(t, `${rowSel(d3.id)} .btn-install`, 'install:' + d3.id, 'install');
  const failed = cases.statuses.find((s) => s.status === 'install-failed');
  await click(t, `${rowSel(failed.id)} .btn-retry`, 'install:' + failed.id, 'retry after a failed install');
  await click(t, `${rowSel(d2.id)} .btn-del`, 'download_del:' + d2.id, 'delete');
  equal(await t.page.locator(rowSel(d2.id)).count(), 0, 'a deleted row goes');
}

// Icons that fail to load fall back to the page's default icon: wait (bounded) until every picture
// has loaded or failed, so the address read is the final one.
async function appLook(t, listSel) {
  await t.page.waitForFunction(() => Array.prototype.every.call(document.images, (i) => i.complete));
  return t.page.evaluate((sel) => Array.prototype.map.call(document.querySelectorAll(sel), (el) => ({
    pn: el.getAttribute('data-pn'),
    name: el.querySelector('.name').textContent,
    nameChildren: el.querySelector('.name').children.length,
    icon: el.querySelector('img').getAttribute('src'),
  })), listSel);
}

function expectedIcon(app) {
  if (/^(https?|file):/i.test(app.icon)) return app.icon;
  return 'images/icon_default_app_36X36.png';
}

async function testApps(t) {
  const fixed = cases.fixed;
  await run(t, fixed.appsTab);
  check(await t.page.isVisible('#apps-panel .usb-connect'), 'the connect hint shows before a phone');
  await shot(t, 'manage-apps-connect');
  await run(t, fixed.usbHintUnauthorized);
  const hint = await t.page.textContent('#apps-panel .usb-connect');
  check(/允许 USB 调试/.test(hint) && /一律允许/.test(hint), 'unauthorized hint asks to allow debugging');
  check(!(await t.page.isVisible('#apps-panel .hint-plain')), 'unauthorized hides the plain hint');
  await shot(t, 'manage-apps-unauthorized');
  await run(t, fixed.usbHintPlain);
  check(await t.page.isVisible('#apps-panel .hint-plain'), 'ShowUsbHint("") brings the plain hint back');
  check(!(await t.page.isVisible('#apps-panel .hint-unauthorized')), 'ShowUsbHint("") hides the other');
  // Every trouble's words on both tabs are the float window's balloon's words.
  for (const h of cases.usbHints) {
    await run(t, h.script);
    for (const panel of ['#apps-panel', '#up-panel']) {
      const shown = await t.page.evaluate((sel) => {
        const box = document.querySelector(sel + ' .usb-connect .hint-trouble');
        return { title: box.querySelector('.usb-title').textContent, text: box.querySelector('.usb-text').textContent,
                 cls: box.className };
      }, panel);
      equal(shown.title, h.title, `${panel} ${h.key}: the balloon's title`);
      equal(shown.text, h.text, `${panel} ${h.key}: the balloon's words`);
      check(shown.cls.split(' ').includes('hint-' + h.key), `${panel} ${h.key}: named by its key`);
    }
    check(await t.page.isVisible('#apps-panel .hint-' + h.key), `${h.key} is shown`);
    check(!(await t.page.isVisible('#apps-panel .hint-plain')), `${h.key} hides the plain hint`);
    if (h.key !== 'unauthorized') await shot(t, 'manage-apps-' + h.key);
  }
  await run(t, "ShowUsbHint('</div><b>x</b>');");
  check(await t.page.isVisible('#apps-panel .hint-plain'), 'an unknown key shows the plain hint');
  check(!(await t.page.isVisible('#apps-panel .hint-trouble')), 'an unknown key shows no trouble');

  equal(cases.namelessApp, '', 'an app without a name makes no script');
  await run(t, fixed.usbHide);
  for (const app of cases.apps) await run(t, app.script);
  for (const app of cases.updates) await run(t, app.script);
  await run(t, fixed.firstPage);
  check(!(await t.page.isVisible('#apps-panel .usb-connect')), 'the connect hint goes with a phone');
  const shown = await appLook(t, '.app-cell');
  equal(shown.map((a) => a.name), cases.apps.map((a) => a.name), 'app names shown as text');
  equal(shown.map((a) => a.nameChildren), cases.apps.map(() => 0), 'no markup from app names');
  equal(shown.map((a) => a.icon), cases.apps.map(expectedIcon), 'app icons (default for empty or odd ones)');
  check(await t.page.evaluate(() => window.injected === undefined), 'an app value ran as script');
  await shot(t, 'manage-apps');

  await click(t, '.app-cell[data-pn="com.tencent.mm"] .app-icon', 'show:com.tencent.mm', 'icon click');
  await t.page.hover('.app-cell[data-pn="com.example.quote"]');
  await click(t, '.app-cell[data-pn="com.example.quote"] .btn-uninstall', 'delete:com.example.quote', 'uninstall');
  check(await t.page.isVisible('.spin'), 'uninstall shows the spinner');
  await shot(t, 'manage-uninstalling');
  await run(t, fixed.hideSpin);
  check(!(await t.page.isVisible('.spin')), 'HideSpin hides it');

  await run(t, fixed.upTab);
  check(await t.page.isVisible('#up-panel'), 'the up tab shows the updates');
  const ups = await appLook(t, '.up-row');
  equal(ups.map((a) => a.name), cases.updates.map((a) => a.name), 'update names shown as text');
  equal(ups.map((a) => a.icon), cases.updates.map(expectedIcon), 'update icons');
  await shot(t, 'manage-updates');
  const ab = cases.updates[0];
  const before = t.requests.length;
  await t.page.click('.up-row[data-pn="com.ab"] .btn-update');
  const [sent] = await requestsAfter(t, before, 1);
  const esc = (v) => v.replace(/%/g, '%25').replace(/&/g, '%26').replace(/#/g, '%23');
  equal(sent, asUrl(`update:${ab.url}&name=${esc(ab.name)}&pn=${esc(ab.pn)}&icon=${esc(ab.icon)}`),
        'update request');
  const address = undoBrowserEncoding(sent || '').slice('app:update:'.length);
  equal([decodeURIComponent(programValue(address, 'name')), decodeURIComponent(programValue(address, 'pn')),
         decodeURIComponent(programValue(address, 'icon', true))], [ab.name, ab.pn, ab.icon],
        'the program reads name, pn and icon whole out of the update address');

  const removeUpdate = cases.removeUpdate;
  await run(t, removeUpdate.script);
  equal(await t.page.locator(`.up-row[data-pn="${removeUpdate.pn}"]`).count(), 0, 'RemoveUpdateAppByPn');
  equal(await t.page.locator(`.app-cell[data-pn="${removeUpdate.pn}"]`).count(), 1, 'the app itself stays');
  await run(t, cases.removeApp.script);
  equal(await t.page.locator(`.app-cell[data-pn="${cases.removeApp.pn}"]`).count(), 0, 'RemoveAppByPn');

  await run(t, fixed.downTab);
  check(await t.page.isVisible('#down-panel') && !(await t.page.isVisible('#up-panel')), 'down tab');
  await run(t, fixed.usbShow);
  await run(t, fixed.removeAll);
  equal([await t.page.locator('.app-cell').count(), await t.page.locator('.up-row').count()], [0, 0],
        'RemoveAllApps empties both lists');
  await run(t, fixed.appsTab);
  check(await t.page.isVisible('#apps-panel .usb-connect'), 'the connect hint is back without a phone');
}

// A tab the user clicks sends "log:" with the tab's name (the program reports it as "clicktab");
// a tab the program selects with its own script sends nothing.
async function testTabClicks(t) {
  const tabs = [['.apps-tab', 'apps', '#apps-panel'], ['.up-tab', 'update', '#up-panel'],
                ['.down-tab', 'download', '#down-panel']];
  for (const [selector, name, panel] of tabs) {
    await click(t, selector, 'log:' + name, `a click on ${selector}`);
    check(await t.page.isVisible(panel), `a click on ${selector} shows ${panel}`);
  }
  // The program's choices, then one click of the user's: only the click's request arrives.
  const before = t.requests.length;
  await run(t, cases.fixed.appsTab);
  await run(t, cases.fixed.upTab);
  check(await t.page.isVisible('#up-panel'), "the program's choice of a tab shows it");
  await t.page.click('.apps-tab');
  equal(await requestsAfter(t, before, 1), [asUrl('log:apps')], "the program's choices of a tab send nothing");
}

// Backups: "备份" on an app and "备份全部" ask the program; the backups tab lists the folder's
// files as text and "恢复" names the file.
async function testBackups(t) {
  await run(t, cases.fixed.usbHide);
  for (const app of cases.apps) await run(t, app.script);
  await run(t, cases.fixed.appsTab);
  const esc = (v) => v.replace(/%/g, '%25').replace(/&/g, '%26').replace(/#/g, '%23');
  const mm = cases.apps.find((a) => a.pn === 'com.tencent.mm');
  await t.page.hover('.app-cell[data-pn="com.tencent.mm"]');
  await click(t, '.app-cell[data-pn="com.tencent.mm"] .btn-backup', `backup:com.tencent.mm&name=${esc(mm.name)}`,
              'backup of one app');
  await click(t, '.btn-backup-all', 'backup_all:' + cases.apps.map((a) => a.pn).join(','), 'backup of every app');
  await run(t, cases.backupList);
  await run(t, cases.fixed.backupTab);
  check(await t.page.isVisible('#backup-panel'), 'the backups tab shows its list');
  const names = await t.page.$$eval('.backup-row .name', (ns) => ns.map((n) => [n.textContent, n.children.length]));
  equal(names, [['微信 8.0.xapk', 0], ['<img src=x onerror=injected=1> 1.xapk', 0], ["it's 2.0.xapk", 0]],
        'backups shown as text');
  equal(await t.page.textContent('.backup-tab .count'), '(3)', 'backups tab count');
  check(await t.page.evaluate(() => window.injected === undefined), 'a backup name ran as script');
  await shot(t, 'manage-backups');
  await click(t, '.backup-row[data-name="微信 8.0.xapk"] .btn-restore', 'restore:微信 8.0.xapk', 'restore');
  await click(t, ".backup-row[data-name=\"it's 2.0.xapk\"] .btn-restore", "restore:it's 2.0.xapk", 'restore with a quote');
}

async function testSidebar(browser, file) {
  const t = await openPage(browser, file, 90, 557);
  const entries = await t.page.$$eval('a', (as) => as.map((a) => a.getAttribute('href')));
  equal(entries, SIDEBARS[file].map((p) => 'app:' + p), `${file}: entries`);
  await shot(t, file.replace('.html', ''));
  const links = t.page.locator('a');
  // first entry, then from the last back to the second, so the last picture shows a moved highlight
  const order = [0].concat(SIDEBARS[file].map((p, i) => i).slice(1).reverse());
  for (const i of order) {
    const before = t.requests.length;
    await links.nth(i).click();
    equal(await requestsAfter(t, before, 1), [asUrl(SIDEBARS[file][i])], `${file}: entry ${i} request`);
    equal(await t.page.$$eval('a.selected', (as) => as.map((a) => a.getAttribute('href'))),
          ['app:' + SIDEBARS[file][i]], `${file}: entry ${i} highlighted`);
  }
  await shot(t, file.replace('.html', '') + '-selected');
  equal(t.errors, [], `${file}: script errors`);
  await t.context.close();
}

async function main() {
  fs.mkdirSync(shotDir, { recursive: true });
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  try {
    const t = await openPage(browser, 'dropWindow/task.html', 300, 430);
    await requestsAfter(t, 0, 1);
    await testDownloads(t);
    await testApps(t);
    await testTabClicks(t);
    await testBackups(t);
    equal(t.requests.filter((r) => r === 'app:onload'), ['app:onload'], 'onload sent exactly once');
    equal(t.errors, [], 'manage page script errors');
    await t.context.close();
    for (const file of Object.keys(SIDEBARS)) await testSidebar(browser, file);
  } finally {
    await browser.close();
  }
  for (const f of failures) console.log('FAIL ' + f);
  console.log(failures.length ? `${failures.length} failures` : 'manage page and sidebars: all checks passed');
  process.exitCode = failures.length ? 1 : 0;
}

main().catch((e) => {
  console.log('FAIL ' + (e && e.stack ? e.stack : e));
  process.exitCode = 1;
});
