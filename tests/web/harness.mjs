// Starts the score server on the built site and Debian's chromium (WebGL on SwiftShader), for the
// browser tests and the figures. Nothing is downloaded: playwright-core only drives the browser.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export const site = process.env.VELMORA_SITE;
export const scores = process.env.VELMORA_SCORES;

export const phones = [
  { name: '360x640@3', viewport: { width: 360, height: 640 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  { name: '390x844@3', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  { name: '412x915@2.625', viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true },
  { name: 'tablet 768x1024', viewport: { width: 768, height: 1024 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
];

export async function startServer(siteDir = site) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-web-'));
  const port = 20000 + Math.floor(Math.random() * 20000);
  const proc = spawn(scores, ['--listen', `127.0.0.1:${port}`, '--db', `sqlite:${dir}/scores.db`, '--create',
                              '--rate', '0', '--site', siteDir], { stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  proc.stderr.on('data', (d) => { err += d; });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; ++i) {
    try {
      await fetch(`${url}/health`);
      return { url, port, stop: () => proc.kill('SIGTERM'), stderr: () => err };
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  proc.kill('SIGKILL');
  throw new Error(`the server did not start: ${err}`);
}

export function launch() {
  return chromium.launch({
    executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox', '--autoplay-policy=user-gesture-required'],
  });
}

// The score server on the site and a browser for the tests of one file: started before the first,
// stopped after the last. Their handles are on the object returned once the tests run.
export function serverAndBrowser() {
  const env = {};
  before(async () => {
    env.server = await startServer();
    env.browser = await launch();
  });
  after(async () => {
    await env.browser?.close();
    env.server?.stop();
  });
  return env;
}

// A page that records what went wrong in it.
export async function open(context, url, init) {
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', (e) => page.errors.push(e.message));
  if (init) await page.addInitScript(init.fn, init.arg);
  await page.goto(url);
  return page;
}

export const field = (page, object, name) => page.evaluate(([o, n]) => Module.velmoraField(o, n), [object, name]);
export const waitField = (page, object, name, value, timeout = 45000) =>
  page.waitForFunction(([o, n, v]) => window.Module && Module.velmoraField && Module.velmoraField(o, n) === v,
                       [object, name, value], { timeout });

// Taps the middle of a part of the game as a finger would.
export async function tapPart(page, partPath) {
  const r = await page.evaluate((p) => Module.velmoraPart(p), partPath);
  if (!r) throw new Error(`no such part on the page: ${partPath}`);
  await page.touchscreen.tap(r.x + r.w / 2, r.y + r.h / 2);
}

// Share of the sampled pixels that are not the page's near-black: 0 for a blank canvas.
export async function litShare(page) {
  const png = await page.screenshot();
  const { inflateSync } = await import('node:zlib');
  // Decode the PNG's IDAT enough to sample: filter type per row, RGB(A) 8-bit.
  let pos = 8, w = 0, h = 0, channels = 4;
  const chunks = [];
  while (pos < png.length) {
    const len = png.readUInt32BE(pos), type = png.toString('ascii', pos + 4, pos + 8);
    if (type === 'IHDR') {
      w = png.readUInt32BE(pos + 8);
      h = png.readUInt32BE(pos + 12);
      channels = png[pos + 17] === 6 ? 4 : 3;
    } else if (type === 'IDAT') chunks.push(png.subarray(pos + 8, pos + 8 + len));
    pos += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = w * channels + 1;
  const rows = Buffer.alloc(w * channels * h);
  for (let y = 0; y < h; ++y) {
    const f = raw[y * stride];
    for (let x = 0; x < w * channels; ++x) {
      const cur = raw[y * stride + 1 + x];
      const a = x >= channels ? rows[y * w * channels + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * w * channels + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * w * channels + x - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      rows[y * w * channels + x] = (cur + [0, a, b, (a + b) >> 1, paeth][f]) & 255;
    }
  }
  let lit = 0, n = 0;
  for (let y = 5; y < h; y += 37)
    for (let x = 3; x < w; x += 29) {
      const i = (y * w + x) * channels;
      ++n;
      if (rows[i] + rows[i + 1] + rows[i + 2] > 60) ++lit;
    }
  return lit / n;
}
