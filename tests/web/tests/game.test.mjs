// The web game as a player meets it, on phone-sized touch screens in headless chromium.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { field, launch, litShare, open, phones, startServer, tapPart, waitField } from '../harness.mjs';

let server, browser;
const contexts = [];
const newContext = async (o) => { const c = await browser.newContext(o); contexts.push(c); return c; };
before(async () => {
  server = await startServer();
  browser = await launch();
});
after(async () => {
  for (const c of contexts) await c.close().catch(() => {});
  await browser?.close();
  server?.stop();
});

// The machine may greet the player with a test ad; its close button comes after 2 s.
async function machine(page, tile, part) {
  await tapPart(page, tile);
  await page.waitForFunction((p) => Module.velmoraPart(p), part);
  await page.waitForTimeout(2500);
  if (await page.evaluate(() => Module.velmoraPart('testAd/closeBtn'))) {
    await tapPart(page, 'testAd/closeBtn');
    await page.waitForFunction(() => !Module.velmoraPart('testAd'));
  }
}

// What the leaderboard frame shows once its page is in: the player's line, the device it names and
// the player's own row with its cells and background.
async function boardPage(frameHandle) {
  const inner = await frameHandle.contentFrame();
  await inner.waitForSelector('.you small', { timeout: 15000 });
  return inner.evaluate(() => {
    const you = document.querySelector('.you');
    const rank = /rank #([\d,]+)/.exec(you.textContent);
    const row = rank && document.getElementById(`r${rank[1].replace(/,/g, '')}`);
    return {
      you: you.textContent,
      rank: rank && rank[1],
      alias: you.querySelector('b')?.textContent,
      device: you.querySelector('small').textContent,
      row: row && { cells: [...row.cells].map((c) => c.textContent),
                    background: getComputedStyle(row.cells[1]).backgroundColor },
    };
  });
}

const profile = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('velmora.profile') || '{}'));

describe('first load', () => {
  for (const phone of phones) {
    test(`splash then lobby on ${phone.name}`, async () => {
      const context = await newContext(phone);
      const page = await open(context, server.url + '/');
      await page.waitForFunction(() => window.Module && Module.velmoraMarks && Module.velmoraMarks.firstPicture, null, { timeout: 45000 });
      assert.equal(await field(page, 'main', 'splashPage'), 'set');
      assert.ok(await litShare(page) > 0.3, 'the splash is drawn');
      await waitField(page, 'main', 'whatsOpen', 'lobby');
      await page.waitForTimeout(500);
      assert.ok(await litShare(page) > 0.3, 'the lobby is drawn');
      // The canvas is the viewport in device pixels.
      const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
      assert.deepEqual(size, [Math.round(phone.viewport.width * phone.deviceScaleFactor),
                              Math.round(phone.viewport.height * phone.deviceScaleFactor)]);
      assert.deepEqual(page.errors, []);
      await context.close();
    });
  }
});

