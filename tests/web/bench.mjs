// Figures of the web game, printed (make bench): the bytes and requests of a first visit (by the
// first frame, by the lobby, in all: counted by a proxy in front of the server, so that the service
// worker's fetches count too), start to the first frame with a picture (the splash) in headless
// chromium (puppeteer-core over CDP, for its throttling), plain and on a throttled phone network,
// the game's own work per frame on the busiest machine screen at full speed and on a slow phone's
// CPU, and the game's memory over five minutes of play.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch } from './engines/chromium.mjs';
import { countingProxy, phones, site, startServer } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const MB = (b) => (b / 1048576).toFixed(2);

// A first visit ends with the service worker holding every file of the site: each file as sent,
// its brotli copy where there is one (only the files named `...ending` when it is given).
function siteBytes(dir, ending = '') {
  let total = 0;
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const f = path.join(dir, e.name);
    if (e.isDirectory()) total += siteBytes(f, ending);
    else if (!/\.(br|gz)$/.test(e.name) && e.name.endsWith(ending))
      total += fs.existsSync(`${f}.br`) ? fs.statSync(`${f}.br`).size : fs.statSync(f).size;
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

// A first visit on a phone, through a proxy that counts what the browser fetches: when the first
// picture is drawn, when the lobby is, and when the service worker holds the whole build and the
// network has been quiet for a second.
async function visit(throttle) {
  const { context, page } = await phonePage(phones[1]);
  const cdp = await page.createCDPSession();
  if (throttle)
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 85, downloadThroughput: (9e6 / 8), uploadThroughput: (2e6 / 8),
    });
  const proxy = await countingProxy(server.url);
  await page.goto(proxy.url + '/');
  await page.waitForFunction(() => window.Module && Module.velmoraMarks && Module.velmoraMarks['shown lobby'],
                             { timeout: 120000, polling: 100 });
  await page.waitForFunction(() => Module.velmoraKept, { timeout: 120000, polling: 200 });
  for (let seen = -1; seen !== proxy.answers.length;) {
    seen = proxy.answers.length;
    await new Promise((r) => setTimeout(r, 1000));
  }
  const { origin, marks } = await page.evaluate(() => ({ origin: performance.timeOrigin, marks: Module.velmoraMarks }));
  await context.close();
  proxy.stop();
  return {
    firstPicture: marks.firstPicture,
    atFirstFrame: proxy.until(origin + marks.firstPicture),
    atLobby: proxy.until(origin + marks['shown lobby']),
    all: proxy.until(),
    byKind: proxy.answers.reduce((k, a) => ({ ...k, [kindOf(a.path)]: [...(k[kindOf(a.path)] || []), a] }), {}),
  };
}
// pictures, sounds, icons, wasm, data, js, or page (the page, manifest and worker).
const kindOf = (p) => (/^\/(pictures|sounds)\//.test(p) ? p.split('/')[1] : /^\/icon/.test(p) ? 'icons'
                      : /^\/velmora\./.test(p) ? p.split('.').pop() : 'page');

// A page that plays a script, with the page's frame callback timed and the game's memory read
// after each frame. steps: frames of virtual time per drawn frame (1: real time); cpu: how many
// times slower the CPU runs (CDP's throttling: 4 stands for a low-end phone).
async function playScript(name, text, steps, cpu = 1) {
  const { context, page } = await phonePage(phones[0]);  // 360x640, a 1080x1920 canvas
  if (cpu > 1) await (await page.createCDPSession()).send('Emulation.setCPUThrottlingRate', { rate: cpu });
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
      window.velmoraFrames.push([h.clockMs, ms, h.uploads]);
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
const count = ({ bytes, requests }) => `${MB(bytes)} MB in ${requests} requests`;
const goal = (bytes, mb) => `goal <= ${mb} MB: ${bytes <= mb * 1048576 ? 'met' : 'NOT met'}`;
console.log(`web first visit, 390x844: ${count(plain.atFirstFrame)} by the first frame, ${count(plain.atLobby)} by the lobby ` +
            `(${goal(plain.atLobby.bytes, 1)}), ${count(plain.all)} in all with the service worker's copy of the whole ` +
            `build (${goal(plain.all.bytes, 2.5)}; the build is ${MB(siteBytes(site))} MB compressed)`);
// What the whole visit is made of, and the pictures against the palette PNGs they are made from
// (the desktop's; the site sent those before it sent WebP).
const pngs = path.join(site, '..', 'assets', 'web-cache', 'pictures');
const pngBytes = fs.existsSync(pngs) ? siteBytes(pngs, '.png') : NaN;
const kinds = Object.entries(plain.byKind).map(([k, a]) => [k, a.reduce((n, x) => n + x.bytes, 0), a.length]);
console.log(`web first visit in all, by kind: ${kinds.sort((a, b) => b[1] - a[1]).map(([k, b, n]) => `${k} ${MB(b)} MB (${n})`)
  .join(', ')}; the pictures' files are ${MB(siteBytes(path.join(site, 'pictures')))} MB as lossless WebP, ` +
            `${MB(pngBytes)} MB as palette PNG`);
console.log(`web start to the first splash frame: ${plain.firstPicture.toFixed(0)} ms in headless chromium (goal <= 1000 ms)`);
console.log(`web start to the first splash frame, 9 Mbit/s and 85 ms: ${phone.firstPicture.toFixed(0)} ms (goal <= 3000 ms)`);

// The busiest machine screen, in real time: three jackpots after a fast spin, so the reels run on
// fast, then the big win's banner and coins blink over the reels while the count runs; again and
// again. Frames from a second after the machine opens (its pictures are in by then).
let busy = 'noads\nstart\nwait 4600\nopen gameOne\nwait 1000\n';
for (let i = 0; i < 4; ++i) busy += 'random 0.125 0.3 0 0 0\ntap gameOne/buttonCont/spinBtn\nwait 7000\n';
busy += 'quit\n';
for (const cpu of [1, 4]) {
  const spin = await playScript('busiest machine screen', busy, 1, cpu);
  const frames = spin.frames.filter(([clock]) => clock >= 6600).map(([, ms]) => ms).sort((a, b) => a - b);
  const how = cpu > 1 ? `${cpu}x CPU throttling` : 'full speed';
  // Pictures uploaded from the second spin on: the first spin and win loaded what they show.
  const before2nd = spin.frames.filter(([clock]) => clock < 12500).pop();
  const later = spin.frames.length && before2nd ? spin.frames[spin.frames.length - 1][2] - before2nd[2] : NaN;
  if (spin.outcome !== 0 || frames.length < 100) {
    console.log(`web frame, busiest machine screen, ${how}: the script failed (${spin.outcome}, ${frames.length} frames)\n${spin.output}`);
  } else {
    console.log(`web frame, 360x640 (1080x1920 canvas), busiest machine screen (fast spin, big win blinking, count running), ` +
                `${how}, ${frames.length} frames: the game's own work (script + wasm) median ${pct(frames, 0.5).toFixed(2)} ms, ` +
                `p99 ${pct(frames, 0.99).toFixed(2)} ms (goal p99 <= 8 ms at 4x); ${later} pictures uploaded in the three ` +
                `spins after the first (goal: none)`);
  }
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
