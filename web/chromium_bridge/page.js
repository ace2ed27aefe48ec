// One page control's page: a Chromium page of its own in the default browser context, driven
// through a DevTools session. Navigations wait for the program's answer, which hears with each
// one whether a user started it; "app:" addresses come from the script added to every document,
// and the page is drawn from screencast frames.
'use strict';
const fs = require('fs');
const path = require('path');

const pageScript = fs.readFileSync(path.join(__dirname, 'page_script.js'), 'utf8');
const navigateScript = fs.readFileSync(path.join(__dirname, 'navigate_report.js'), 'utf8');
const kWorld = 'minizum';  // the isolated world of navigate_report.js and its binding
const kAnswerMs = 15000;  // a program that does not answer in time lets the navigation go on
const kReportMs = 3000;  // a navigate report this old no longer speaks for a request (it comes ms before it)

const kNoReport = 'not user initiated: no navigate event of the page or of a frame of its origin announced it ' +
                  '(a frame of another site, the browser or the program started it)';
const kPageStarted = 'not user initiated: the page started it by script or a timer, not by a click';
const kOtherOrigin = 'not user initiated: a frame of another origin started it';

function withoutFragment(url) {
  const at = String(url).indexOf('#');
  return at < 0 ? String(url) : String(url).slice(0, at);
}

// Whether a user started the document request for `url` in a frame: only the navigate event the
// frame's own document fired for it can say so, and only a top document, or a frame of the top
// document's origin, is believed. `report` is that event's report ({url, user, origin, at}) or
// null; an opaque origin ("null") is nobody's.
//   judgeStart({url: 'http://h/dl/a.apk', user: true, origin: 'http://h', at: 5}, 'http://h/dl/a.apk', false, 'http://h', 9)
//     -> {user: true, why: ''}
function judgeStart(report, url, isTop, topOrigin, now) {
  if (!report || now - report.at > kReportMs || withoutFragment(report.url) !== withoutFragment(url)) {
    return { user: false, why: kNoReport };
  }
  if (!report.user) return { user: false, why: kPageStarted };
  const sameOrigin = report.origin && report.origin !== 'null' && report.origin === topOrigin;
  if (!isTop && !sameOrigin) return { user: false, why: kOtherOrigin };
  return { user: true, why: '' };
}

class EnginePage {
  // `send(message)` writes to the program; `log(text)` to the bridge's log.
  constructor(id, send, log) {
    this.id = id;
    this.send = (m) => send({ ...m, page: id });
    this.log = log;
    this.frames = new Map();     // frame id -> { url, name, origin }
    this.contexts = new Map();   // execution context id of our isolated world -> { frameId, origin }
    this.reports = new Map();    // frame id -> its document's last navigate report
    this.userStarted = new Set();  // network request ids of navigations a user started (kept across redirects)
    this.documents = new Map();  // network request id -> { url, frameId }
    this.cancelled = new Set();  // network request ids of navigations the program stopped
    this.questions = new Map();  // question number -> answer function
    this.nextQuestion = 1;
    this.size = { w: 0, h: 0 };
    this.ready = null;
  }

