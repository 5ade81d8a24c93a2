// What zq64-web's tests share: a temporary game, the gateway on a free port,
// headless Chromium (Debian's) driven through playwright-core, and a raw client
// that sends the frames and requests no browser would.
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const need = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set (ctest sets it)`);
  return v;
};
export const door = need('ZQ64_BIN');
export const gateway = need('ZQ64_WEB_BIN');
export const outDir = process.env.ZQ64_WEB_OUT || os.tmpdir();
const require = createRequire(path.join(need('ZQ64_WEB_NODE_MODULES'), 'x.js'));
const { chromium } = require('playwright-core');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls f until it returns something truthy; throws what(…) after ms.
export async function until(f, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await f();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out: ' + (typeof what === 'function' ? what() : what));
    await sleep(20);
  }
}

// A new game directory with its universe made.
export function makeGame() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zq64-web-'));
  const r = spawnSync(door, ['MAINT', '-P', dir], { stdio: 'ignore' });
  if (r.status !== 0) throw new Error('zq64 MAINT failed: ' + r.status);
  return dir;
}

// zq64-web on a free port of 127.0.0.1; its log lines collect in gw.log.
export async function startGateway(game, args = []) {
  const proc = spawn(gateway, ['-P', game, '--port', '0', ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
  const gw = { proc, log: '', port: 0, exit: null };
  proc.stderr.on('data', (d) => { gw.log += d.toString(); });
  proc.on('exit', (code, sig) => { gw.exit = { code, sig }; });
  gw.port = await until(() => {
    if (gw.exit) throw new Error('zq64-web ended: ' + gw.log);
    const m = gw.log.match(/listening on 127\.0\.0\.1 port (\d+)/);
    return m && Number(m[1]);
  }, 10000, () => 'zq64-web did not listen: ' + gw.log);
  return gw;
}

// The gateway's doors now running (its child processes).
export function doorsOf(gw) {
  try {
    return fs.readFileSync(`/proc/${gw.proc.pid}/task/${gw.proc.pid}/children`, 'utf8').trim().split(/\s+/)
      .filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// Whether a process exists at all: a door that ended and was reaped is gone,
// a zombie is not.
export const alive = (pid) => fs.existsSync(`/proc/${pid}`);

// SIGTERM, then the gateway must end by itself with every door gone.
export async function stopGateway(gw) {
  const kids = doorsOf(gw);
  if (!gw.exit) gw.proc.kill('SIGTERM');
  await until(() => gw.exit, 20000, () => 'zq64-web did not end on SIGTERM: ' + gw.log);
  if (gw.exit.code !== 0) throw new Error('zq64-web ended with ' + JSON.stringify(gw.exit) + ': ' + gw.log);
  await until(() => kids.every((p) => !alive(p)), 5000, 'doors left running after the gateway: ' + kids);
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.ZQ64_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

const stripAnsi = (s) => s.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '');

// A caller in a browser tab: everything the door sent (as received, CP437 bytes
// as Latin-1 characters) is kept, and see() waits for text after what it saw last.
export async function openCaller(browser, port, host = '127.0.0.1') {
  const context = await browser.newContext({ viewport: { width: 1100, height: 700 } });
  const page = await context.newPage();
  const c = { context, page, raw: '', mark: 0, errors: [] };
  page.on('websocket', (ws) => ws.on('framereceived', (f) => {
    c.raw += typeof f.payload === 'string' ? f.payload : f.payload.toString('latin1');
  }));
  page.on('pageerror', (e) => c.errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') c.errors.push(m.text()); });
  await page.goto(`http://${host}:${port}/`);
  await page.waitForFunction(() => typeof term === 'object' && document.activeElement &&
                             document.activeElement.classList.contains('xterm-helper-textarea'));
  return c;
}

export const text = (c) => stripAnsi(c.raw);

// Waits for s after the last thing seen; true when it came within ms.
export async function see(c, s, ms = 20000) {
  try {
    await until(() => {
      const i = text(c).indexOf(s, c.mark);
      if (i < 0) return false;
      c.mark = i + s.length;
      return true;
    }, ms, '');
    return true;
  } catch {
    return false;
  }
}

export async function expectSee(c, s, ms) {
  if (!(await see(c, s, ms))) throw new Error(`never saw ${JSON.stringify(s)}; the door sent:\n` + text(c).slice(-1500));
}

// Types into the terminal as a caller would; "\r" is the Enter key.
export async function type(c, s) {
  const parts = s.split('\r');
  for (let i = 0; i < parts.length; i++) {
    if (parts[i]) await c.page.keyboard.type(parts[i]);
    if (i < parts.length - 1) await c.page.keyboard.press('Enter');
  }
}

// Answers the door's questions until the main prompt: registers a new trader, or
// logs a known one in with his password.
export async function toPrompt(c, name, pw) {
  const answers = [
    ["Your trader's name, or a new one: ", name + '\r'],
    ['Register a new trader? ', 'Y'],
    ['Choose a password (6 to 40 characters): ', pw + '\r'],
    ['Type it again: ', pw + '\r'],
    ['Password: ', pw + '\r'],
    ['What alias would you like to use in the game?', '\r'],
    ['What do you want to name your ship? ', 'Ship\r'],
    ['[Pause]', ' '],
    ['(?=Help)? ', null],
  ];
  for (;;) {
    const found = await until(() => {
      const t = text(c);
      let best = null;
      for (const [p, a] of answers) {
        const i = t.indexOf(p, c.mark);
        if (i >= 0 && (!best || i < best.i)) best = { i, p, a };
      }
      return best;
    }, 30000, () => 'no known question; the door sent:\n' + text(c).slice(-1500));
    c.mark = found.i + found.p.length;
    if (found.a === null) return;
    await type(c, found.a);
  }
}

