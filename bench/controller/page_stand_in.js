// The manage page's stand-in for the controller benchmark, in place of the page engine's bridge:
// it connects back to the program as the bridge does (`--link-port`, `--token`, the hello line)
// and takes the same lines the page control sends ({"op":"script","code":…,"page":…}). Each
// script text is run as the page would run it, in a context of its own that has the page's
// download functions: AddDownloadItem adds a row, UpdateDownloadInfo and UpdateDownloadStatus
// change a listed row. A text that does not run, a call of any other function, an argument of
// the wrong shape and an update of an unlisted row are counted as errors. {"op":"tally"} is
// answered with {"ev":"tally", "scripts", "bytes", "calls", "rows", "errors", "firstErrors"}.
// The stand-in ends when the connection closes.
//   node page_stand_in.js --link-port PORT --token TOKEN [the bridge's other options, ignored]
'use strict';
const net = require('net');
const vm = require('vm');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];

const rows = new Map();
const calls = {};
let scripts = 0, bytes = 0, errors = 0;
const firstErrors = [];

function fail(what) {
  errors += 1;
  if (firstErrors.length < 5) firstErrors.push(what);
}

function isCount(v) { return Number.isInteger(v) && v >= 0; }

// {"id", "name", "img", optional "progress", "cur_bytes", "total_bytes", "status": "pause" | "downloaded"}
function AddDownloadItem(value) {
  calls.AddDownloadItem = (calls.AddDownloadItem || 0) + 1;
  if (typeof value.id !== 'string' || !value.id || typeof value.name !== 'string') return fail('AddDownloadItem: no id or name');
  rows.set(value.id, { progress: value.progress || 0, cur: value.cur_bytes || 0, total: value.total_bytes || 0 });
}

// {"id", "progress", "cur_bytes", "total_bytes"}
function UpdateDownloadInfo(value) {
  calls.UpdateDownloadInfo = (calls.UpdateDownloadInfo || 0) + 1;
  const row = rows.get(value.id);
  if (!row) return fail(`UpdateDownloadInfo: no row ${value.id}`);
  if (!isCount(value.progress) || value.progress > 100 || !isCount(value.cur_bytes) || !isCount(value.total_bytes)) {
    return fail(`UpdateDownloadInfo: figures ${JSON.stringify(value)}`);
  }
  if (value.total_bytes && value.cur_bytes > value.total_bytes) return fail(`UpdateDownloadInfo: past the end ${value.id}`);
  Object.assign(row, { progress: value.progress, cur: value.cur_bytes, total: value.total_bytes });
}

// {"id", "status", "msg"}
function UpdateDownloadStatus(value) {
  calls.UpdateDownloadStatus = (calls.UpdateDownloadStatus || 0) + 1;
  const row = rows.get(value.id);
  if (!row) return fail(`UpdateDownloadStatus: no row ${value.id}`);
  if (typeof value.status !== 'string') return fail('UpdateDownloadStatus: no status');
  row.status = value.status;
}

const page = vm.createContext({ AddDownloadItem, UpdateDownloadInfo, UpdateDownloadStatus });

function run(code) {
  scripts += 1;
  bytes += Buffer.byteLength(code);
  try {
    vm.runInContext(code, page, { timeout: 1000 });
  } catch (e) {
    fail(`script failed (${e.message}): ${code.slice(0, 80)}`);
  }
}

const socket = net.connect(Number(args['link-port']), '127.0.0.1');
const send = (message) => socket.write(JSON.stringify(message) + '\n');
socket.on('connect', () => send({ ev: 'hello', token: args.token || '', pid: process.pid }));
let pending = '';
socket.on('data', (chunk) => {
  pending += chunk.toString('utf8');
  let eol;
  while ((eol = pending.indexOf('\n')) >= 0) {
    const line = pending.slice(0, eol);
    pending = pending.slice(eol + 1);
    let message;
    try {
      message = JSON.parse(line);
    } catch (e) {
      fail(`not a JSON line: ${line.slice(0, 80)}`);
      continue;
    }
    if (message.op === 'script') run(String(message.code));
    else if (message.op === 'tally') send({ ev: 'tally', scripts, bytes, calls, rows: rows.size, errors, firstErrors });
  }
});
socket.on('close', () => process.exit(0));
socket.on('error', () => process.exit(1));
