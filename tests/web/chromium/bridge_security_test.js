// The bridge as the program starts it, with this test standing in for the program on the link:
// DevTools listens on no TCP port unless asked, Chromium keeps its sandbox for an unprivileged
// user (and drops it, saying so, only as root), and Chromium's home is the bridge's state folder.
//   BRIDGE_DIR=build/bin/chromium_bridge node --test bridge_security_test.js   (as root)
'use strict';
const assert = require('node:assert');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const test = require('node:test');

const bridgeDir = process.env.BRIDGE_DIR || path.join(__dirname, '../../../build/bin/chromium_bridge');
const kWaitMs = 60000;
const asRoot = process.getuid() === 0;

function within(promise, ms, what) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`no ${what} in ${ms} ms`)), ms); })])
    .finally(() => clearTimeout(timer));
}

function processes() {
  const out = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      // Chromium's children rewrite their command line as one string of blank-separated words.
      const cmd = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split(/[\0 ]/);
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      out.push({ pid: Number(name), ppid, cmd });
    } catch (e) { /* gone */ }
  }
  return out;
}

// Chromium's processes: the browser started with a profile inside `stateDir`, and all its
// descendants (zygotes, renderers, utilities).
function chromiumProcesses(stateDir) {
  const all = processes();
  const found = all.filter((p) => p.cmd.some((a) => a.startsWith(`--user-data-dir=${stateDir}/`)));
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all) {
      if (!found.includes(p) && found.some((f) => f.pid === p.ppid)) { found.push(p); grew = true; }
    }
  }
  return found;
}

// Inodes of the listening TCP sockets of the machine (IPv4 and IPv6).
function listeningInodes() {
  const inodes = new Set();
  for (const file of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text = '';
    try { text = fs.readFileSync(file, 'utf8'); } catch (e) { continue; }
    for (const line of text.split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length > 9 && f[3] === '0A') inodes.add(f[9]);
    }
  }
  return inodes;
}

// The listening sockets among the open descriptors of `pid`.
function listeningSocketsOf(pid, listening) {
  const found = [];
  let fds = [];
  try { fds = fs.readdirSync(`/proc/${pid}/fd`); } catch (e) { return found; }
  for (const fd of fds) {
    let target = '';
    try { target = fs.readlinkSync(`/proc/${pid}/fd/${fd}`); } catch (e) { continue; }
    const m = /^socket:\[(\d+)\]$/.exec(target);
    if (m && listening.has(m[1])) found.push(m[1]);
  }
  return found;
}

