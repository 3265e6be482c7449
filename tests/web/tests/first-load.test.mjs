// The first load as a player meets it on each phone: the splash, then the lobby, drawn on a canvas
// of the screen's own pixels, with nothing going wrong in the page.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { field, litShare, phones, serverAndBrowser, sleep, waitField } from '../harness.mjs';

const env = serverAndBrowser();

for (const phone of phones) {
  test(`splash then lobby on ${phone.name}`, async () => {
    const { page } = await env.context(phone, { url: env.server.url + '/' });
    await page.waitFor(() => window.Module && Module.velmoraMarks && Module.velmoraMarks.firstPicture);
    assert.equal(await field(page, 'main', 'splashPage'), 'set');
    assert.ok(await litShare(page) > 0.3, 'the splash is drawn');
    await waitField(page, 'main', 'whatsOpen', 'lobby');
    await sleep(500);
    assert.ok(await litShare(page) > 0.3, 'the lobby is drawn');
    const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
    assert.deepEqual(size, [Math.round(phone.width * phone.scale), Math.round(phone.height * phone.scale)],
                     'the canvas is the viewport in device pixels');
    assert.deepEqual(await page.errors(), []);
  });
}
