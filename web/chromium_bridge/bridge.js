// The page engine's bridge: started by the program (through Wine) with a loopback port and a
// token, it connects back, starts Chromium and drives one page per page control. Its only tie to
// the program is that connection: when it closes, for whatever reason, the bridge ends Chromium
// and itself. Started from Wine it cannot be waited for and would outlive the program otherwise.
//
//   MINIZUM_LINK_PORT=40123 MINIZUM_LINK_TOKEN=9f…e1 node bridge.js --state-dir /…/minizum2/chromium
//       --log /…/minizum2/log/chromium_bridge.log [--devtools-port 16000] [--chromium /usr/bin/chromium]
//       [--resume 1]
//
// Chromium keeps its profile (<state dir>/profile) from one engine to the next, so cookies stay;
// the session's cookies, which Chromium keeps only in memory, are saved when the bridge ends and
// given back to the next engine when the program says it resumes (--resume 1, after it stopped
// the engine because no page showed). A second engine running at the same time (another program
// of ours) gets a profile of its own, deleted when it ends.
//
// The port and the token come in the environment: a command line is readable by every user of
// the machine. The link carries one JSON object per line each way, each line at most 16 MiB:
// commands from the program ({"op": …}), events to it ({"ev": …}); the first line the bridge
// writes is {"ev":"hello","token":…,"pid":…}.
'use strict';
const fs = require('fs');

// "--name value" pairs. The link's port and token never come this way (see takeLink).
function parseArgs(argv) {
  const args = { ignored: [] };
  for (let i = 0; i < argv.length; i += 1) {
    if (argv[i].startsWith('--') && i + 1 < argv.length && !['link-port', 'token'].includes(argv[i].slice(2))) {
      args[argv[i].slice(2)] = argv[++i];
    } else {
      args.ignored.push(argv[i]);
    }
  }
  return args;
}
const args = parseArgs(process.argv.slice(2));

// The link's port and token, taken out of the environment so that Chromium does not inherit them.
function takeLink(env) {
  const link = { port: Number(env.MINIZUM_LINK_PORT), token: env.MINIZUM_LINK_TOKEN || '' };
  delete env.MINIZUM_LINK_PORT;
  delete env.MINIZUM_LINK_TOKEN;
  return link;
}
const linkArgs = takeLink(process.env);
const MAX_LINE = 16 * 1024 * 1024;

// Output inherited from the program is not ours to write to: descriptors 1 and 2 become the log
// (open() takes the lowest free descriptor), so even Node's own last words land there.
function redirectOutput(logPath) {
  for (const fd of [1, 2]) {
    try {
      fs.closeSync(fd);
      fs.openSync(logPath || '/dev/null', 'a');
    } catch (e) { /* nowhere to write: stay silent */ }
  }
}
redirectOutput(args.log);

function log(text) {
  const line = `${new Date().toISOString()} [bridge ${process.pid}] ${text}\n`;
  try { fs.writeSync(2, line); } catch (e) { /* the log is gone */ }
}
process.on('uncaughtException', (e) => { log(`uncaught: ${e.stack || e}`); shutdown('an internal error', 1); });
process.on('unhandledRejection', (e) => log(`unhandled: ${(e && e.stack) || e}`));

const net = require('net');
const path = require('path');
const stale = require('./stale');
const { Browser } = require('./cdp');
const { EnginePage } = require('./page');

const stateDir = args['state-dir'] || '/tmp';
let profile = '';  // chosen when Chromium starts
let shared = false;  // the kept profile (else one of our own, deleted at the end)
const record = { bridge: process.pid, chromium: 0, devtoolsPort: 0 };
const SESSION_COOKIES = 'minizum-session-cookies.json';
const MAX_SESSION_COOKIES = 4 * 1024 * 1024;
const pages = new Map();
const cookies = [];  // the program's cookies for Chromium's store
let browser = null;  // Chromium, driven over its pipe (cdp.js)
let ending = false;

function writeRecord() {
  try {
    fs.mkdirSync(stateDir, { recursive: true });
    fs.writeFileSync(stale.recordPath(stateDir, process.pid), JSON.stringify(record));
  } catch (e) {
    log(`cannot write the PID file in ${stateDir}: ${e.message}`);
  }
}

// Ends Chromium and the bridge: bounded, whatever state the browser is in.
function shutdown(why, code = 0) {
  if (ending) return;
  ending = true;
  log(`ending: ${why}`);
  if (shared) stale.markSharedProfile(stateDir, process.pid, false);
  setTimeout(() => finish(code), 3000).unref();
  const closing = browser ? saveSessionCookies().catch(() => {}).then(() => browser.close()) : Promise.resolve();
  closing.then(() => finish(code));
}

function finish(code) {
  if (record.chromium && profile && stale.runningWith(record.chromium, profile)) {
    try { process.kill(record.chromium, 'SIGKILL'); } catch (e) { /* already gone */ }
  }
  if (profile && !shared) fs.rmSync(profile, { recursive: true, force: true });
  if (shared) stale.markSharedProfile(stateDir, process.pid, true);
  fs.rmSync(stale.recordPath(stateDir, process.pid), { force: true });
  process.exit(code);
}

