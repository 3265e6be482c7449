// What every browser test shares: the score server on the built site, the engine this run drives
// (VELMORA_ENGINE: chromium, firefox or webkit; one adapter each in engines/), the phones, and
// the game's own handles on the page (fields by name, parts by path, taps as a finger's).
//
// An engine's page has: goto, reload, evaluate(fn, arg), waitFor(fn, arg, {timeout, polling}),
// tap(x, y) in CSS pixels, press(key), resize(width, height) (the phone turned), front() (the player
// switches to this tab), screenshot() (PNG),
// errors() and close(); its context:
// addInitScript(fn, arg) (before newPage) and newPage(), close().
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, afterEach, before } from 'node:test';

export const site = process.env.VELMORA_SITE;
export const scores = process.env.VELMORA_SCORES;
export const engine = await import(`./engines/${process.env.VELMORA_ENGINE || 'chromium'}.mjs`);

// A phone's CSS size and device pixel ratio. WebKitGTK has whole ratios only: it gets the nearest.
const phone = (name, width, height, ratio) =>
  ({ name, width, height, ratio, scale: engine.scales === 'whole' ? Math.round(ratio) : ratio });
export const phones = [
  phone('360x640@3', 360, 640, 3),
  phone('390x844@3', 390, 844, 3),
  phone('412x915@2.625', 412, 915, 2.625),
  phone('tablet 768x1024', 768, 1024, 2),
];

// A behaviour that does not differ by engine (the core plays the same numbers everywhere, the
// server answers the same bytes) is checked in one engine only; the test names its reason.
export const onlyIn = (name, why) => (engine.name === name ? false : `checked in ${name} only: ${why}`);

