// Figures of the web game, printed (make bench): bytes of a first visit, start to the first frame
// with a picture (the splash) in headless chromium (puppeteer-core over CDP, for its network
// figures and throttling), plain and on a throttled phone network, the
// script and wasm time of a frame on the busiest machine screen, and the game's memory over five
// minutes of play.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch } from './engines/chromium.mjs';
import { phones, site, startServer } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const MB = (b) => (b / 1048576).toFixed(2);

// A first visit ends with the service worker holding every file of the site: each file as sent,
// its brotli copy where there is one.
function siteBytes(dir) {
  let total = 0;
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const f = path.join(dir, e.name);
    if (e.isDirectory()) total += siteBytes(f);
    else if (!/\.(br|gz)$/.test(e.name)) total += fs.existsSync(`${f}.br`) ? fs.statSync(`${f}.br`).size : fs.statSync(f).size;
  }
  return total;
}

const server = await startServer();
const browser = (await launch()).raw;

// A puppeteer page of its own context on a phone's screen.
async function phonePage(phone) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: phone.width, height: phone.height, deviceScaleFactor: phone.scale, isMobile: true, hasTouch: true });
  return { context, page };
}

async function visit(throttle, serviceWorkers = 'allow') {
  const { context, page } = await phonePage(phones[1]);
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  if (serviceWorkers === 'block') await cdp.send('Network.setBypassServiceWorker', { bypass: true });
  if (throttle)
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 85, downloadThroughput: (9e6 / 8), uploadThroughput: (2e6 / 8),
    });
  let bytes = 0;
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
  const t0 = Date.now();
  await page.goto(server.url + '/');
  await page.waitForFunction(() => window.Module && Module.velmoraMarks && Module.velmoraMarks.firstPicture,
                             { timeout: 60000 });
  const firstPicture = await page.evaluate(() => Module.velmoraMarks.firstPicture);
  await page.waitForFunction(() => Module.velmoraField('main', 'whatsOpen') === 'lobby', { timeout: 60000, polling: 50 });
  const toLobby = bytes;
  if (serviceWorkers === 'block') {
    await context.close();
    return { toLobby };
  }
  // Everything the first visit fetches: the game, its pictures and the service worker's copy.
  await page.waitForFunction(async () => {
    const keys = await caches.keys();
    return keys.length && (await (await caches.open(keys[0])).keys()).length > 100;
  }, { timeout: 120000, polling: 500 });
  await new Promise((r) => setTimeout(r, 1000));
  const wall = Date.now() - t0;
  await context.close();
  return { firstPicture, toLobby, wall };
}

// A page that plays a script, with the page's frame callback timed and the game's memory read
// after each frame. steps: frames of virtual time per drawn frame (1: real time).
async function playScript(name, text, steps) {
  const { context, page } = await phonePage(phones[0]);  // a 1080x1920 canvas
  await page.evaluateOnNewDocument((s) => {
    window.velmoraScript = s;
    window.velmoraFrames = [];
    window.velmoraMemory = { peakUsed: 0, peakSize: 0, at: [] };
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => raf((t) => {
      const a = performance.now();
      cb(t);
      const ms = performance.now() - a;
      if (!window.Module || !Module.velmoraHeap) return;
      const h = Module.velmoraHeap(), m = window.velmoraMemory;
      window.velmoraFrames.push([h.clockMs, ms]);
      m.peakUsed = Math.max(m.peakUsed, h.used);
      m.peakSize = Math.max(m.peakSize, h.size);
      // The first frame past each whole minute of the game's clock.
      const minute = Math.floor(h.clockMs / 60000);
      if (minute >= 1 && !m.at[minute]) m.at[minute] = { used: h.used, size: h.size };
    });
  }, { name, text, steps });
  await page.goto(server.url + '/');
  await page.waitForFunction(() => window.Module && Module.velmoraScriptResult, { timeout: 300000, polling: 500 });
  const result = await page.evaluate(() => ({
    ...Module.velmoraScriptResult, frames: window.velmoraFrames, memory: window.velmoraMemory,
    end: Module.velmoraHeap(),
  }));
  await context.close();
  return result;
}

const pct = (v, p) => v[Math.min(v.length - 1, Math.floor(p * (v.length - 1)))];

const plain = await visit(false);
const phone = await visit(true);
// Without the service worker, whose copy would serve the page's own fetches and hide them here.
const own = await visit(false, 'block');
console.log(`web first visit: ${MB(siteBytes(site))} MB compressed, the whole site as the service worker keeps it ` +
            `(goal <= 3 MB); ${MB(own.toLobby)} MB of it fetched before the lobby shows`);
console.log(`web start to the first splash frame: ${plain.firstPicture.toFixed(0)} ms in headless chromium (goal <= 1000 ms)`);
console.log(`web start to the first splash frame, 9 Mbit/s and 85 ms: ${phone.firstPicture.toFixed(0)} ms (goal <= 3000 ms)`);

// The busiest machine screen, in real time: three jackpots after a fast spin, so the reels run on
// fast, then the big win's banner and coins blink over the reels while the count runs; again and
// again. Frames from a second after the machine opens (its pictures are in by then).
let busy = 'noads\nstart\nwait 4600\nopen gameOne\nwait 1000\n';
for (let i = 0; i < 4; ++i) busy += 'random 0.125 0.3 0 0 0\ntap gameOne/buttonCont/spinBtn\nwait 7000\n';
busy += 'quit\n';
const spin = await playScript('busiest machine screen', busy, 1);
const frames = spin.frames.filter(([clock]) => clock >= 6600).map(([, ms]) => ms).sort((a, b) => a - b);
if (spin.outcome !== 0 || frames.length < 100) {
  console.log(`web frame, busiest machine screen: the script failed (${spin.outcome}, ${frames.length} frames)\n${spin.output}`);
} else {
  console.log(`web frame, 1080x1920, busiest machine screen (fast spin, big win blinking, count running; ${frames.length} frames): ` +
              `script + wasm median ${pct(frames, 0.5).toFixed(2)} ms, p99 ${pct(frames, 0.99).toFixed(2)} ms (goal p99 <= 8 ms)`);
}

// Five minutes of play (tests/desktop/bench/play.scn: the lobby, its bonus, the settings, every
// machine, the wheel and double or nothing) in the game's clock, as fast as frames come.
const playFile = path.join(here, '..', 'desktop', 'bench', 'play.scn');
const play = await playScript(playFile, fs.readFileSync(playFile, 'utf8'), 0);
const m = play.memory;
if (play.outcome !== 0 || !m.at[1] || !m.at[5]) {
  console.log(`web memory over 5 minutes of play: the script failed (${play.outcome})\n${play.output}`);
} else {
  console.log(`web memory over 5 minutes of play, 1080x1920: wasm memory peak ${MB(m.peakSize)} MB (goal <= 64 MB); ` +
              `in use peak ${MB(m.peakUsed)} MB, at minute 1 ${MB(m.at[1].used)} MB, at minute 5 ${MB(m.at[5].used)} MB ` +
              `(wasm memory ${MB(m.at[1].size)} MB and ${MB(m.at[5].size)} MB; goal: no growth)`);
}
await browser.close();
server.stop();
