// The records of our engines (one JSON file per bridge in the state folder) and what they are
// used for at start: ending the Chromium of a bridge that died without ending it, and not taking
// the DevTools port of an engine that still runs for another program.
//
//   bridge-4242.json   {"bridge":4242,"chromium":4250,"devtoolsPort":16000,"profile":"/…/profile-4242"}
//
// Chromium's profile: the state folder's "profile", kept from one engine to the next (cookies
// stay), held by one bridge at a time through the claim file "profile.claim" ("4242", or
// "4242 ending" while that bridge shuts down); a bridge that cannot have it uses a profile of its
// own, profile-<pid>, deleted when it ends.
'use strict';
const fs = require('fs');
const net = require('net');
const path = require('path');

function recordPath(stateDir, pid) {
  return path.join(stateDir, `bridge-${pid}.json`);
}

function readRecords(stateDir) {
  let names = [];
  try { names = fs.readdirSync(stateDir); } catch (e) { return []; }
  const records = [];
  for (const name of names) {
    if (!/^bridge-\d+\.json$/.test(name)) continue;
    const file = path.join(stateDir, name);
    try { records.push({ file, ...JSON.parse(fs.readFileSync(file, 'utf8')) }); } catch (e) { records.push({ file }); }
  }
  return records;
}

// A running process (not a zombie) whose command line contains `marker`.
function runningWith(pid, marker) {
  if (!Number.isInteger(pid) || pid <= 0) return false;
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    if (/^\d+ \(.*\) Z/.test(stat)) return false;
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(marker);
  } catch (e) {
    return false;
  }
}

function bridgeRunning(record) {
  return runningWith(record.bridge, 'bridge.js');
}

// The names Chromium's browser program goes by.
const CHROMIUM_PROGRAMS = /^(chromium|chromium-browser|chrome|headless_shell|chrome-headless-shell)$/;

// Whether `pid` is a running Chromium (by the program it runs) started with exactly the
// argument --user-data-dir=<profile>.
function isChromiumOf(pid, profile) {
  if (!Number.isInteger(pid) || pid <= 0 || typeof profile !== 'string' || !profile) return false;
  try {
    if (/^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'))) return false;
    const program = path.basename(fs.readlinkSync(`/proc/${pid}/exe`));
    const argv = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    return CHROMIUM_PROGRAMS.test(program) && argv.includes(`--user-data-dir=${profile}`);
  } catch (e) {
    return false;
  }
}

const SHARED = 'profile';

// Why `profile` is not the profile folder of bridge `bridge`, or '' when it is: the folder
// profile-<bridge>, or the shared "profile", right inside the state folder, once links are
// resolved (or, when it is gone already, by its path alone).
function notOurProfile(stateDir, profile, bridge) {
  if (typeof profile !== 'string' || !profile) return 'no profile folder named';
  const name = path.basename(profile) === SHARED ? SHARED : `profile-${bridge}`;
  if (path.basename(profile) !== name) return `${profile} is not named ${name}`;
  let real;
  try {
    real = fs.realpathSync(profile);
  } catch (e) {
    if (e.code !== 'ENOENT') return `${profile} cannot be resolved: ${e.code || e.message}`;
    real = path.resolve(profile);
  }
  let dir;
  try { dir = fs.realpathSync(stateDir); } catch (e) { return `the state folder ${stateDir} cannot be resolved`; }
  if (path.dirname(real) !== dir || path.basename(real) !== name) return `${profile} does not lie inside ${stateDir}`;
  return '';
}

// Ends what dead bridges left behind: their Chromium (recognised by its program and its profile
// argument), the profile and the record. A record naming a folder outside the state folder, or
// another program, ends and deletes nothing of it. Returns the lines to log.
function endStaleEngines(stateDir) {
  const lines = [];
  for (const record of readRecords(stateDir)) {
    if (record.bridge === process.pid || bridgeRunning(record)) continue;
    const notOurs = record.profile === undefined ? '' : notOurProfile(stateDir, record.profile, record.bridge);
    if (notOurs) {
      lines.push(`refused: the stale record ${path.basename(record.file)}: ${notOurs}; nothing of it is ended or deleted`);
    } else if (record.profile && isChromiumOf(record.chromium, record.profile)) {
      try {
        process.kill(record.chromium, 'SIGKILL');
        lines.push(`ended stale Chromium ${record.chromium} of bridge ${record.bridge}`);
      } catch (e) {
        lines.push(`could not end stale Chromium ${record.chromium}: ${e.message}`);
      }
    } else if (record.profile && runningWith(record.chromium, record.profile)) {
      lines.push(`refused: the stale record ${path.basename(record.file)}: process ${record.chromium} is not Chromium with that profile; left running`);
    }
    if (record.profile && !notOurs && path.basename(record.profile) !== SHARED) fs.rmSync(record.profile, { recursive: true, force: true });
    fs.rmSync(record.file, { force: true });
  }
  return lines;
}

function claimPath(stateDir) {
  return path.join(stateDir, `${SHARED}.claim`);
}

// Takes the shared profile for bridge `pid`: its path, or '' when another running bridge holds
// it. A claim whose bridge is ending is waited for (up to `waitMs`); one whose bridge is gone is
// taken over.
async function claimSharedProfile(stateDir, pid, waitMs = 5000) {
  const file = claimPath(stateDir);
  const until = Date.now() + waitMs;
  for (;;) {
    try {
      const fd = fs.openSync(file, 'wx', 0o600);
      fs.writeSync(fd, String(pid));
      fs.closeSync(fd);
      return path.join(stateDir, SHARED);
    } catch (e) {
      if (e.code !== 'EEXIST') return '';
    }
    let claim = '';
    try { claim = fs.readFileSync(file, 'utf8').slice(0, 64); } catch (e) { continue; }  // released meanwhile
    const [holder, state] = claim.trim().split(' ');
    const running = Number(holder) !== pid && runningWith(Number(holder), 'bridge.js');
    if (running && (state !== 'ending' || Date.now() > until)) return '';
    if (running) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      continue;
    }
    fs.rmSync(file, { force: true });  // its bridge is gone
  }
}

// Marks our claim as ending (a bridge starting meanwhile waits for it) or, with `release`, gives
// it up. Only a claim of `pid` is touched.
function markSharedProfile(stateDir, pid, release) {
  const file = claimPath(stateDir);
  try {
    if (fs.readFileSync(file, 'utf8').trim().split(' ')[0] !== String(pid)) return;
    if (release) fs.rmSync(file, { force: true });
    else fs.writeFileSync(file, `${pid} ending`);
  } catch (e) { /* not ours, or gone */ }
}

// The bridge of another running engine that holds DevTools port `port`, or 0.
function liveEngineOnPort(stateDir, port) {
  for (const record of readRecords(stateDir)) {
    if (record.bridge !== process.pid && record.devtoolsPort === port && bridgeRunning(record)) return record.bridge;
  }
  return 0;
}

// Whether nothing listens on 127.0.0.1:port (found by listening there for a moment).
function portFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

module.exports = { recordPath, endStaleEngines, liveEngineOnPort, portFree, runningWith, isChromiumOf, notOurProfile,
                   claimSharedProfile, markSharedProfile };