describe('playing', () => {
  test('a tile opens its machine, a spin changes the balance, a reload keeps it', async () => {
    const context = await newContext(phones[1]);
    const page = await open(context, server.url + '/');
    await waitField(page, 'main', 'whatsOpen', 'lobby');
    assert.equal((await profile(page)).balance, 5000);
    await machine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/spinBtn');
    await tapPart(page, 'gameFour/buttonCont/spinBtn');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('velmora.profile')).balance !== 5000);
    const balance = (await profile(page)).balance;
    assert.ok(balance < 5000, `the stake is taken: ${balance}`);
    await page.waitForTimeout(4000);
    const settled = (await profile(page)).balance;
    await page.reload();
    await waitField(page, 'main', 'whatsOpen', 'lobby');
    assert.equal((await profile(page)).balance, settled);
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  test('history back closes the settings overlay and the leaderboard', async () => {
    const context = await newContext(phones[0]);
    const page = await open(context, server.url + '/');
    await waitField(page, 'main', 'whatsOpen', 'lobby');
    await tapPart(page, 'lobby/settingsBtn');
    await waitField(page, 'main', 'settingPage', 'set');
    await page.goBack();
    await waitField(page, 'main', 'settingPage', 'unset');
    // The leaderboard: a post, then the server's page in a frame with the player's row.
    await machine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/leaderBoardBtn');
    const balance = (await profile(page)).balance;
    await tapPart(page, 'gameFour/buttonCont/leaderBoardBtn');
    let frame = await page.waitForSelector('#velmora-webview');
    await page.waitForFunction(() => (Module.velmoraPosts || 0) >= 1);
    const deviceId = await page.evaluate(() => localStorage.getItem('velmora.deviceId'));
    assert.ok(deviceId && deviceId.length === 32, 'a device ID made once');
    const board = await boardPage(frame);
    assert.equal(board.device, `Device ${deviceId}`, 'the page is this device\'s');
    assert.match(board.you, /^You are .+, rank #[\d,]+ of [\d,]+\./, 'the player is on the board');
    assert.ok(board.row, 'the player\'s row is in the table');
    assert.deepEqual(board.row.cells, [board.rank, board.alias, balance.toLocaleString('en-US'), '1']);
    assert.equal(board.row.background, 'rgb(255, 213, 74)', 'the player\'s row is the highlighted one');
    // The game's close button over the frame takes a finger's tap: the frame has a hole there, and
    // only there.
    const close = await page.evaluate(() => Module.velmoraPart('closeButtonBtn'));
    assert.ok(close, 'the close button is on the stage');
    const hit = (x, y) => page.evaluate(([px, py]) => document.elementFromPoint(px, py)?.id, [x, y]);
    const box = await frame.boundingBox();
    assert.equal(await hit(box.x + box.width / 2, box.y + box.height / 2), 'velmora-webview');
    assert.equal(await hit(close.x + close.w / 2, close.y + close.h / 2), 'canvas');
    await tapPart(page, 'closeButtonBtn');
    await page.waitForFunction(() => !document.getElementById('velmora-webview'));
    await waitField(page, 'main', 'leaderBoardOn', 'false');
    assert.equal(await field(page, 'main', 'whatsOpen'), 'machine');
    // Opened again, the browser's back button closes it.
    await tapPart(page, 'gameFour/buttonCont/leaderBoardBtn');
    frame = await page.waitForSelector('#velmora-webview');
    assert.match((await boardPage(frame)).you, /rank #[\d,]+ of/);
    await page.goBack();
    await page.waitForFunction(() => !document.getElementById('velmora-webview'));
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  test('background and back', async () => {
    const context = await newContext(phones[2]);
    const page = await open(context, server.url + '/');
    await waitField(page, 'main', 'whatsOpen', 'lobby');
    const visibility = (state) => page.evaluate((s) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => s });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);
    await visibility('hidden');
    assert.equal(await page.evaluate(() => Module.velmoraField('main', 'soundStatus')), 'on');
    await visibility('visible');
    await page.waitForTimeout(200);
    assert.ok(await litShare(page) > 0.3);
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  test('the first tap unlocks sound', async () => {
    const context = await newContext(phones[1]);
    const page = await open(context, server.url + '/');
    await waitField(page, 'main', 'whatsOpen', 'lobby');
    assert.equal(await page.evaluate(() => !!Module.velmoraSoundUnlocked), false, 'silent before a touch');
    await machine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/spinBtn');
    assert.equal(await page.evaluate(() => !!Module.velmoraSoundUnlocked), true);
    await tapPart(page, 'gameFour/buttonCont/spinBtn');
    await page.waitForFunction(() => (Module.velmoraSoundsPlayed || 0) > 0, null, { timeout: 10000 });
    await context.close();
  });

  test('after a lost and restored WebGL context the game draws again', async () => {
    const context = await newContext(phones[1]);
    const page = await open(context, server.url + '/');
    await waitField(page, 'main', 'whatsOpen', 'lobby');
    await page.evaluate(() => {
      const gl = Module.canvas.getContext('webgl');
      window.loseExt = gl.getExtension('WEBGL_lose_context');
      window.loseExt.loseContext();
    });
    await page.waitForTimeout(300);
    await page.evaluate(() => window.loseExt.restoreContext());
    await page.waitForFunction(() => Module.velmoraMarks.restored);
    await page.waitForTimeout(800);
    assert.ok(await litShare(page) > 0.3, 'drawn again');
    await context.close();
  });

  test('a damaged profile starts from the defaults and is kept aside', async () => {
    const context = await newContext(phones[1]);
    await context.addInitScript(() => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('velmora.profile', '{"balance": 123, broken');
      }
    });
    const page = await open(context, server.url + '/');
    // The game says so in its own dialog.
    const dialog = await page.waitForSelector('#velmora-dialog');
    assert.match(await dialog.textContent(), /could not be read/);
    const items = await page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));
    const aside = Object.keys(items).filter((k) => k.startsWith('velmora.profile.damaged-'));
    assert.equal(aside.length, 1);
    assert.equal(items[aside[0]], '{"balance": 123, broken');
    assert.equal(JSON.parse(items['velmora.profile']).balance, 5000);
    await page.click('#velmora-dialog button');
    assert.equal(await page.$('#velmora-dialog'), null);
    await waitField(page, 'main', 'whatsOpen', 'lobby');
    await context.close();
  });

  test('the game starts offline after the first visit', async () => {
    const context = await newContext(phones[1]);
    const page = await open(context, server.url + '/');
    await waitField(page, 'main', 'whatsOpen', 'lobby');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(async () => {
      const keys = await caches.keys();
      if (!keys.length) return false;
      const c = await caches.open(keys[0]);
      return (await c.keys()).length > 100;
    }, null, { timeout: 30000, polling: 500 });
    await context.setOffline(true);
    await page.reload();
    await waitField(page, 'main', 'whatsOpen', 'lobby');
    assert.ok(await litShare(page) > 0.3);
    await context.close();
  });
});
