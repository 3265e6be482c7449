// Sound stays silent until the player's first tap, which unlocks it as browsers ask.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openMachine, phones, serverAndBrowser, tapPart, waitField } from '../harness.mjs';

const env = serverAndBrowser();

test('the first tap unlocks sound', async () => {
  const { page } = await env.context(phones[1], { url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  assert.equal(await page.evaluate(() => !!Module.velmoraSoundUnlocked), false, 'silent before a touch');
  await openMachine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/spinBtn');
  assert.equal(await page.evaluate(() => !!Module.velmoraSoundUnlocked), true);
  await tapPart(page, 'gameFour/buttonCont/spinBtn');
  await page.waitFor(() => (Module.velmoraSoundsPlayed || 0) > 0, undefined, { timeout: 10000 });
  assert.deepEqual(await page.errors(), []);
});
