// A phone may take the GPU away from a page in the background: the game draws again once it
// gives it back.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { litShare, phones, serverAndBrowser, sleep, waitField } from '../harness.mjs';

const env = serverAndBrowser();

test('after a lost and restored WebGL context the game draws again', async () => {
  const { page } = await env.context(phones[1], { url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  await page.evaluate(() => {
    const gl = Module.canvas.getContext('webgl');
    window.loseExt = gl.getExtension('WEBGL_lose_context');
    window.loseExt.loseContext();
  });
  await sleep(300);
  await page.evaluate(() => window.loseExt.restoreContext());
  await page.waitFor(() => Module.velmoraMarks.restored);
  await sleep(800);
  assert.ok(await litShare(page) > 0.3, 'drawn again');
});