// The cookies Chromium keeps only in memory (no expiry), into the kept profile for the next
// engine; read through a page's session, with the port each came from (Chromium ties them to it).
async function saveSessionCookies() {
  const page = [...pages.values()].find((p) => p.cdp);
  if (!shared || !page) return;
  const { cookies } = await page.cdp.send('Network.getAllCookies');
  const session = cookies.filter((c) => c.session).map((c) => ({
    name: c.name, value: c.value, domain: c.domain, path: c.path, secure: c.secure, httpOnly: c.httpOnly,
    sameSite: c.sameSite, priority: c.priority, sourceScheme: c.sourceScheme, sourcePort: c.sourcePort,
  }));
  fs.writeFileSync(path.join(profile, SESSION_COOKIES), JSON.stringify(session), { mode: 0o600 });
  log(`kept ${session.length} cookies of the session for the next engine`);
}

// The saved session cookies when the program resumes (the first page to open sets them); they are
// dropped otherwise.
let sessionCookies = [];
function readSessionCookies() {
  const file = path.join(profile, SESSION_COOKIES);
  let text = '';
  try {
    if (args.resume === '1' && fs.statSync(file).size <= MAX_SESSION_COOKIES) text = fs.readFileSync(file, 'utf8');
  } catch (e) { /* none saved */ }
  fs.rmSync(file, { force: true });
  if (!text) return;
  let cookies;
  try { cookies = JSON.parse(text); } catch (e) { return log('refused: the saved session cookies: not JSON'); }
  if (!Array.isArray(cookies)) return log('refused: the saved session cookies: not a list');
  sessionCookies = cookies.filter((c) => c && typeof c.name === 'string' && typeof c.value === 'string' &&
                                         typeof c.domain === 'string' && typeof c.path === 'string');
}
function takeSessionCookies() {
  const taken = sessionCookies;
  sessionCookies = [];
  return taken;
}

// The browser process among our children: the one started with our profile and no --type.
function findChromiumPid() {
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const cmd = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0');
      if (cmd.includes(`--user-data-dir=${profile}`) && !cmd.some((a) => a.startsWith('--type='))) return Number(name);
    } catch (e) { /* ended meanwhile */ }
  }
  return 0;
}

// DevTools listens on a TCP port only when the program asks for one (MINIZUM_DEVTOOLS_PORT):
// anything local could drive the pages through it. Otherwise the bridge's pipe is the only way
// in. -1: no port; 0: a free one (the wanted one is taken); else the wanted one.
async function chooseDevtoolsPort() {
  for (const line of stale.endStaleEngines(stateDir)) log(line);
  const wanted = Number(args['devtools-port'] || 0);
  if (!wanted) return -1;
  const holder = stale.liveEngineOnPort(stateDir, wanted);
  if (holder) {
    log(`DevTools port ${wanted} is held by the running engine of bridge ${holder}; taking a free port`);
    return 0;
  }
  if (!(await stale.portFree(wanted))) {
    log(`DevTools port ${wanted} is in use by another program; taking a free port`);
    return 0;
  }
  return wanted;
}

function readActivePort() {
  try { return Number(fs.readFileSync(path.join(profile, 'DevToolsActivePort'), 'utf8').split('\n')[0]); } catch (e) { return 0; }
}

// Chromium's own switches: DevTools only on request, and its sandbox wherever the host allows
// it. Chromium refuses to start as root with the sandbox on, so only then is it turned off.
// Fewer processes, for memory (PSS of Chromium showing the manage page and two sidebars, 430 MB
// in 10 processes without these): one
// renderer for all pages, the GPU thread and the network service inside the browser process
// (396 MB, 6 processes), and no software rasterizer for a GPU that is off anyway (381 MB).
const LEAN_SWITCHES = ['--renderer-process-limit=1', '--in-process-gpu',
                       '--enable-features=NetworkServiceInProcess2,NetworkServiceInProcess', '--disable-software-rasterizer'];
function chromiumArgs(port, asRoot) {
  const out = ['--disable-gpu', '--no-first-run', '--disable-sync', '--disable-site-isolation-trials', '--window-size=1600,1200',
               ...LEAN_SWITCHES];
  if (port >= 0) out.unshift(`--remote-debugging-port=${port}`, '--remote-debugging-address=127.0.0.1');
  if (asRoot) out.push('--no-sandbox');
  return out;
}

// Chromium's home: <state dir>/home, so that it reads the certificate store at
// <state dir>/home/.pki/nssdb and writes nothing into the user's own home.
function chromiumHome() {
  const home = path.join(stateDir, 'home');
  fs.mkdirSync(home, { recursive: true, mode: 0o700 });
  return home;
}

