// The page of zq64-web: an 80x24 terminal that shows what the door sends (CP437,
// ANSI colours) and sends what the caller types, over one WebSocket.
'use strict';

// CP437 as Unicode. Bytes below 0x20 stay controls (the door moves the cursor
// and colours with them); 0x7F and above are the PC's glyphs: accents, line
// drawing, blocks and the rest.
const cp437 = [...Array(0x7f).keys()].map((b) => String.fromCharCode(b)).concat([...(
    '\u2302ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»' +
    '░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
    'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0')]);

function cp437Text(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i++) s += cp437[bytes[i]];
  return s;
}

// The game's sixteen colours as a PC shows them.
const theme = {
  background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
  brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
};

const term = new Terminal({
  cols: 80, rows: 24, theme, fontSize: 16, scrollback: 0, cursorBlink: true,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, monospace',
  drawBoldTextInBrightColors: true, allowProposedApi: false,
});
const fit = new FitAddon.FitAddon();
term.loadAddon(fit);
term.open(document.getElementById('terminal'));

// The door draws for 80x24: the terminal keeps that size and the font grows or
// shrinks to fill the window with it.
function sizeFont() {
  for (let size = 32; size >= 8; size--) {
    term.options.fontSize = size;
    const d = fit.proposeDimensions();
    if (!d || (d.cols >= 80 && d.rows >= 24)) break;
  }
  term.resize(80, 24);
}
sizeFont();
window.addEventListener('resize', sizeFont);

const status = document.getElementById('status');
const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
const ws = new WebSocket(url);
ws.binaryType = 'arraybuffer';
let opened = false;

ws.onopen = () => {
  opened = true;
  status.textContent = 'Connected.';
  term.focus();
};
ws.onmessage = (e) => {
  if (e.data instanceof ArrayBuffer) term.write(cp437Text(new Uint8Array(e.data)));
  else term.write(e.data);
};
ws.onclose = (e) => {
  const why = e.reason || (opened ? 'The connection was lost.' : 'The game could not be reached.');
  term.write('\r\n\x1b[0;1;31m*** Connection closed: ' + why + ' ***\x1b[0m\r\n');
  term.options.cursorBlink = false;
  status.textContent = 'Connection closed: ' + why + ' Reload the page to call again.';
  status.className = 'ended';
  document.body.dataset.closed = why;
};
term.onData((keys) => {
  if (ws.readyState === WebSocket.OPEN) ws.send(keys);
});
