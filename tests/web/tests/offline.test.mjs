// After the first visit the service worker holds the game: it starts with the server gone.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { engine, litShare, phones, startServer, waitField } from '../harness.mjs';

let browser, server;
after(async () => {
  await browser?.close();
  server?.stop();
});

test('the game starts offline after the first visit', async () => {
  // A server of its own, stopped mid-test: no network answers, in every engine alike.
  server = await startServer();
  browser = await engine.launch();
  const context = await browser.newContext(phones[1]);
  const page = await context.newPage();
  await page.goto(server.url + '/');
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await page.waitFor(async () => {
    const keys = await caches.keys();
    if (!keys.length) return false;
    const c = await caches.open(keys[0]);
    return (await c.keys()).length > 100;
  }, undefined, { timeout: 30000, polling: 500 });
  server.stop();
  await page.reload();
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  assert.ok(await litShare(page) > 0.3);
  await context.close();
});
