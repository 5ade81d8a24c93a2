// zq64-web end to end: the real gateway and doors on a temporary game, played in
// headless Chromium by typing into the page's terminal.
//   node web_test.mjs <case>      (ctest runs each case as web_<case>)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  alive, closeOf, doorsOf, expectSee, frame, framesText, httpStatus, launchBrowser, makeGame, openCaller, outDir,
  rawSocket, run, screen, see, startGateway, stopGateway, text, toPrompt, type, until,
} from './web_kit.mjs';

// One game, one gateway and one browser for a case; all stopped at its end.
async function withGateway(args, body) {
  const game = makeGame();
  const gw = await startGateway(game, args);
  const browser = await launchBrowser();
  try {
    await body(gw, browser);
  } finally {
    await browser.close();
    await stopGateway(gw);
    fs.rmSync(game, { recursive: true, force: true });
  }
}

// The sectors next door, from the last sector screen the caller was shown.
function warps(c) {
  const all = [...text(c).matchAll(/Warps to Sector\(s\) :\s+([^\r\n]*)/g)];
  assert.ok(all.length, 'no sector screen seen');
  return all[all.length - 1][1].match(/\d+/g);
}

// Counts the screenshot's pixels in each of the given colours, drawn on a blank page.
async function colourCounts(c, png, colours) {
  const blank = await c.context.newPage();
  const counts = await blank.evaluate(async ({ b64, colours }) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const cv = document.createElement('canvas');
    cv.width = img.width;
    cv.height = img.height;
    const g = cv.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data;
    const out = {};
    for (const [name, hex] of Object.entries(colours)) {
      const [r, gr, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] === r && d[i + 1] === gr && d[i + 2] === b) n++;
      out[name] = n;
    }
    return out;
  }, { b64: png.toString('base64'), colours });
  await blank.close();
  return counts;
}

