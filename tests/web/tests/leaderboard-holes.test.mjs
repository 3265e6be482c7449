// The leaderboard's frame lies over the game; only the game's close button over it takes taps,
// through a hole in the frame. Buttons beneath the leaderboard's backdrop (the settings overlay's,
// when it was opened from there) make no holes: the frame is whole there.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { field, part, phones, serverAndBrowser, tapPart, waitField } from '../harness.mjs';

const env = serverAndBrowser();

test('opened from the settings overlay, the frame has a hole for its close button only', async () => {
  const { page } = await env.context(phones[0], { url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  await tapPart(page, 'lobby/settingsBtn');
  await waitField(page, 'main', 'settingPage', 'set');
  const beneath = [];
  for (const p of ['settings/soundOnOff', 'settings/notificationBtn', 'settings/leaderBoard']) beneath.push(await part(page, p));
  await tapPart(page, 'settings/leaderBoard');
  await page.waitFor(() => document.getElementById('velmora-webview')?.style.visibility === '');
  const hit = (r) => page.evaluate((q) => document.elementFromPoint(q.x + q.w / 2, q.y + q.h / 2)?.id, r);
  for (const r of beneath) assert.equal(await hit(r), 'velmora-webview', `no hole at ${JSON.stringify(r)}`);
  // The frame's clip path: its outline, then one square per hole.
  const holes = await page.evaluate(() => {
    const s = document.getElementById('velmora-webview').style, d = s.clipPath || s.webkitClipPath || '';
    return { d, n: d ? d.split('M').length - 2 : 0 };
  });
  const close = await part(page, 'closeButtonBtn');
  assert.equal(await hit(close), 'canvas', 'the close button takes taps');
  const frame = await page.evaluate(() => {
    const b = document.getElementById('velmora-webview').getBoundingClientRect();
    return { x: b.x, y: b.y, w: b.width, h: b.height };
  });
  const overlaps = close.x < frame.x + frame.w && close.x + close.w > frame.x && close.y < frame.y + frame.h &&
    close.y + close.h > frame.y;
  assert.equal(holes.n, overlaps ? 1 : 0, `holes in the frame: ${holes.d}`);
  assert.equal(await field(page, 'main', 'leaderBoardOn'), 'true');
});

// On the narrowest phone the frame is 289 CSS px wide: the page fits it without a sideways scroll,
// and the table starts inside the frame, its first row in sight without scrolling.
test('on a 360 px phone the leaderboard fits its frame, the table in sight', async () => {
  const { page } = await env.context(phones[0], { url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  await tapPart(page, 'lobby/settingsBtn');
  await waitField(page, 'main', 'settingPage', 'set');
  await tapPart(page, 'settings/leaderBoard');
  const fit = await page.waitFor(() => {
    const frame = document.getElementById('velmora-webview'), doc = frame?.contentDocument;
    const row = doc?.querySelector('tbody tr');
    if (!row || frame.style.visibility !== '') return null;
    const html = doc.documentElement;
    return { frameWidth: frame.getBoundingClientRect().width, frameHeight: frame.getBoundingClientRect().height,
             scrollWidth: html.scrollWidth, clientWidth: html.clientWidth,
             tableTop: doc.querySelector('table').getBoundingClientRect().top, rowBottom: row.getBoundingClientRect().bottom };
  }, undefined, { timeout: 20000 });
  console.log('DEBUG', fit);
  assert.ok(fit.scrollWidth <= fit.clientWidth, `scroll width ${fit.scrollWidth} in ${fit.clientWidth} px`);
  assert.ok(fit.rowBottom <= fit.frameHeight, `the first row ends at ${fit.rowBottom} of ${fit.frameHeight} px`);
});