// The terminal's screen as the caller sees it: 24 lines of text.
export async function screen(c) {
  return c.page.evaluate(() => {
    const b = term.buffer.active;
    const lines = [];
    for (let y = 0; y < term.rows; y++) lines.push(b.getLine(b.viewportY + y).translateToString(true));
    return { cols: term.cols, rows: term.rows, lines };
  });
}

// A raw client: an HTTP request or a WebSocket that sends what it is told, from
// a local address of its choice.
export function rawConnect(port, localAddress = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    const s = net.connect({ host: '127.0.0.1', port, localAddress });
    const r = { sock: s, data: Buffer.alloc(0), closed: false };
    s.on('data', (d) => { r.data = Buffer.concat([r.data, d]); });
    s.on('close', () => { r.closed = true; });
    s.on('error', () => { r.closed = true; });
    s.once('connect', () => resolve(r));
    s.once('error', reject);
  });
}

// The status line of the answer to a plain HTTP request, sent exactly as given.
export async function httpStatus(port, target, headers = {}) {
  const r = await rawConnect(port);
  let req = `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n`;
  for (const [k, v] of Object.entries(headers)) req += `${k}: ${v}\r\n`;
  r.sock.write(req + '\r\n');
  await until(() => r.data.includes('\r\n\r\n') || r.closed, 10000, 'no answer to ' + target);
  r.sock.destroy();
  return r.data.toString('latin1').split('\r\n')[0];
}

// Opens a WebSocket by hand; resolves with the client once the status line is in.
export async function rawSocket(port, { origin = `http://127.0.0.1:${port}`, localAddress } = {}) {
  const r = await rawConnect(port, localAddress);
  let req = `GET /ws HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
            `Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: ${crypto.randomBytes(16).toString('base64')}\r\n`;
  if (origin !== null) req += `Origin: ${origin}\r\n`;
  r.sock.write(req + '\r\n');
  await until(() => r.data.includes('\r\n\r\n') || r.closed, 10000, 'no answer to the WebSocket request');
  const end = r.data.indexOf('\r\n\r\n');
  r.status = r.data.subarray(0, end).toString('latin1').split('\r\n')[0];
  r.data = r.data.subarray(end + 4);
  return r;
}

// A client's frame (masked, as every client frame must be).
export function frame(opcode, payload) {
  payload = Buffer.from(payload);
  const n = payload.length;
  const head = n < 126 ? Buffer.from([0x80 | opcode, 0x80 | n])
    : n < 65536 ? Buffer.from([0x80 | opcode, 0x80 | 126, n >> 8, n & 255])
    : Buffer.concat([Buffer.from([0x80 | opcode, 0x80 | 127, 0, 0, 0, 0]), Buffer.from([n >>> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255])]);
  const mask = crypto.randomBytes(4);
  const body = Buffer.from(payload.map((b, i) => b ^ mask[i & 3]));
  return Buffer.concat([head, mask, body]);
}

// The server's frames received so far: [{opcode, payload}] (servers never mask).
export function frames(r) {
  const out = [];
  let p = 0;
  const d = r.data;
  while (p + 2 <= d.length) {
    let n = d[p + 1] & 127, at = p + 2;
    if (n === 126) { if (at + 2 > d.length) break; n = d.readUInt16BE(at); at += 2; }
    else if (n === 127) { if (at + 8 > d.length) break; n = Number(d.readBigUInt64BE(at)); at += 8; }
    if (at + n > d.length) break;
    out.push({ opcode: d[p] & 15, payload: d.subarray(at, at + n) });
    p = at + n;
  }
  return out;
}

// The close frame's code and reason once the server sent it.
export async function closeOf(r, ms = 15000) {
  const f = await until(() => frames(r).find((x) => x.opcode === 8) || (r.closed && { closed: true }), ms,
                        'no close frame');
  if (f.closed) return { code: 0, reason: '' };
  return { code: f.payload.length >= 2 ? f.payload.readUInt16BE(0) : 1005, reason: f.payload.subarray(2).toString() };
}

// The text of the data frames so far.
export const framesText = (r) => frames(r).filter((f) => f.opcode === 1 || f.opcode === 2)
  .map((f) => f.payload.toString('latin1')).join('');

// Runs named cases; a failure names the case and ends with code 1.
export async function run(cases) {
  const name = process.argv[2];
  const f = cases[name];
  if (!f) {
    console.error('unknown case ' + name + '; cases: ' + Object.keys(cases).join(' '));
    process.exit(2);
  }
  try {
    await f();
    console.log(name + ': ok');
    process.exit(0);
  } catch (e) {
    console.error(name + ': FAILED\n' + (e && e.stack || e));
    process.exit(1);
  }
}
