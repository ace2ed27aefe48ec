// The bridge's engine records: a Chromium left by a dead bridge is ended at start, a running
// engine's record keeps its DevTools port from being taken.   node --test stale_test.js
'use strict';
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const stale = require('../../../web/chromium_bridge/stale');

const exited = (child) => new Promise((resolve) => child.once('exit', resolve));
// A stand-in Chromium: a sleeping process whose command line names the profile folder.
const fakeChromium = (profile) => spawn('/bin/sh', ['-c', 'sleep 60', profile], { stdio: 'ignore' });

test('a dead bridge leaves nothing: its Chromium, profile and record go', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'stale-'));
  const profile = path.join(dir, 'profile-1');
  fs.mkdirSync(profile);
  const chromium = fakeChromium(profile);
  const dead = spawn('/bin/true');
  await exited(dead);
  const record = stale.recordPath(dir, dead.pid);
  fs.writeFileSync(record, JSON.stringify({ bridge: dead.pid, chromium: chromium.pid, devtoolsPort: 16019, profile }));
  const ended = exited(chromium);
  const lines = stale.endStaleEngines(dir);
  assert.match(lines.join('\n'), new RegExp(`ended stale Chromium ${chromium.pid}`));
  await ended;
  assert.ok(!fs.existsSync(record) && !fs.existsSync(profile));
  assert.strictEqual(stale.liveEngineOnPort(dir, 16019), 0);
  fs.rmSync(dir, { recursive: true, force: true });
});

test('a running bridge keeps its Chromium and its port', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'stale-'));
  const profile = path.join(dir, 'profile-2');
  const bridge = spawn('/bin/sh', ['-c', 'sleep 60', 'bridge.js'], { stdio: 'ignore' });
  const chromium = fakeChromium(profile);
  fs.writeFileSync(stale.recordPath(dir, bridge.pid),
                   JSON.stringify({ bridge: bridge.pid, chromium: chromium.pid, devtoolsPort: 16019, profile }));
  assert.deepStrictEqual(stale.endStaleEngines(dir), []);
  assert.ok(stale.runningWith(chromium.pid, profile));
  assert.strictEqual(stale.liveEngineOnPort(dir, 16019), bridge.pid);
  assert.strictEqual(stale.liveEngineOnPort(dir, 16018), 0);
  bridge.kill('SIGKILL');
  chromium.kill('SIGKILL');
  fs.rmSync(dir, { recursive: true, force: true });
});
