// After the first visit the service worker holds the game: it starts with the server gone, and
// plays every machine.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { engine, litShare, openMachine, phones, startServer, waitField } from '../harness.mjs';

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
  // The worker keeps the game and the lobby from its installation, and the rest of the build once
  // the lobby shows: it says when it holds all of it.
  await page.waitFor(() => Module.velmoraKept, undefined, { timeout: 60000, polling: 250 });
  server.stop();
  await page.reload();
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  assert.ok(await litShare(page) > 0.3);
  // A machine never opened before shows its pictures too.
  await openMachine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/spinBtn');
  assert.ok(await litShare(page, [0.2, 0.6]) > 0.3, 'the machine is drawn');
  await context.close();
});