async function startChromium() {
  const port = await chooseDevtoolsPort();
  profile = await stale.claimSharedProfile(stateDir, process.pid);
  shared = !!profile;
  if (!shared) {
    profile = path.join(stateDir, `profile-${process.pid}`);
    log('the kept profile is in use by another engine of ours: this one has a profile of its own');
  }
  record.profile = profile;
  writeRecord();
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  if (asRoot) log('running as root: Chromium is started without its sandbox (--no-sandbox), which it refuses to run as root');
  browser = await Browser.launch({
    executablePath: args.chromium || '/usr/bin/chromium',
    userDataDir: profile,
    timeoutMs: 60000,
    env: { ...process.env, HOME: chromiumHome() },
    args: chromiumArgs(port, asRoot),
  });
  browser.on('disconnected', (why) => shutdown(`${why}`, 1));
  if (shared) readSessionCookies();
  record.chromium = browser.pid || findChromiumPid();
  record.devtoolsPort = port < 0 ? 0 : port || readActivePort();
  writeRecord();
  // Pages Chromium opens by itself (its first blank page, pop-ups) belong to no control.
  for (const t of await browser.pageTargets()) browser.send('Target.closeTarget', { targetId: t.targetId }).catch(() => {});
  log(`Chromium ${record.chromium} started, ${record.devtoolsPort ? `DevTools on 127.0.0.1:${record.devtoolsPort}` : 'no DevTools port (pipe only)'}`);
  send({ ev: 'ready', devtoolsPort: record.devtoolsPort, chromium: record.chromium });
}

let link = null;
function send(message) {
  if (link && !link.destroyed) link.write(JSON.stringify(message) + '\n');
}

function onCommand(m) {
  let page = pages.get(m.page);
  switch (m.op) {
  case 'cookie':  // set by every page that opens after it
    cookies.push({ name: m.name, value: m.value, url: m.url });
    return;
  case 'open':
    page = new EnginePage(m.page, send, log);
    pages.set(m.page, page);
    page.ready = started.then(() => page.open(browser, m.w, m.h, cookies, takeSessionCookies));
    page.after(() => {});  // a failed open is logged once
    return;
  case 'answer':
    return page && page.answer(m.q, m.cancel);
  case 'close':
    pages.delete(m.page);
    return page && page.run(m);
  default:
    return page ? page.run(m) : log(`command for unknown page ${m.page}: ${m.op}`);
  }
}

// Calls onLine for every line that arrives on `stream`; a line over MAX_LINE bytes is dropped
// up to its end and told to onTooLong.
function readLines(stream, onLine, onTooLong) {
  let parts = [];
  let size = 0;
  let skipping = false;
  stream.on('data', (chunk) => {
    let start = 0;
    for (let eol = chunk.indexOf(10); eol !== -1; eol = chunk.indexOf(10, start)) {
      if (!skipping && size + eol - start <= MAX_LINE) {
        parts.push(chunk.subarray(start, eol));
        onLine(Buffer.concat(parts).toString('utf8'));
      }
      parts = [];
      size = 0;
      skipping = false;
      start = eol + 1;
    }
    if (skipping || start === chunk.length) return;
    size += chunk.length - start;
    if (size > MAX_LINE) {
      skipping = true;
      parts = [];
      size = 0;
      onTooLong();
    } else {
      parts.push(chunk.subarray(start));
    }
  });
}

let started = null;
function connect() {
  if (args.ignored.length) log(`arguments left out: ${args.ignored.join(' ').slice(0, 200)}`);
  const port = linkArgs.port;
  if (!Number.isInteger(port) || port <= 0 || port > 65535 || !linkArgs.token) {
    log('no link port or token in the environment (MINIZUM_LINK_PORT, MINIZUM_LINK_TOKEN)');
    process.exit(2);
  }
  link = net.connect({ host: '127.0.0.1', port });
  link.setNoDelay(true);
  const timer = setTimeout(() => shutdown('the program did not accept the link'), 15000);
  link.on('connect', () => {
    clearTimeout(timer);
    send({ ev: 'hello', token: linkArgs.token, pid: process.pid });
    started = startChromium();
    started.catch((e) => {
      log(`Chromium could not be started: ${e.message}`);
      send({ ev: 'failed', why: `Chromium could not be started: ${e.message.split('\n')[0]}` });
      shutdown('no Chromium', 1);
    });
  });
  link.on('error', (e) => log(`link: ${e.message}`));
  link.on('close', () => shutdown('the program closed the link'));
  readLines(link, (line) => {
    let m;
    try { m = JSON.parse(line); } catch (e) { return log(`refused: a line from the program: not JSON: ${line.slice(0, 80)}`); }
    if (m === null || typeof m !== 'object' || Array.isArray(m)) return log('refused: a line from the program: not a JSON object');
    if (typeof m.op !== 'string' || (m.page !== undefined && !Number.isInteger(m.page))) {
      return log(`refused: a line from the program: "op" is not text or "page" not a whole number: ${line.slice(0, 80)}`);
    }
    onCommand(m);
  }, () => log('refused: a line from the program over 16 MiB: dropped'));
}

writeRecord();
connect();