  // `takeSession()` gives the cookies of the session before the engine's last stop, once.
  async open(browser, w, h, cookies, takeSession = () => []) {
    const cdp = (this.cdp = await browser.newPage());
    cdp.on('Fetch.requestPaused', (e) => this.onRequestPaused(e));
    cdp.on('Network.requestWillBeSent', (e) => {
      if (e.type === 'Document') this.documents.set(e.requestId, { url: e.request.url, frameId: e.frameId });
    });
    cdp.on('Network.responseReceived', (e) => this.onResponse(e));
    cdp.on('Network.loadingFailed', (e) => this.onLoadingFailed(e));
    cdp.on('Page.frameNavigated', (e) => {
      this.frames.set(e.frame.id, { url: e.frame.url + (e.frame.urlFragment || ''), name: e.frame.name || '',
                                    origin: e.frame.securityOrigin || '' });
    });
    cdp.on('Runtime.executionContextCreated', (e) => {
      const c = e.context;
      if (c.name === kWorld && c.auxData) this.contexts.set(c.id, { frameId: c.auxData.frameId, origin: c.origin || '' });
    });
    cdp.on('Runtime.executionContextDestroyed', (e) => this.contexts.delete(e.executionContextId));
    cdp.on('Runtime.executionContextsCleared', () => this.contexts.clear());
    cdp.on('Page.frameStartedLoading', (e) => {
      if (e.frameId === this.mainFrame) this.send({ ev: 'progress', progress: 0, max: 100 });
    });
    cdp.on('Page.lifecycleEvent', (e) => { if (e.name === 'load') this.onLoad(e.frameId); });
    cdp.on('Page.screencastFrame', (f) => this.onFrame(f));
    cdp.on('Runtime.bindingCalled', (e) => {
      if (e.name === '__minizumApp') this.send({ ev: 'app', url: e.payload });
      if (e.name === '__minizumNavigate') this.onNavigateReport(e);
    });

    const tree = await cdp.send('Page.getFrameTree');
    this.mainFrame = tree.frameTree.frame.id;
    await cdp.send('Runtime.enable');
    await cdp.send('Runtime.addBinding', { name: '__minizumApp' });
    await cdp.send('Runtime.addBinding', { name: '__minizumNavigate', executionContextName: kWorld });
    await cdp.send('Page.enable');
    await cdp.send('Page.setLifecycleEventsEnabled', { enabled: true });
    await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: pageScript });
    await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: navigateScript, worldName: kWorld });
    await cdp.send('Network.enable');
    const session = takeSession();
    if (session.length) {
      await cdp.send('Network.setCookies', { cookies: session })
        .catch((e) => this.log(`the session's cookies could not be given back: ${e.message}`));
    }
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

  // A navigate event's report from our isolated world: kept for the frame whose document fired it,
  // until the request it announces is paused.
  //   {"url":"http://h/dl/a.apk?content-type=application","user":true}
  onNavigateReport(e) {
    const context = this.contexts.get(e.executionContextId);
    if (!context) return;
    let report;
    try { report = JSON.parse(e.payload); } catch (x) { return; }
    if (!report || typeof report.url !== 'string' || typeof report.user !== 'boolean') return;
    this.reports.set(context.frameId, { url: report.url, user: report.user, origin: context.origin, at: Date.now() });
  }

  // Whether a user started the paused document request `e` (the frame's report is used up).
  startOf(e) {
    const id = e.networkId || e.requestId;
    if (this.userStarted.has(id)) return { user: true, why: '' };  // a redirect of a clicked link
    const report = this.reports.get(e.frameId) || null;
    this.reports.delete(e.frameId);
    const top = this.frames.get(this.mainFrame);
    const start = judgeStart(report, e.request.url + (e.request.urlFragment || ''), e.frameId === this.mainFrame,
                             top ? top.origin : '', Date.now());
    if (start.user) this.userStarted.add(id);
    return start;
  }

  // A document request of the page or one of its frames: the program decides, told whether a
  // user started it.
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
    const start = this.startOf(e);
    this.send({ ev: 'before', q, url: e.request.url + (e.request.urlFragment || ''), top: e.frameId === this.mainFrame,
                user: start.user, why: start.why });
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
    if (e.type === 'Document') this.userStarted.delete(e.requestId);
    if (e.type === 'Document' && e.response.status >= 400) this.failure(e.requestId, `HTTP ${e.response.status}`, e.response.status);
  }

  // Navigations the program stopped, and ones a newer navigation replaced, are no errors.
  onLoadingFailed(e) {
    this.userStarted.delete(e.requestId);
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
    const top = this.frames.get(this.mainFrame);
    this.send({ ev: 'frame', w: f.metadata.deviceWidth, h: f.metadata.deviceHeight, data: f.data, url: top ? top.url : '' });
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
      // The program's own calls are nobody's click: no user gesture for anything they start.
      return this.after(() => { cdp().send('Runtime.evaluate', { expression: m.code, userGesture: false }).catch(() => {}); });
    case 'back': return this.after(() => this.history(-1));
    case 'forward': return this.after(() => this.history(1));
    case 'reload': return this.after(() => cdp().send('Page.reload'));
    case 'resize': return this.after(() => this.resize(m.w, m.h));
    case 'mouse': return this.after(() => cdp().send('Input.dispatchMouseEvent', m.event));
    case 'key': return this.after(() => cdp().send('Input.dispatchKeyEvent', m.event));
    case 'text': return this.after(() => cdp().send('Input.insertText', { text: m.text }));
    case 'close': return this.after(() => this.cdp.close());
    default: this.log(`page ${this.id}: unknown command ${m.op}`);
    }
  }
}

module.exports = { EnginePage, judgeStart };
