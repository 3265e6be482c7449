// A page sent to the background and brought back draws again and keeps its settings.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { field, litShare, phones, serverAndBrowser, sleep, waitField } from '../harness.mjs';

const env = serverAndBrowser();

test('background and back', async () => {
  const { page } = await env.context(phones[2], { url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  const visibility = (state) => page.evaluate((s) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => s });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
  await visibility('hidden');
  assert.equal(await field(page, 'main', 'soundStatus'), 'on');
  await visibility('visible');
  await sleep(200);
  assert.ok(await litShare(page) > 0.3);
  assert.deepEqual(await page.errors(), []);
});
