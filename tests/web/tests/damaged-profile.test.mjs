// A profile that cannot be read is kept aside, play starts from the defaults, and the game says so.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { phones, serverAndBrowser, tapElement, waitField } from '../harness.mjs';

const env = serverAndBrowser();

test('a damaged profile starts from the defaults and is kept aside', async () => {
  const init = { fn: () => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('velmora.profile', '{"balance": 123, broken');
    }
  } };
  const { page } = await env.context(phones[1], { init, url: env.server.url + '/' });
  const text = await page.waitFor(() => document.getElementById('velmora-dialog')?.textContent);
  assert.match(text, /could not be read/);
  const items = await page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));
  const aside = Object.keys(items).filter((k) => k.startsWith('velmora.profile.damaged-'));
  assert.equal(aside.length, 1);
  assert.equal(items[aside[0]], '{"balance": 123, broken');
  assert.equal(JSON.parse(items['velmora.profile']).balance, 5000);
  await tapElement(page, '#velmora-dialog button');
  await page.waitFor(() => !document.getElementById('velmora-dialog'));
  await waitField(page, 'main', 'whatsOpen', 'lobby');
});
