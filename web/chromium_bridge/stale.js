// The records of our engines (one JSON file per bridge in the state folder) and what they are
// used for at start: ending the Chromium of a bridge that died without ending it, and not taking
// the DevTools port of an engine that still runs for another program.
//
//   bridge-4242.json   {"bridge":4242,"chromium":4250,"devtoolsPort":16000,"profile":"/…/profile-4242"}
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

// Ends what dead bridges left behind: their Chromium (recognised by its profile folder), the
// profile and the record. Returns the lines to log.
function endStaleEngines(stateDir) {
  const lines = [];
  for (const record of readRecords(stateDir)) {
    if (record.bridge === process.pid || bridgeRunning(record)) continue;
    if (record.profile && runningWith(record.chromium, record.profile)) {
      try {
        process.kill(record.chromium, 'SIGKILL');
        lines.push(`ended stale Chromium ${record.chromium} of bridge ${record.bridge}`);
      } catch (e) {
        lines.push(`could not end stale Chromium ${record.chromium}: ${e.message}`);
      }
    }
    if (record.profile) fs.rmSync(record.profile, { recursive: true, force: true });
    fs.rmSync(record.file, { force: true });
  }
  return lines;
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

module.exports = { recordPath, endStaleEngines, liveEngineOnPort, portFree, runningWith };