function environmentOf(pid) {
  const env = {};
  for (const kv of fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0')) {
    const at = kv.indexOf('=');
    if (at > 0) env[kv.slice(0, at)] = kv.slice(at + 1);
  }
  return env;
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// Starts bridge.js (as `user` when given) with the program's link answered by this test, opens
// one page on a local file and waits for its first picture. Returns what a test looks at, and
// stop() that closes the link and waits for the bridge and its Chromium to end.
async function startBridge({ user, devtoolsPort } = {}) {
  const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-security-'));
  fs.chmodSync(stateDir, 0o700);
  const page = path.join(stateDir, 'page.html');
  fs.writeFileSync(page, '<html><body style="background:rgb(255,0,0)">page</body></html>');
  if (user) {
    const uid = Number(execFileSync('id', ['-u', user]).toString());
    const gid = Number(execFileSync('id', ['-g', user]).toString());
    fs.chownSync(stateDir, uid, gid);
    fs.chownSync(page, uid, gid);
  }
  const logPath = path.join(stateDir, 'bridge.log');
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const bridgeArgs = [path.join(bridgeDir, 'bridge.js'), '--state-dir', stateDir, '--log', logPath];
  if (devtoolsPort) bridgeArgs.push('--devtools-port', String(devtoolsPort));
  // The link's port and token come in the environment, as the program hands them over.
  const env = { ...process.env, MINIZUM_LINK_PORT: String(server.address().port), MINIZUM_LINK_TOKEN: 'test-token' };
  delete env.MINIZUM_DEVTOOLS_PORT;
  const child = user ? spawn('runuser', ['-u', user, '--', process.execPath, ...bridgeArgs], { stdio: 'ignore', env })
                     : spawn(process.execPath, bridgeArgs, { stdio: 'ignore', env });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const link = await within(new Promise((resolve) => server.once('connection', resolve)), kWaitMs, 'link from the bridge');
  server.close();
  const events = [];
  const waiters = [];
  readline.createInterface({ input: link }).on('line', (line) => {
    const m = JSON.parse(line);
    if (m.ev === 'before') link.write(JSON.stringify({ op: 'answer', page: 1, q: m.q, cancel: false }) + '\n');
    events.push(m);
    for (const w of waiters.splice(0)) w();
  });
  link.on('error', () => {});
  const waitEvent = (test, what) => within(new Promise((resolve) => {
    const check = () => { const e = events.find(test); if (e) resolve(e); else waiters.push(check); };
    check();
  }), kWaitMs, what);
  const ready = await waitEvent((e) => e.ev === 'ready' || e.ev === 'failed', 'ready event');
  assert.strictEqual(ready.ev, 'ready', `the bridge failed: ${ready.why}\n${fs.readFileSync(logPath, 'utf8')}`);
  link.write(JSON.stringify({ op: 'open', page: 1, w: 200, h: 100 }) + '\n');
  link.write(JSON.stringify({ op: 'navigate', page: 1, url: `file://${page}` }) + '\n');
  await waitEvent((e) => e.ev === 'complete' && e.top && e.url.endsWith('page.html'), 'loaded page');
  await waitEvent((e) => e.ev === 'frame', 'page picture');
  const stop = async () => {
    link.destroy();
    await within(exited, kWaitMs, 'end of the bridge');
    const left = chromiumProcesses(stateDir).map((p) => p.pid);
    for (const pid of left) { try { process.kill(pid, 'SIGKILL'); } catch (e) { /* gone */ } }
    fs.rmSync(stateDir, { recursive: true, force: true });
    assert.deepStrictEqual(left, [], 'Chromium outlived its bridge');
  };
  return { stateDir, ready, log: () => fs.readFileSync(logPath, 'utf8'), stop };
}

test('only a fresh navigate report of a user\'s click, from the top document or a frame of its origin, counts', () => {
  const { judgeStart } = require(path.join(bridgeDir, 'page.js'));
  const url = 'http://h/dl/a.apk?content-type=application';
  const report = (over) => ({ url, user: true, origin: 'http://h', at: 1000, ...over });
  const cases = [
    ['a click in the top document', report(), true, 'http://h', 1001, true],
    ['the fragment does not matter', report({ url: url + '#x' }), true, 'http://h', 1001, true],
    ['a click in a frame of the same origin', report(), false, 'http://h', 1001, true],
    ['no report at all', null, true, 'http://h', 1001, false],
    ['script or a timer', report({ user: false }), true, 'http://h', 1001, false],
    ['a click in a frame of another origin', report({ origin: 'http://evil' }), false, 'http://h', 1001, false],
    ['two opaque origins are not the same', report({ origin: 'null' }), false, 'null', 1001, false],
    ['a report for another address', report({ url: 'http://h/other' }), true, 'http://h', 1001, false],
    ['a report too old', report(), true, 'http://h', 1000 + 60000, false],
  ];
  for (const [what, r, isTop, topOrigin, now, user] of cases) {
    const got = judgeStart(r, url, isTop, topOrigin, now);
    assert.strictEqual(got.user, user, what);
    if (!user) assert.match(got.why, /^not user initiated/, what);
  }
});

test('without MINIZUM_DEVTOOLS_PORT no Chromium process listens on a TCP port; with it, DevTools does', { skip: !asRoot && 'needs to read every process\'s descriptors' }, async () => {
  const plain = await startBridge();
  try {
    const chromium = chromiumProcesses(plain.stateDir);
    assert.ok(chromium.length >= 2, 'Chromium and its renderer run');
    const listening = listeningInodes();
    for (const p of chromium) assert.deepStrictEqual(listeningSocketsOf(p.pid, listening), [], `process ${p.pid} listens: ${p.cmd.join(' ')}`);
    assert.ok(!chromium.some((p) => p.cmd.some((a) => a.startsWith('--remote-debugging-port'))));
    assert.strictEqual(plain.ready.devtoolsPort, 0);
    assert.ok(!fs.readdirSync(plain.stateDir).some((d) => (d === 'profile' || d.startsWith('profile-')) &&
      fs.existsSync(path.join(plain.stateDir, d, 'DevToolsActivePort'))), 'DevToolsActivePort written');
  } finally {
    await plain.stop();
  }
  // The same look finds the port when the program asks for one: the check above can fail.
  const port = await freePort();
  const asked = await startBridge({ devtoolsPort: port });
  try {
    const listening = listeningInodes();
    const sockets = chromiumProcesses(asked.stateDir).flatMap((p) => listeningSocketsOf(p.pid, listening));
    assert.ok(sockets.length >= 1, 'no listening socket found with a DevTools port');
    assert.strictEqual(asked.ready.devtoolsPort, port);
  } finally {
    await asked.stop();
  }
});

test('for an unprivileged user Chromium keeps its sandbox; as root it runs without, and the log says so', { skip: !asRoot && 'needs root to start the bridge as nobody' }, async () => {
  const nobody = await startBridge({ user: 'nobody' });
  try {
    const chromium = chromiumProcesses(nobody.stateDir);
    const renderers = chromium.filter((p) => p.cmd.includes('--type=renderer'));
    assert.ok(renderers.length >= 1, 'a renderer runs');
    for (const p of chromium) assert.ok(!p.cmd.includes('--no-sandbox'), `process ${p.pid} has --no-sandbox: ${p.cmd.join(' ')}`);
    assert.doesNotMatch(nobody.log(), /running as root/);
  } finally {
    await nobody.stop();
  }
  const root = await startBridge();
  try {
    assert.match(root.log(), /running as root: Chromium is started without its sandbox/);
    assert.ok(chromiumProcesses(root.stateDir).some((p) => p.cmd.includes('--no-sandbox')));
  } finally {
    await root.stop();
  }
});

test('Chromium\'s home is <state dir>/home, made by the bridge, where it finds the certificate store', { skip: !asRoot && 'needs root to read Chromium\'s environment' }, async () => {
  const b = await startBridge();
  try {
    const home = path.join(b.stateDir, 'home');
    assert.ok(fs.statSync(home).isDirectory());
    assert.strictEqual(environmentOf(b.ready.chromium).HOME, home);
  } finally {
    await b.stop();
  }
});
