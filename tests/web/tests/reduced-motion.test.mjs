// The browser's reduced-motion setting (prefers-reduced-motion) turns the game's calm motion on,
// and the settings overlay's switch shows it; once the player sets the switch, their choice holds
// whatever the browser says.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { field, onlyIn, phones, serverAndBrowser, storedProfile, tapPart, waitField } from '../harness.mjs';

const env = serverAndBrowser();

// Puppeteer emulates media features over CDP, under WebDriver BiDi too, which Firefox does not
// speak; WebKitWebDriver has no command for it. The page reads the setting through matchMedia, the
// same in every engine.
const why = 'only Chromium can emulate prefers-reduced-motion here (CDP Emulation.setEmulatedMedia)';

const calmSwitch = (page) => page.evaluate(() =>
  [...document.querySelectorAll('#velmora-controls [role=switch]')].find((b) => b.textContent === 'Calm motion')
    ?.getAttribute('aria-checked') ?? null);

test('prefers-reduced-motion turns calm motion on until the player chooses', { skip: onlyIn('chromium', why) },
  async () => {
    const { page } = await env.context(phones[0], { url: env.server.url + '/' });
    await waitField(page, 'main', 'whatsOpen', 'lobby');
    assert.equal(await field(page, 'main', 'calmMotion'), 'false');
    await page.raw.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    assert.equal(await field(page, 'main', 'calmMotion'), 'true');
    await tapPart(page, 'lobby/settingsBtn');
    await page.waitFor(() => Module.velmoraPart('settings/calmMotionBtn'));
    await page.waitFor(() => document.querySelector('#velmora-controls [role=switch]'));
    assert.equal(await calmSwitch(page), 'true');
    // The player turns it off: stored, and it holds over the browser's setting.
    await tapPart(page, 'settings/calmMotionBtn');
    await waitField(page, 'main', 'calmMotion', 'false');
    assert.equal((await storedProfile(page)).calmMotion, false);
    await page.waitFor(() => [...document.querySelectorAll('#velmora-controls [role=switch]')]
      .find((b) => b.textContent === 'Calm motion')?.getAttribute('aria-checked') === 'false');
    assert.deepEqual(await page.errors(), []);
  });
