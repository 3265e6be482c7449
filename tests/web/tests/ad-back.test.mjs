// A shown ad is a screen of its own, as on a phone: the browser's back button closes it once it may
// be closed and never reaches the game behind it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { field, goBack, openMachine, part, phones, serverAndBrowser, sleep, tapPart, waitField } from '../harness.mjs';

const env = serverAndBrowser();

test('the back button on a shown video ad closes it, and the machine stays', async () => {
  const { page } = await env.context(phones[1], { url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  await openMachine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/videoBtn');
  await tapPart(page, 'gameFour/buttonCont/videoBtn');
  // A video ad may be skipped at once: its close button shows from the start.
  await page.waitFor(() => Module.velmoraPart('testAd/closeBtn'));
  await goBack(page);
  await page.waitFor(() => !Module.velmoraPart('testAd'));
  await sleep(300);
  assert.equal(await field(page, 'main', 'whatsOpen'), 'machine', 'the machine stays open behind the ad');
  assert.ok(await part(page, 'gameFour/buttonCont/spinBtn'));
  assert.deepEqual(await page.errors(), []);
});
