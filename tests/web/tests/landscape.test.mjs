// The game is portrait. A phone turned on its side is asked to turn back; turned back, the game
// lays out again for the upright screen, with nothing cut off.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { engine, openMachine, part, phones, serverAndBrowser, sleep, waitField } from '../harness.mjs';

const env = serverAndBrowser();

const turnShown = (page) => page.evaluate(() => {
  const t = document.getElementById('velmora-turn');
  return getComputedStyle(t).display !== 'none' && document.elementFromPoint(innerWidth / 2, innerHeight / 2)?.closest('#velmora-turn') === t;
});

// WebKit's phone window, once made wider, keeps its width under Xvfb without a window manager: it
// cannot be turned back upright there.
const fixedWindow = engine.name === 'webkit' && 'the phone window cannot be turned back upright';

test('turned to landscape with a machine open, and back', { skip: fixedWindow }, async () => {
  const phone = phones[2];
  const { page } = await env.context(phone, { url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  assert.equal(await turnShown(page), false, 'upright: the game itself');
  await openMachine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/spinBtn');
  await page.resize(phone.height, phone.width);
  await sleep(500);
  assert.equal(await turnShown(page), true, 'on its side: asked to turn back');
  await page.resize(phone.width, phone.height);
  await sleep(500);
  assert.equal(await turnShown(page), false);
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height, innerWidth, innerHeight]);
  assert.deepEqual(size.slice(0, 2), [Math.round(phone.width * phone.scale), Math.round(phone.height * phone.scale)]);
  // Every control of the machine's bar whole on the screen again.
  for (const p of ['gameFour/buttonCont/spinBtn', 'gameFour/buttonCont/leaderBoardBtn']) {
    const r = await part(page, p);
    assert.ok(r && r.x >= 0 && r.y >= 0 && r.x + r.w <= size[2] + 0.5 && r.y + r.h <= size[3] + 0.5, `${p} ${JSON.stringify(r)}`);
  }
  assert.deepEqual(await page.errors(), []);
});
