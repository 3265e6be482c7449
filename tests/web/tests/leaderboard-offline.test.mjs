// With the score server out of reach the leaderboard's frame shows the game's own page saying so,
// not the browser's error page.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { engine, phones, startServer, tapPart, waitField } from '../harness.mjs';

let browser, server;
after(async () => {
  await browser?.close();
  server?.stop();
});

test('the leaderboard offline says the server cannot be reached', async () => {
  // A server of its own, stopped once the game is in: the leaderboard's page has nowhere to come from.
  server = await startServer();
  browser = await engine.launch();
  const context = await browser.newContext(phones[0]);
  const page = await context.newPage();
  await page.goto(server.url + '/');
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  server.stop();
  await tapPart(page, 'lobby/settingsBtn');
  await waitField(page, 'main', 'settingPage', 'set');
  await tapPart(page, 'settings/leaderBoard');
  const text = await page.waitFor(() => {
    const doc = document.getElementById('velmora-webview')?.contentDocument;
    return doc && doc.body && /cannot be reached/.test(doc.body.textContent) && doc.body.textContent;
  }, undefined, { timeout: 20000 }).catch((e) => `no page of the game's: ${e.message}`);
  assert.match(text, /Leaderboard unavailable.*127\.0\.0\.1:\d+.*cannot be reached/s);
  await context.close();
});