export async function startServer(siteDir = site) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-web-'));
  // Every context of a file is one client address to the server, and a browser keeps a closed
  // context's idle connections open for a while: a file of many contexts would reach the cap on
  // connections from one address (its own tests are the server's) and its pages would not load.
  const proc = spawn(scores, ['--listen', '127.0.0.1:0', '--db', `sqlite:${dir}/scores.db`, '--create',
                              '--rate', '0', '--max-connections-per-address', '0', '--site', siteDir],
                     { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  proc.stdout.on('data', (d) => { out += d; });
  proc.stderr.on('data', (d) => { err += d; });
  for (let i = 0; i < 200; ++i) {
    const m = /127\.0\.0\.1:(\d+)/.exec(out + err);
    if (m && m[1] !== '0') {
      const url = `http://127.0.0.1:${m[1]}`;
      try {
        await fetch(`${url}/health`);
        return { url, port: Number(m[1]), stop: () => proc.kill('SIGTERM'), stderr: () => err };
      } catch { /* not listening yet */ }
    }
    if (proc.exitCode !== null) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  proc.kill('SIGKILL');
  throw new Error(`the server did not start: ${out}${err}`);
}

// A proxy in front of a server that keeps every answer it passes on: its path, its bytes as sent
// (status line, headers and the body as it went, compressed or not) and when it ended (ms since
// the epoch, as the page's performance.timeOrigin + now). What a browser fetched, whatever fetched
// it (the page, its service worker, a preload), engine alike.
export async function countingProxy(target) {
  const http = await import('node:http');
  const to = new URL(target);
  const agent = new http.Agent({ keepAlive: true });
  const answers = [];
  const proxy = http.createServer((req, res) => {
    const up = http.request({ host: to.hostname, port: to.port, path: req.url, method: req.method, headers: req.headers, agent },
                            (r) => {
      let bytes = `HTTP/1.1 ${r.statusCode} ${r.statusMessage}\r\n`.length + 2;
      for (let i = 0; i < r.rawHeaders.length; i += 2) bytes += r.rawHeaders[i].length + r.rawHeaders[i + 1].length + 4;
      res.writeHead(r.statusCode, r.statusMessage, r.rawHeaders);
      r.on('data', (d) => { bytes += d.length; });
      r.on('end', () => answers.push({ path: req.url.split('?')[0], status: r.statusCode, bytes, end: Date.now() }));
      r.pipe(res);
    });
    up.on('error', () => res.destroy());
    req.pipe(up);
  });
  await new Promise((r) => proxy.listen(0, '127.0.0.1', r));
  return {
    url: `http://127.0.0.1:${proxy.address().port}`,
    answers,
    // Answers that ended by `epochMs` (all of them without it): their number and bytes.
    until(epochMs = Infinity) {
      const a = answers.filter((x) => x.end <= epochMs);
      return { requests: a.length, bytes: a.reduce((n, x) => n + x.bytes, 0) };
    },
    stop: () => { proxy.close(); agent.destroy(); },
  };
}

// The score server on the site and a browser for the tests of one file: started before the first,
// stopped after the last. The contexts a test opens close when it ends (WebKit's driver holds one
// session at a time).
export function serverAndBrowser() {
  const env = { contexts: [] };
  before(async () => {
    env.server = await startServer();
    env.browser = await engine.launch();
  });
  afterEach(async () => {
    for (const c of env.contexts.splice(0)) await c.close().catch(() => {});
  });
  after(async () => {
    await env.browser?.close();
    env.server?.stop();
  });
  // A context on a phone; its first page opened at `url` when one is given.
  env.context = async (phoneOf, { init, url } = {}) => {
    const c = await env.browser.newContext(phoneOf);
    env.contexts.push(c);
    if (init) await c.addInitScript(init.fn, init.arg);
    if (!url) return c;
    const page = await c.newPage();
    await page.goto(url);
    return { context: c, page };
  };
  return env;
}

export const field = (page, object, name) => page.evaluate(([o, n]) => Module.velmoraField(o, n), [object, name]);
export const waitField = (page, object, name, value, timeout = 90000) =>
  page.waitFor(([o, n, v]) => window.Module && Module.velmoraField && Module.velmoraField(o, n) === v,
               [object, name, value], { timeout });
export const part = (page, partPath) => page.evaluate((p) => Module.velmoraPart(p), partPath);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Taps the middle of a part of the game as a finger would.
export async function tapPart(page, partPath) {
  const r = await part(page, partPath);
  if (!r) throw new Error(`no such part on the page: ${partPath}`);
  await page.tap(r.x + r.w / 2, r.y + r.h / 2);
}

// Taps the middle of a button of the page (the in-page dialogs' and cards'), which goes once it is
// tapped. Firefox under WebDriver BiDi now and then makes no click of a touch on such a button
// (touchstart and touchend reach it, no click follows): a button still there after 3 s is tapped
// again, twice at most.
export async function tapElement(page, selector) {
  for (let tries = 0; tries < 3; ++tries) {
    const r = await page.waitFor((s) => {
      const e = document.querySelector(s);
      const b = e && e.getBoundingClientRect();
      if (!b || !(b.width > 0)) return null;
      e.velmoraTapped = true;
      return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
    }, selector);
    await page.tap(r.x, r.y);
    const gone = await page.waitFor((s) => {
      const e = document.querySelector(s);
      return !e || !e.velmoraTapped;
    }, selector, { timeout: 3000 }).then(() => true, () => false);
    if (gone) return;
  }
}

// The browser's back button: the game hears it as the page's history going back.
export const goBack = (page) => page.evaluate(() => history.back());

// A test ad's close button is there from the start but shows after 2 s of the game's clock, which
// stands still while the ad's pictures come in: it can be tapped once the page's layer lists it.
export const adCloseShown = (page) =>
  page.waitFor(() => document.querySelector('.vm-control[data-id$="testAd/closeBtn"]'), null, { timeout: 30000 });

// The machine may greet the player with a test ad; its close button comes after 2 s.
export async function openMachine(page, tile, partPath) {
  await tapPart(page, tile);
  try {
    await page.waitFor((p) => Module.velmoraPart(p), partPath);
  } catch (e) {
    // Say where the game stood, so that a tap that never opened the machine can be told apart
    // from a machine held for its pictures.
    const at = await page.evaluate(() => ({
      open: Module.velmoraField('main', 'whatsOpen'),
      shown: Object.keys(Module.velmoraMarks || {}).filter((k) => k.startsWith('shown ')),
    })).catch(() => ({}));
    throw new Error(`${e.message}: tapped ${tile}, no ${partPath}; ${JSON.stringify(at)}`);
  }
  await sleep(2500);
  if (await part(page, 'testAd/closeBtn')) {
    await adCloseShown(page);
    await tapPart(page, 'testAd/closeBtn');
    await page.waitFor(() => !Module.velmoraPart('testAd'));
  }
}

export const storedProfile = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('velmora.profile') || '{}'));

