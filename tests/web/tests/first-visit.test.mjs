// What a first visit fetches, counted by a proxy in front of the server: the game's own files once
// each, the splash's and the lobby's pictures before the lobby shows and no machine's, and a
// machine's pictures when it is first opened, all in before it is drawn.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { countingProxy, onlyIn, phones, serverAndBrowser, sleep, tapPart, waitField } from '../harness.mjs';

const env = serverAndBrowser();

async function firstVisit() {
  const proxy = await countingProxy(env.server.url);
  const { page } = await env.context(phones[1], { url: proxy.url + '/' });
  return { proxy, page };
}
const marks = (page) => page.evaluate(() => ({ origin: performance.timeOrigin, ...Module.velmoraMarks }));
const fetchedBy = (proxy, epochMs) => proxy.answers.filter((a) => a.end <= epochMs).map((a) => a.path);

test('the game files are fetched once each, preloaded or not', async () => {
  const { proxy, page } = await firstVisit();
  try {
    await page.waitFor(() => window.Module && Module.velmoraMarks && Module.velmoraMarks.firstPicture);
    const m = await marks(page);
    const files = await page.evaluate(() => Object.values(velmoraFiles).concat(
      [...document.scripts].map((s) => s.src).filter(Boolean).map((s) => new URL(s).pathname.slice(1))));
    const fetched = fetchedBy(proxy, m.origin + m.firstPicture);
    // The browser's own account too: a preload the page does not use is fetched again from the
    // browser's cache (a revalidation), which no proxy sees.
    const loads = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname));
    for (const f of new Set(files)) {
      assert.equal(fetched.filter((p) => p === `/${f}`).length, 1, `${f} is fetched once`);
      assert.equal(loads.filter((p) => p === `/${f}`).length, 1, `${f} is loaded once`);
    }
  } finally {
    proxy.stop();
  }
});

test('the lobby shows before any machine\'s pictures are fetched; a machine opens with its own in',
     { skip: onlyIn('chromium', 'what the page fetches and when is its own script, the same in every engine') }, async () => {
  const { proxy, page } = await firstVisit();
  try {
    await page.waitFor(() => window.Module && Module.velmoraMarks && Module.velmoraMarks['shown lobby'], [],
                       { timeout: 90000 });
    const assets = await page.evaluate(() => Module.velmora.assets);
    const files = (clip) => assets.groups[clip].map((i) => `/${assets.pictures[assets.pictureNames[i]]}`);
    const start = new Set([...files('splashScreen'), ...files('lobby')]);
    const machines = Object.keys(assets.groups).filter((c) => /^game[A-Z][a-z]+$/.test(c));
    assert.equal(machines.length, 9);
    const machineOnly = new Set(machines.flatMap(files).filter((f) => !start.has(f)));

    let m = await marks(page);
    const byLobby = fetchedBy(proxy, m.origin + m['shown lobby']);
    assert.deepEqual([...start].filter((f) => !byLobby.includes(f)), [], 'the lobby shows with its pictures in');
    assert.deepEqual(byLobby.filter((f) => machineOnly.has(f)), [], 'no machine\'s pictures before the lobby');

    await tapPart(page, 'lobby/iconHolder/game6');
    await page.waitFor(() => Module.velmoraMarks['shown gameFour']);
    m = await marks(page);
    const byMachine = fetchedBy(proxy, m.origin + m['shown gameFour']);
    assert.deepEqual(files('gameFour').filter((f) => !byMachine.includes(f)), [], 'the machine is drawn with all its pictures');
    assert.equal(await page.evaluate(() => Module.velmoraField('main', 'whatsOpen')), 'machine');

    // Then the service worker takes the rest, each file once.
    await page.waitFor(() => Module.velmoraKept, [], { timeout: 90000, polling: 250 });
    await sleep(500);
    const hashed = proxy.answers.map((a) => a.path).filter((p) => /\.[0-9a-f]{10}\.\w+$/.test(p));
    assert.deepEqual(hashed.filter((p, i) => hashed.indexOf(p) !== i), [], 'no file is fetched twice');
    await waitField(page, 'main', 'whatsOpen', 'machine');
  } finally {
    proxy.stop();
  }
});
