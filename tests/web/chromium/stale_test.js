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
// A stand-in Chromium: a shell copied under Chromium's program name, waiting, with the profile
// argument Chromium gets.
const programs = fs.mkdtempSync(path.join(os.tmpdir(), 'stale-programs-'));
const chromiumProgram = path.join(programs, 'chromium');
fs.copyFileSync('/bin/sh', chromiumProgram);
fs.chmodSync(chromiumProgram, 0o755);
test.after(() => fs.rmSync(programs, { recursive: true, force: true }));
const waiting = 'while :; do sleep 1; done';
const fakeChromium = (profile) => spawn(chromiumProgram, ['-c', waiting, 'chromium', `--user-data-dir=${profile}`], { stdio: 'ignore' });
const alive = (pid) => { try { process.kill(pid, 0); return true; } catch (e) { return false; } };
const deadPid = async () => {
  const dead = spawn('/bin/true');
  await exited(dead);
  return dead.pid;
};

test('a dead bridge leaves nothing: its Chromium, profile and record go', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'stale-'));
  const dead = spawn('/bin/true');
  await exited(dead);
  const profile = path.join(dir, `profile-${dead.pid}`);
  fs.mkdirSync(profile);
  const chromium = fakeChromium(profile);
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

// A record is only what it names: a folder outside the state folder stays, and a process that
// merely mentions the profile, or is no Chromium, keeps running. Each refusal is told.
test('a hostile record ends and deletes nothing outside the engine', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'stale-'));
  const outside = fs.mkdtempSync(path.join(os.tmpdir(), 'stale-victim-'));
  fs.writeFileSync(path.join(outside, 'sentinel'), 'keep');
  const cases = [];
  // 1: names an outside folder; its "Chromium" is a real stand-in with that folder as profile.
  let pid = await deadPid();
  const victimChromium = fakeChromium(outside);
  cases.push({ pid, record: { bridge: pid, chromium: victimChromium.pid, profile: outside }, why: /is not named profile-/ });
  // 2: traversal with the right name.
  pid = await deadPid();
  const twin = path.join(outside, `profile-${pid}`);
  fs.mkdirSync(twin);
  cases.push({ pid, record: { bridge: pid, chromium: 0, profile: path.join(dir, '..', path.basename(outside), `profile-${pid}`) }, why: /does not lie inside/ });
  // 3: a link inside the state folder to an outside folder.
  pid = await deadPid();
  const twin2 = path.join(outside, `profile-${pid}`);
  fs.mkdirSync(twin2);
  fs.symlinkSync(twin2, path.join(dir, `profile-${pid}`));
  cases.push({ pid, record: { bridge: pid, chromium: 0, profile: path.join(dir, `profile-${pid}`) }, why: /does not lie inside/ });
  // 4: a decoy whose command line holds the profile's text, but not as Chromium's argument.
  pid = await deadPid();
  const profile = path.join(dir, `profile-${pid}`);
  fs.mkdirSync(profile);
  const decoy = spawn('/bin/sh', ['-c', waiting, 'decoy', `x--user-data-dir=${profile}`, profile], { stdio: 'ignore' });
  cases.push({ pid, record: { bridge: pid, chromium: decoy.pid, profile }, why: /is not Chromium with that profile/ });
  // 5: another engine's profile, named by a dead bridge's record.
  pid = await deadPid();
  const other = path.join(dir, 'profile-1');
  fs.mkdirSync(other);
  cases.push({ pid, record: { bridge: pid, chromium: 0, profile: other }, why: /is not named profile-/ });

  for (const c of cases) fs.writeFileSync(stale.recordPath(dir, c.pid), JSON.stringify(c.record));
  const lines = stale.endStaleEngines(dir);
  for (const c of cases) {
    assert.ok(lines.some((l) => l.startsWith(`refused: the stale record bridge-${c.pid}.json`) && c.why.test(l)),
              `${JSON.stringify(c.record)}: ${lines.join('\n')}`);
    assert.ok(!fs.existsSync(stale.recordPath(dir, c.pid)), 'the record itself goes');
  }
  assert.strictEqual(fs.readFileSync(path.join(outside, 'sentinel'), 'utf8'), 'keep');
  assert.ok(fs.existsSync(twin) && fs.existsSync(twin2) && fs.existsSync(other));
  assert.ok(alive(victimChromium.pid) && alive(decoy.pid), 'nothing that is not our stale Chromium is ended');
  victimChromium.kill('SIGKILL');
  decoy.kill('SIGKILL');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(outside, { recursive: true, force: true });
});

// The kept profile: a dead bridge's Chromium on it is ended but the profile (its cookies) stays,
// and the claim decides which bridge uses it.
test('the kept profile outlives its bridges and is held by one bridge at a time', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'stale-'));
  const shared = path.join(dir, 'profile');
  fs.mkdirSync(shared);
  fs.writeFileSync(path.join(shared, 'Cookies'), 'kept');
  const dead = await deadPid();
  const chromium = fakeChromium(shared);
  fs.writeFileSync(stale.recordPath(dir, dead), JSON.stringify({ bridge: dead, chromium: chromium.pid, profile: shared }));
  fs.writeFileSync(path.join(dir, 'profile.claim'), String(dead));
  const ended = exited(chromium);
  assert.match(stale.endStaleEngines(dir).join('\n'), new RegExp(`ended stale Chromium ${chromium.pid}`));
  await ended;
  assert.strictEqual(fs.readFileSync(path.join(shared, 'Cookies'), 'utf8'), 'kept');

  // A dead holder's claim is taken over; a running holder keeps it.
  const bridge = () => spawn('/bin/sh', ['-c', 'sleep 60', 'bridge.js'], { stdio: 'ignore' });
  const [first, second] = [bridge(), bridge()];
  assert.strictEqual(await stale.claimSharedProfile(dir, first.pid), shared);
  assert.strictEqual(await stale.claimSharedProfile(dir, second.pid, 300), '');
  // An ending holder is waited for: the claim is the next one's once it lets go.
  stale.markSharedProfile(dir, first.pid, false);
  assert.strictEqual(fs.readFileSync(path.join(dir, 'profile.claim'), 'utf8'), `${first.pid} ending`);
  setTimeout(() => stale.markSharedProfile(dir, first.pid, true), 300);
  assert.strictEqual(await stale.claimSharedProfile(dir, second.pid, 5000), shared);
  // Another bridge's claim is not given up by the first.
  stale.markSharedProfile(dir, first.pid, true);
  assert.strictEqual(fs.readFileSync(path.join(dir, 'profile.claim'), 'utf8'), String(second.pid));
  first.kill('SIGKILL');
  second.kill('SIGKILL');
  fs.rmSync(dir, { recursive: true, force: true });
});
