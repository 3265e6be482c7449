// The page asks for the permission to notify only inside a tap that serves the reminder: browsers
// refuse a request made without the player's gesture, and Chrome then never lets the page ask again.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { part, phones, serverAndBrowser, sleep, tapPart, waitField } from '../harness.mjs';

const env = serverAndBrowser();

// Each request as the page makes it: whether the player's gesture was active then. The browser's
// own prompt is left out (a test cannot answer it); the request counts as granted.
const spy = { fn: () => {
  if (!('Notification' in window)) return;
  let state = 'default';
  window.velmoraAsks = [];
  Object.defineProperty(Notification, 'permission', { configurable: true, get: () => state });
  Notification.requestPermission = () => {
    window.velmoraAsks.push(navigator.userActivation ? navigator.userActivation.isActive : 'no userActivation');
    state = 'granted';
    return Promise.resolve(state);
  };
} };
const asks = (page) => page.evaluate(() => window.velmoraAsks);

test('not at load; the tap that collects the hourly bonus asks, once', async () => {
  const { page } = await env.context(phones[1], { init: spy, url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  await sleep(500);
  assert.deepEqual(await asks(page), [], 'nothing asked at load');
  await page.waitFor(() => Module.velmoraPart('lobby/hourlyBonusMc/collectBtn'));
  await tapPart(page, 'lobby/hourlyBonusMc/collectBtn');
  await page.waitFor(() => window.velmoraAsks.length > 0, undefined, { timeout: 5000 });
  assert.deepEqual(await asks(page), [true], 'asked inside the tap');
  assert.deepEqual(await page.errors(), []);
});

test('turning the alerts on asks inside that tap', async () => {
  const { page } = await env.context(phones[0], { init: spy, url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  await tapPart(page, 'lobby/settingsBtn');
  await waitField(page, 'main', 'settingPage', 'set');
  await page.waitFor(() => Module.velmoraPart('settings/notificationBtn'));
  await tapPart(page, 'settings/notificationBtn');  // off
  await sleep(300);
  assert.deepEqual(await asks(page), [], 'turning them off asks nothing');
  await tapPart(page, 'settings/notificationBtn');  // on
  await page.waitFor(() => window.velmoraAsks.length > 0, undefined, { timeout: 5000 });
  assert.deepEqual(await asks(page), [true]);
  assert.ok(await part(page, 'settings/notificationBtn'));
  assert.deepEqual(await page.errors(), []);
});