// A screenshot of what the game shows now. Firefox and WebKit hand over their picture a frame or
// two behind the game: three animation frames first.
export async function screenshot(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));
  return page.screenshot();
}

// Pixels of a PNG, not interlaced: 8-bit RGB or RGBA as they are, a palette of 1 to 8 bits (with
// its transparency) as RGBA. { w, h, channels, rows }.
export async function decodePng(png) {
  const { inflateSync } = await import('node:zlib');
  let pos = 8, w = 0, h = 0, depth = 8, type = 6, palette = null, alpha = Buffer.alloc(0);
  const chunks = [];
  while (pos < png.length) {
    const len = png.readUInt32BE(pos), kind = png.toString('ascii', pos + 4, pos + 8);
    const data = png.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      [w, h, depth, type] = [data.readUInt32BE(0), data.readUInt32BE(4), data[8], data[9]];
      if (data[12]) throw new Error('decodePng: an interlaced PNG');
    } else if (kind === 'PLTE') palette = data;
    else if (kind === 'tRNS') alpha = data;
    else if (kind === 'IDAT') chunks.push(data);
    pos += 12 + len;
  }
  const samples = { 2: 3, 3: 1, 6: 4 }[type];
  if (!samples || (type !== 3 && depth !== 8)) throw new Error(`decodePng: colour type ${type} at ${depth} bits`);
  const raw = inflateSync(Buffer.concat(chunks));
  const bpp = Math.max(1, (samples * depth) >> 3), line = Math.ceil((w * samples * depth) / 8);
  const un = Buffer.alloc(line * h);
  for (let y = 0; y < h; ++y) {
    const f = raw[y * (line + 1)];
    for (let x = 0; x < line; ++x) {
      const cur = raw[y * (line + 1) + 1 + x];
      const a = x >= bpp ? un[y * line + x - bpp] : 0;
      const b = y > 0 ? un[(y - 1) * line + x] : 0;
      const c = x >= bpp && y > 0 ? un[(y - 1) * line + x - bpp] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      un[y * line + x] = (cur + [0, a, b, (a + b) >> 1, paeth][f]) & 255;
    }
  }
  if (type !== 3) return { w, h, channels: samples, rows: un };
  const rows = Buffer.alloc(w * h * 4);
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const bit = x * depth, v = (un[y * line + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
      rows.set([palette[3 * v], palette[3 * v + 1], palette[3 * v + 2], v < alpha.length ? alpha[v] : 255], (y * w + x) * 4);
    }
  return { w, h, channels: 4, rows };
}

// Share of the sampled pixels that are not the page's near-black: 0 for a blank canvas. `band`
// limits the sample to rows from..to, as shares of the height.
export async function litShare(page, band = [0, 1]) {
  const { w, h, channels, rows } = await decodePng(await screenshot(page));
  let lit = 0, n = 0;
  for (let y = Math.max(5, Math.floor(band[0] * h)); y < Math.floor(band[1] * h); y += 37)
    for (let x = 3; x < w; x += 29) {
      const i = (y * w + x) * channels;
      ++n;
      if (rows[i] + rows[i + 1] + rows[i + 2] > 60) ++lit;
    }
  return lit / n;
}