const cases = {
  // A newcomer registers by typing, reaches the prompt and moves one sector; the
  // terminal shows it in the game's colours, 80x24, with the PC's line drawing.
  async play() {
    await withGateway([], async (gw, browser) => {
      const c = await openCaller(browser, gw.port);
      await toPrompt(c, 'Alice', 'secret77');
      const to = warps(c)[0];
      await type(c, to + '\r');
      await expectSee(c, 'Warping to Sector ' + to);
      await expectSee(c, '(?=Help)? ');
      const s = await screen(c);
      assert.equal(s.cols, 80);
      assert.equal(s.rows, 24);
      const shown = s.lines.join('\n');
      assert.match(shown, new RegExp('Sector  : ' + to + ' '), shown);
      assert.match(shown, /\(\?=Help\)\? $/m, shown);
      // Every byte above 127 the door sent is on the screen as its CP437 glyph.
      const high = [...new Set([...c.raw].filter((ch) => ch.charCodeAt(0) >= 0x80))];
      const glyphs = await c.page.evaluate((h) => h.map((ch) => cp437[ch.charCodeAt(0)]), high);
      for (const g of glyphs) assert.ok(g.charCodeAt(0) >= 0xa0, 'a CP437 byte shown as a control: ' + g);
      assert.equal(await c.page.evaluate(() => cp437[0xc4] + cp437[0xb3] + cp437[0xdb] + cp437[0xb0]), '─│█░');
      const png = await c.page.screenshot({ path: path.join(outDir, 'web_play.png') });
      // The sector screen's bright cyan and green, the prompt's colours: the
      // terminal draws the game's palette, not one colour.
      const n = await colourCounts(c, png, { brightCyan: '#55ffff', brightGreen: '#55ff55', white: '#aaaaaa' });
      for (const [k, v] of Object.entries(n)) assert.ok(v > 20, `too few ${k} pixels in the screenshot: ${JSON.stringify(n)}`);
      assert.deepEqual(c.errors, []);
    });
  },

  // Two browser callers: each sees the other come into the game and into his sector.
  async two_callers() {
    await withGateway([], async (gw, browser) => {
      const a = await openCaller(browser, gw.port);
      await toPrompt(a, 'Alice', 'secret77');
      const b = await openCaller(browser, gw.port);
      await toPrompt(b, 'Bob', 'secret88');
      await expectSee(a, 'Bob has entered the game.');
      const to = warps(b)[0];
      await type(a, to + '\r');
      await expectSee(a, '(?=Help)? ');
      await type(b, to + '\r');
      await expectSee(b, '(?=Help)? ');
      await expectSee(a, 'Bob warps into the sector');
    });
  },

  // A page of another site cannot open a door; the gateway's own page, or one
  // named with --origin, can.
  async origin() {
    await withGateway(['--origin', 'https://play.example'], async (gw, browser) => {
      const table = [
        ['http://evil.example', 'HTTP/1.1 403 Forbidden'],
        [null, 'HTTP/1.1 403 Forbidden'],
        ['null', 'HTTP/1.1 403 Forbidden'],
        [`http://127.0.0.1:${gw.port + 1}`, 'HTTP/1.1 403 Forbidden'],
        [`http://127.0.0.1:${gw.port}`, 'HTTP/1.1 101 Switching Protocols'],
        [`https://127.0.0.1:${gw.port}`, 'HTTP/1.1 101 Switching Protocols'],
        ['https://play.example', 'HTTP/1.1 101 Switching Protocols'],
      ];
      for (const [origin, want] of table) {
        const r = await rawSocket(gw.port, { origin });
        assert.equal(r.status, want, 'Origin ' + origin);
        r.sock.destroy();
      }
      // A real page of another site that tries it.
      const other = http.createServer((req, res) => {
        res.setHeader('Content-Type', 'text/html');
        res.end(`<script>const w = new WebSocket('ws://127.0.0.1:${gw.port}/ws');
                 w.onclose = () => { document.title = 'closed'; }; w.onopen = () => { document.title = 'open'; };</script>`);
      });
      await new Promise((r) => other.listen(0, '127.0.0.1', r));
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${other.address().port}/`);
      await page.waitForFunction(() => document.title === 'closed' || document.title === 'open');
      assert.equal(await page.title(), 'closed');
      other.close();
      await until(() => (gw.log.match(/is not this gateway's/g) || []).length === 5, 5000, gw.log);
      await until(() => doorsOf(gw).length === 0, 10000, 'doors left from the refused sockets');
    });
  },

  // Caps: per address, then in total; a refused caller reads why in his terminal,
  // and a flood of idle connections from one address leaves the others playing.
  async caps() {
    await withGateway(['--max', '3', '--max-per-address', '2'], async (gw, browser) => {
      const first = await openCaller(browser, gw.port);
      const second = await openCaller(browser, gw.port);
      for (const c of [first, second]) await expectSee(c, "Your trader's name, or a new one: ");
      const third = await openCaller(browser, gw.port);
      await expectSee(third, 'Too many calls from your address right now.');
      await third.page.waitForFunction(() => document.body.dataset.closed);
      assert.match(await third.page.textContent('#status'), /Connection closed/);
      assert.equal(doorsOf(gw).length, 2);

      const other = await rawSocket(gw.port, { localAddress: '127.0.0.2' });
      assert.equal(other.status, 'HTTP/1.1 101 Switching Protocols');
      await until(() => framesText(other).includes("Your trader's name"), 20000, 'no door for 127.0.0.2');
      const over = await rawSocket(gw.port, { localAddress: '127.0.0.3' });
      const closed = await closeOf(over);
      assert.equal(closed.code, 1013);
      assert.match(framesText(over), /Too many callers right now\./);
      assert.equal(doorsOf(gw).length, 3);

      // A flood from one address: the gateway drops it, the callers play on.
      const { rawConnect } = await import('./web_kit.mjs');
      const flood = await Promise.all([...Array(120).keys()].map(() => rawConnect(gw.port, '127.0.0.4')));
      await until(() => flood.filter((r) => r.closed).length >= 100, 10000, 'the flood was not cut');
      await type(first, '?');
      assert.ok(await see(first, '?'));
      assert.equal(await httpStatus(gw.port, '/'), 'HTTP/1.1 200 OK');
      for (const r of flood) r.sock.destroy();
      other.sock.destroy();
    });
  },

  // A closed tab: the door sees its caller hang up and ends, the trader is offline
  // (his password lets him straight back in), no process is left.
  async closed_tab() {
    await withGateway([], async (gw, browser) => {
      const a = await openCaller(browser, gw.port);
      await toPrompt(a, 'Alice', 'secret77');
      const [pid] = doorsOf(gw);
      assert.ok(pid && alive(pid));
      await a.context.close();
      await until(() => !alive(pid), 10000, 'the door of a closed tab is still running (or a zombie)');
      const again = await openCaller(browser, gw.port);
      await toPrompt(again, 'Alice', 'secret77');
      assert.ok(!text(again).includes('already'), text(again));
    });
  },

  // Bad input: oversized messages, binary garbage, broken text, half-open sockets
  // and requests, paths out of the page. Each ends only its own call, with a
  // clear close code; the caller already playing is not disturbed.
  async bad_input() {
    await withGateway(['--idle', '5'], async (gw, browser) => {
      const player = await openCaller(browser, gw.port);
      await toPrompt(player, 'Alice', 'secret77');
      const table = [
        ['oversized message', frame(1, 'x'.repeat(70000)), 1009],
        ['binary frame', frame(2, Buffer.from([0xff, 0xfb, 0x01, 0x00, 0x9b])), 1003],
        ['text that is not UTF-8', frame(1, Buffer.from([0x41, 0xc3, 0x28, 0xff])), 1007],
        ['reserved opcode', frame(3, 'x'), 1002],
      ];
      for (const [what, bytes, code] of table) {
        const r = await rawSocket(gw.port);
        assert.equal(r.status, 'HTTP/1.1 101 Switching Protocols', what);
        await until(() => framesText(r).includes("Your trader's name"), 20000, what + ': no door');
        r.sock.write(bytes);
        assert.equal((await closeOf(r)).code, code, what);
        r.sock.destroy();
        await until(() => doorsOf(gw).length === 1, 10000, what + ': its door is still running');
      }
      // Half-open: a socket that stops answering pings, and a request never finished.
      const silent = await rawSocket(gw.port);
      silent.sock.pause();
      const half = await (await import('./web_kit.mjs')).rawConnect(gw.port);
      half.sock.write('GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n');
      await until(() => half.closed, 20000, 'a half-sent request kept its connection');
      await until(() => doorsOf(gw).length === 1, 20000, 'doors left: ' + doorsOf(gw));
      silent.sock.destroy();

      const paths = ['/../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd', '//etc/passwd', '/xterm.js/../../zq64',
                     '/web/index.html', '/index.html%00.js', '/..%2fzq64', '/ZQ64.CFG'];
      for (const p of paths) assert.equal(await httpStatus(gw.port, p), 'HTTP/1.1 404 Not Found', p);
      assert.equal(await httpStatus(gw.port, '/', { 'X-Big': 'y'.repeat(20000) }), 'HTTP/1.1 413 Payload Too Large');
      assert.equal(await httpStatus(gw.port, '/xterm.js?v=1'), 'HTTP/1.1 200 OK');

      // The player never noticed.
      await type(player, '?');
      await expectSee(player, '(?=Help)? ');
    });
  },
};

await run(cases);
