// A spin takes its stake at once and the settled balance outlives a reload.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openMachine, phones, serverAndBrowser, sleep, storedProfile, tapPart, waitField } from '../harness.mjs';

const env = serverAndBrowser();

test('a tile opens its machine, a spin changes the balance, a reload keeps it', async () => {
  const { page } = await env.context(phones[1], { url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  assert.equal((await storedProfile(page)).balance, 5000);
  await openMachine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/spinBtn');
  await tapPart(page, 'gameFour/buttonCont/spinBtn');
  await page.waitFor(() => JSON.parse(localStorage.getItem('velmora.profile')).balance !== 5000);
  const balance = (await storedProfile(page)).balance;
  assert.ok(balance < 5000, `the stake is taken: ${balance}`);
  await sleep(4000);
  const settled = (await storedProfile(page)).balance;
  await page.reload();
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  assert.equal((await storedProfile(page)).balance, settled);
  assert.deepEqual(await page.errors(), []);
});
