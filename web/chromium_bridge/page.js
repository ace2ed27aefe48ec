// One page control's page: a Chromium page of its own in the default browser context, driven
// through a DevTools session. Navigations wait for the program's answer, "app:" addresses come
// from the script added to every document, and the page is drawn from screencast frames.
'use strict';
const fs = require('fs');
const path = require('path');

const pageScript = fs.readFileSync(path.join(__dirname, 'page_script.js'), 'utf8');
const kAnswerMs = 15000;  // a program that does not answer in time lets the navigation go on

class EnginePage {
  // `send(message)` writes to the program; `log(text)` to the bridge's log.
  constructor(id, send, log) {
    this.id = id;
    this.send = (m) => send({ ...m, page: id });
    this.log = log;
    this.frames = new Map();     // frame id -> { url, name }
    this.documents = new Map();  // network request id -> { url, frameId }
    this.cancelled = new Set();  // network request ids of navigations the program stopped
    this.questions = new Map();  // question number -> answer function
    this.nextQuestion = 1;
    this.size = { w: 0, h: 0 };
    this.ready = null;
  }

  async open(context, w, h, cookies) {
    this.page = await context.newPage();
    const cdp = (this.cdp = await context.newCDPSession(this.page));
    cdp.on('Fetch.requestPaused', (e) => this.onRequestPaused(e));
    cdp.on('Network.requestWillBeSent', (e) => {
      if (e.type === 'Document') this.documents.set(e.requestId, { url: e.request.url, frameId: e.frameId });
    });
    cdp.on('Network.responseReceived', (e) => this.onResponse(e));
    cdp.on('Network.loadingFailed', (e) => this.onLoadingFailed(e));
    cdp.on('Page.frameNavigated', (e) => {
      this.frames.set(e.frame.id, { url: e.frame.url + (e.frame.urlFragment || ''), name: e.frame.name || '' });
    });
    cdp.on('Page.frameStartedLoading', (e) => {
      if (e.frameId === this.mainFrame) this.send({ ev: 'progress', progress: 0, max: 100 });
    });
    cdp.on('Page.lifecycleEvent', (e) => { if (e.name === 'load') this.onLoad(e.frameId); });
    cdp.on('Page.screencastFrame', (f) => this.onFrame(f));
    cdp.on('Runtime.bindingCalled', (e) => {
      if (e.name === '__minizumApp') this.send({ ev: 'app', url: e.payload });
    });

    const tree = await cdp.send('Page.getFrameTree');
    this.mainFrame = tree.frameTree.frame.id;
    await cdp.send('Runtime.enable');
    await cdp.send('Runtime.addBinding', { name: '__minizumApp' });
    await cdp.send('Page.enable');
    await cdp.send('Page.setLifecycleEventsEnabled', { enabled: true });
    await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: pageScript });
    await cdp.send('Network.enable');
    for (const c of cookies) await this.setCookie(c);
    await cdp.send('Fetch.enable', { patterns: [{ urlPattern: '*', resourceType: 'Document', requestStage: 'Request' }] });
    // Several pages share one headless browser: each behaves as the focused one, so fields take
    // the caret and typed text whatever page had input last.
    await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
    await this.resize(w, h);
  }

  // Chromium ties a cookie to the port it came from: without the address's own port it would be
  // kept for port 80 and never sent to a server on another one.
  async setCookie(c) {
    const url = new URL(c.url);
    const sourcePort = Number(url.port) || (url.protocol === 'https:' ? 443 : 80);
    await this.cdp.send('Network.setCookie', { name: c.name, value: c.value, url: c.url, sourcePort })
      .catch((e) => this.log(`cookie for ${c.url}: ${e.message}`));
  }

  // Runs `step` after the page is open, in order with the commands before it.
  after(step) {
    this.ready = this.ready.then(step).catch((e) => this.log(`page ${this.id}: ${e.message}`));
  }

  async resize(w, h) {
    w = Math.max(1, w | 0);
    h = Math.max(1, h | 0);
    this.size = { w, h };
    await this.cdp.send('Emulation.setDeviceMetricsOverride', { width: w, height: h, deviceScaleFactor: 1, mobile: false });
    await this.cdp.send('Page.stopScreencast');
    await this.cdp.send('Page.startScreencast', { format: 'png', maxWidth: w, maxHeight: h, everyNthFrame: 1 });
  }

  // A document request of the page or one of its frames: the program decides.
  onRequestPaused(e) {
    const go = (cancel) => {
      if (cancel) {
        this.cancelled.add(e.networkId || e.requestId);
        return this.cdp.send('Fetch.failRequest', { requestId: e.requestId, errorReason: 'Aborted' });
      }
      return this.cdp.send('Fetch.continueRequest', { requestId: e.requestId });
    };
    const q = this.nextQuestion++;
    const timer = setTimeout(() => this.answer(q, false), kAnswerMs);
    this.questions.set(q, (cancel) => {
      clearTimeout(timer);
      go(cancel).catch((err) => this.log(`page ${this.id}: navigation ${e.request.url}: ${err.message}`));
    });
    this.send({ ev: 'before', q, url: e.request.url + (e.request.urlFragment || ''), top: e.frameId === this.mainFrame });
  }

  answer(q, cancel) {
    const reply = this.questions.get(q);
    if (!reply) return;
    this.questions.delete(q);
    reply(!!cancel);
  }

  failure(requestId, text, status) {
    const doc = this.documents.get(requestId);
    if (!doc) return;
    this.documents.delete(requestId);
    const frame = this.frames.get(doc.frameId);
    this.send({ ev: 'error', url: doc.url, top: doc.frameId === this.mainFrame, frame: frame ? frame.name : '', text, status });
  }

  onResponse(e) {
    if (e.type === 'Document' && e.response.status >= 400) this.failure(e.requestId, `HTTP ${e.response.status}`, e.response.status);
  }

  // Navigations the program stopped, and ones a newer navigation replaced, are no errors.
  onLoadingFailed(e) {
    if (this.cancelled.delete(e.requestId) || e.canceled || e.errorText === 'net::ERR_ABORTED') {
      this.documents.delete(e.requestId);
      return;
    }
    this.failure(e.requestId, e.errorText, 0);
  }

  onLoad(frameId) {
    const frame = this.frames.get(frameId);
    // Chromium's own error page is no document of ours: reporting it would end the error chain.
    if (!frame || frame.url.startsWith('chrome-error:')) return;
    const top = frameId === this.mainFrame;
    this.send({ ev: 'complete', url: frame.url, top });
    if (top) this.send({ ev: 'progress', progress: 100, max: 100 });
  }

  onFrame(f) {
    this.cdp.send('Page.screencastFrameAck', { sessionId: f.sessionId }).catch(() => {});
    this.send({ ev: 'frame', w: f.metadata.deviceWidth, h: f.metadata.deviceHeight, data: f.data });
  }

  async history(step) {
    const h = await this.cdp.send('Page.getNavigationHistory');
    const entry = h.entries[h.currentIndex + step];
    if (entry) await this.cdp.send('Page.navigateToHistoryEntry', { entryId: entry.id });
  }

  // A command from the program for this page (other than open and answer).
  run(m) {
    const cdp = () => this.cdp;
    switch (m.op) {
    case 'navigate':
      // Not waited for: like the system's engine, the next command does not wait for the load.
      return this.after(() => { cdp().send('Page.navigate', { url: m.url }).catch((e) => this.log(`navigate: ${e.message}`)); });
    case 'script':
      return this.after(() => { cdp().send('Runtime.evaluate', { expression: m.code, userGesture: true }).catch(() => {}); });
    case 'back': return this.after(() => this.history(-1));
    case 'forward': return this.after(() => this.history(1));
    case 'reload': return this.after(() => cdp().send('Page.reload'));
    case 'resize': return this.after(() => this.resize(m.w, m.h));
    case 'mouse': return this.after(() => cdp().send('Input.dispatchMouseEvent', m.event));
    case 'key': return this.after(() => cdp().send('Input.dispatchKeyEvent', m.event));
    case 'text': return this.after(() => cdp().send('Input.insertText', { text: m.text }));
    case 'close': return this.after(() => this.page.close());
    default: this.log(`page ${this.id}: unknown command ${m.op}`);
    }
  }
}

module.exports = { EnginePage };
