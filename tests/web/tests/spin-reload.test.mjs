// A spin takes its stake at once, its settled balance outlives a reload, and a reload mid-spin
// completes the spin.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { field, openMachine, part, phones, serverAndBrowser, sleep, storedProfile, tapPart, waitField } from '../harness.mjs';

const env = serverAndBrowser();

// The next load is over once the lobby shows, or the machine of a wheel the spin won and left
// unspun: that start opens it with the wheel up, for the player to spin.
async function reloaded(page) {
  await page.waitFor(() => window.Module && Module.velmoraField &&
                           ['lobby', 'machine'].includes(Module.velmoraField('main', 'whatsOpen')), [],
                     { timeout: 90000 });
  if ((await field(page, 'main', 'whatsOpen')) === 'machine') {
    assert.ok(await part(page, 'spinWheel/spinWheelBtn'), 'a machine opened at the start offers a wheel won');
  }
}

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
  await reloaded(page);
  assert.equal((await storedProfile(page)).balance, settled);
  assert.deepEqual(await page.errors(), []);
});

// A reload is the page's kill: one while the reels turn completes the spin at the next load with the
// outcome written with its bet, nothing drawn again, its history row whole.
test('a reload while the reels turn completes the spin at the next load', async () => {
  const { page } = await env.context(phones[1], { url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  await openMachine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/spinBtn');
  const before = (await storedProfile(page)).balance;
  await tapPart(page, 'gameFour/buttonCont/spinBtn');
  await page.waitFor(() => JSON.parse(localStorage.getItem('velmora.profile')).spinInProgress);
  const spinning = await storedProfile(page);
  await page.reload();
  // machine bet stop stop stop win multiplier wheel row
  const [, bet, s1, s2, s3, win] = spinning.spinInProgress.split(' ').map(Number);
  assert.equal(spinning.balance, before - bet, 'the bet is taken in the flush that writes the spin');
  await reloaded(page);
  const after = await storedProfile(page);
  assert.equal(after.balance, before - bet + win);
  assert.equal(after.spinInProgress, undefined);
  assert.equal(after.ledgerDue, undefined);
  const newest = after.spinHistory.split(';').pop().split(',');
  assert.deepEqual(newest.slice(3, 8).map(Number), [s1 * 2, s2 * 2, s3 * 2, bet, win], 'its row is whole');
  assert.deepEqual(await page.errors(), []);
});
