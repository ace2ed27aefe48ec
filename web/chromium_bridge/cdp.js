// A small DevTools protocol client over Chromium's pipe (--remote-debugging-pipe: we write
// commands on the child's descriptor 3 and read answers and events on its descriptor 4, each
// message a JSON text ended by a NUL byte). Pages are targets attached in flat mode: one session
// id per page, on the same pipe. It replaces a full automation library for what the bridge needs
// (start, pages, sessions, end), at a fraction of its memory.
//
//   const browser = await Browser.launch({ executablePath, userDataDir, args, env, timeoutMs });
//   const page = await browser.newPage();          // a Session: send(method, params), on(event, fn)
//   await page.send('Page.navigate', { url });  await page.close();  await browser.close();
'use strict';
const { spawn } = require('child_process');
const { EventEmitter } = require('events');

const MAX_MESSAGE = 64 * 1024 * 1024;  // a screencast picture of a large page stays far below

// The switches an automated headless Chromium wants whoever drives it: no first-run, update,
// background or crash-report work, no throttling of pages nobody looks at (ours are drawn
// elsewhere), plain password store.
const AUTOMATION_SWITCHES = [
  '--headless', '--hide-scrollbars', '--mute-audio', '--no-default-browser-check', '--no-first-run',
  '--disable-background-networking', '--disable-background-timer-throttling', '--disable-backgrounding-occluded-windows',
  '--disable-renderer-backgrounding', '--disable-breakpad', '--disable-client-side-phishing-detection',
  '--disable-component-extensions-with-background-pages', '--disable-component-update', '--disable-default-apps',
  '--disable-dev-shm-usage', '--disable-extensions', '--disable-hang-monitor', '--disable-ipc-flooding-protection',
  '--disable-popup-blocking', '--disable-prompt-on-repost', '--disable-field-trial-config', '--metrics-recording-only',
  '--password-store=basic', '--use-mock-keychain', '--no-service-autorun', '--force-color-profile=srgb',
];

class Session extends EventEmitter {
  constructor(browser, id, targetId) {
    super();
    this.browser = browser;
    this.id = id;
    this.targetId = targetId;
  }
  send(method, params = {}) { return this.browser.send(method, params, this.id); }
  close() { return this.browser.send('Target.closeTarget', { targetId: this.targetId }); }
}

class Browser extends EventEmitter {
  constructor(child) {
    super();
    this.child = child;
    this.pid = child.pid;
    this.nextId = 1;
    this.calls = new Map();   // id -> { resolve, reject, method }
    this.sessions = new Map();  // session id -> Session
    this.closed = false;
    this.writer = child.stdio[3];
    const reader = child.stdio[4];
    let parts = [];
    let size = 0;
    reader.on('data', (chunk) => {
      let start = 0;
      for (let end = chunk.indexOf(0); end !== -1; end = chunk.indexOf(0, start)) {
        parts.push(chunk.subarray(start, end));
        const text = Buffer.concat(parts).toString('utf8');
        parts = [];
        size = 0;
        start = end + 1;
        this.dispatch(text);
      }
      if (start < chunk.length) {
        size += chunk.length - start;
        if (size > MAX_MESSAGE) {
          this.emit('error', new Error('a message from Chromium over 64 MiB'));
          this.kill();
          return;
        }
        parts.push(chunk.subarray(start));
      }
    });
    reader.on('error', () => {});
    this.writer.on('error', () => {});
    child.on('exit', () => this.gone('Chromium ended'));
  }

  // Starts Chromium headless with the pipe; resolves once it answers.
  static async launch({ executablePath, userDataDir, args = [], env, timeoutMs = 60000 }) {
    const argv = [...AUTOMATION_SWITCHES, '--remote-debugging-pipe', `--user-data-dir=${userDataDir}`, ...args, 'about:blank'];
    const child = spawn(executablePath, argv, { env, stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
    const browser = new Browser(child);
    const started = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`Chromium did not answer within ${timeoutMs} ms`)), timeoutMs);
      child.once('error', (e) => { clearTimeout(timer); reject(e); });
      browser.send('Browser.getVersion').then((v) => { clearTimeout(timer); resolve(v); }, (e) => { clearTimeout(timer); reject(e); });
    }).catch((e) => { browser.kill(); throw e; });
    browser.version = started.product;
    return browser;
  }

  dispatch(text) {
    let m;
    try { m = JSON.parse(text); } catch (e) { return; }
    if (m.id !== undefined) {
      const call = this.calls.get(m.id);
      if (!call) return;
      this.calls.delete(m.id);
      if (m.error) call.reject(new Error(`${call.method}: ${m.error.message}`));
      else call.resolve(m.result || {});
      return;
    }
    if (m.method === 'Target.detachedFromTarget') this.sessions.delete(m.params.sessionId);
    const target = m.sessionId ? this.sessions.get(m.sessionId) : this;
    if (target) target.emit(m.method, m.params || {});
  }

  send(method, params = {}, sessionId) {
    if (this.closed) return Promise.reject(new Error(`${method}: Chromium is gone`));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.calls.set(id, { resolve, reject, method });
      this.writer.write(JSON.stringify(message) + '\0');
    });
  }

  // The page targets Chromium has now.
  async pageTargets() {
    const { targetInfos } = await this.send('Target.getTargets');
    return targetInfos.filter((t) => t.type === 'page');
  }

  // A new blank page, attached: its session.
  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const session = new Session(this, sessionId, targetId);
    this.sessions.set(sessionId, session);
    return session;
  }

  // Asks Chromium to end; resolves when it has (or it was killed after `ms`).
  close(ms = 3000) {
    if (this.closed) return Promise.resolve();
    return new Promise((resolve) => {
      const timer = setTimeout(() => { this.kill(); resolve(); }, ms);
      this.child.once('exit', () => { clearTimeout(timer); resolve(); });
      this.send('Browser.close').catch(() => {});
    });
  }

  kill() {
    try { this.child.kill('SIGKILL'); } catch (e) { /* gone */ }
  }

  gone(why) {
    if (this.closed) return;
    this.closed = true;
    for (const call of this.calls.values()) call.reject(new Error(`${call.method}: ${why}`));
    this.calls.clear();
    this.emit('disconnected', why);
  }
}

module.exports = { Browser, AUTOMATION_SWITCHES };
