// A page opened with ?record keeps the player's session as a scenario file, and the headless device
// replays it to the same profile.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { openMachine, phones, serverAndBrowser, tapPart, sleep, waitField } from '../harness.mjs';

const headless = process.env.VELMORA_HEADLESS;

const env = serverAndBrowser();

test('a recorded session holds the taps and replays headless to the same profile', async () => {
  const { context, page: plain } = await env.context(phones[1], { url: env.server.url + '/' });
  await waitField(plain, 'main', 'whatsOpen', 'lobby');
  assert.equal(await plain.evaluate(() => Module.velmoraRecording()), null, 'no recording unless asked for');

  // A browser of its own for the recorded session: the game plays in one tab at a time, and
  // WebKit's test window lets go of a closed tab's lock only when its session ends.
  await context.close();
  const { context: recorded, page } = await env.context(phones[1], { url: env.server.url + '/?record' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  await openMachine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/spinBtn');
  await tapPart(page, 'gameFour/buttonCont/spinBtn');
  await sleep(4000);
  await page.press('Escape');
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  const text = await page.evaluate(() => Module.velmoraRecording());
  assert.deepEqual(await page.errors(), []);
  await recorded.close();

  const lines = text.split('\n');
  for (const line of ['start', 'tap lobby/iconHolder/game6', 'tap gameFour/buttonCont/spinBtn', 'key back'])
    assert.ok(lines.includes(line), `${line} in\n${text}`);
  assert.ok(lines.some((l) => /^expect store\.balance \d+$/.test(l)), text);
  assert.ok(!text.includes('testAd'), "the ad's own taps are no taps of the game");

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-record-'));
  const file = path.join(dir, 'session.scn');
  fs.writeFileSync(file, text);
  const replay = spawnSync(headless, [file]);
  assert.equal(replay.status, 0, `${replay.stdout}${replay.stderr}\n${text}`);
});
