// Figures of the web game, printed (make bench): bytes of a first visit, start to the first frame
// with a picture (the splash) in headless chromium, plain and on a throttled phone network.
import fs from 'node:fs';
import path from 'node:path';

import { launch, phones, site, startServer } from './harness.mjs';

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
const browser = await launch();

async function visit(throttle) {
  const context = await browser.newContext(phones[1]);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  if (throttle)
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 85, downloadThroughput: (9e6 / 8), uploadThroughput: (2e6 / 8),
    });
  let bytes = 0;
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
  const t0 = Date.now();
  await page.goto(server.url + '/');
  await page.waitForFunction(() => window.Module && Module.velmoraMarks && Module.velmoraMarks.firstPicture,
                             null, { timeout: 60000 });
  const firstPicture = await page.evaluate(() => Module.velmoraMarks.firstPicture);
  // Everything the first visit fetches: the game, its pictures and the service worker's copy.
  await page.waitForFunction(async () => {
    const keys = await caches.keys();
    return keys.length && (await (await caches.open(keys[0])).keys()).length > 100;
  }, null, { timeout: 120000, polling: 500 });
  await page.waitForTimeout(1000);
  const wall = Date.now() - t0;
  await context.close();
  return { firstPicture, bytes, wall };
}

const plain = await visit(false);
const phone = await visit(true);
console.log(`web first visit: ${(siteBytes(site) / 1048576).toFixed(2)} MB compressed, the whole site (goal <= 3 MB); ` +
            `${(plain.bytes / 1048576).toFixed(2)} MB of it before the page's own load ends`);
console.log(`web start to the first splash frame: ${plain.firstPicture.toFixed(0)} ms in headless chromium (goal <= 1000 ms)`);
console.log(`web start to the first splash frame, 9 Mbit/s and 85 ms: ${phone.firstPicture.toFixed(0)} ms (goal <= 3000 ms)`);
await browser.close();
server.stop();
