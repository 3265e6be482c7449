// The browser's back button is the phone's back key: it closes the settings overlay and the
// leaderboard, whose page shows in a frame over the game with the player's own row.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { field, goBack, openMachine, part, phones, serverAndBrowser, storedProfile, tapPart, waitField } from '../harness.mjs';

const env = serverAndBrowser();

// What the leaderboard frame shows once its page is in (same origin, so the page reads it): the
// player's line, the device it names and the player's own row with its cells and background.
const boardPage = (page) => page.waitFor(() => {
  const doc = document.getElementById('velmora-webview')?.contentDocument;
  const you = doc && doc.querySelector('.you');
  if (!you || !you.querySelector('small')) return null;
  const rank = /rank #([\d,]+)/.exec(you.textContent);
  const row = rank && doc.getElementById(`r${rank[1].replace(/,/g, '')}`);
  return {
    you: you.textContent,
    rank: rank && rank[1],
    alias: you.querySelector('b')?.textContent,
    device: you.querySelector('small').textContent,
    row: row && { cells: [...row.cells].map((c) => c.textContent),
                  background: doc.defaultView.getComputedStyle(row.cells[1]).backgroundColor },
  };
}, undefined, { timeout: 15000 });

test('history back closes the settings overlay and the leaderboard', async () => {
  const { page } = await env.context(phones[0], { url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  await tapPart(page, 'lobby/settingsBtn');
  await waitField(page, 'main', 'settingPage', 'set');
  await goBack(page);
  await waitField(page, 'main', 'settingPage', 'unset');
  // The leaderboard: a post, then the server's page in a frame with the player's row.
  await openMachine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/leaderBoardBtn');
  const balance = (await storedProfile(page)).balance;
  await tapPart(page, 'gameFour/buttonCont/leaderBoardBtn');
  await page.waitFor(() => document.getElementById('velmora-webview'));
  await page.waitFor(() => (Module.velmoraPosts || 0) >= 1);
  const deviceId = await page.evaluate(() => localStorage.getItem('velmora.deviceId'));
  assert.ok(deviceId && deviceId.length === 32, 'a device ID made once');
  const board = await boardPage(page);
  assert.equal(board.device, `Device ${deviceId}`, 'the page is this device\'s');
  assert.match(board.you, /^You are .+, rank #[\d,]+ of [\d,]+\./, 'the player is on the board');
  assert.ok(board.row, 'the player\'s row is in the table');
  assert.deepEqual(board.row.cells, [board.rank, board.alias, balance.toLocaleString('en-US'), '1']);
  assert.equal(board.row.background, 'rgb(255, 213, 74)', 'the player\'s row is the highlighted one');
  // The game's close button over the frame takes a finger's tap: the frame has a hole there, and
  // only there.
  const close = await part(page, 'closeButtonBtn');
  assert.ok(close, 'the close button is on the stage');
  const hit = (x, y) => page.evaluate(([px, py]) => document.elementFromPoint(px, py)?.id, [x, y]);
  const box = await page.evaluate(() => {
    const b = document.getElementById('velmora-webview').getBoundingClientRect();
    return { x: b.x, y: b.y, width: b.width, height: b.height };
  });
  assert.equal(await hit(box.x + box.width / 2, box.y + box.height / 2), 'velmora-webview');
  assert.equal(await hit(close.x + close.w / 2, close.y + close.h / 2), 'canvas');
  await tapPart(page, 'closeButtonBtn');
  await page.waitFor(() => !document.getElementById('velmora-webview'));
  await waitField(page, 'main', 'leaderBoardOn', 'false');
  assert.equal(await field(page, 'main', 'whatsOpen'), 'machine');
  // Opened again, the browser's back button closes it.
  await tapPart(page, 'gameFour/buttonCont/leaderBoardBtn');
  await page.waitFor(() => document.getElementById('velmora-webview'));
  assert.match((await boardPage(page)).you, /rank #[\d,]+ of/);
  await goBack(page);
  await page.waitFor(() => !document.getElementById('velmora-webview'));
  assert.deepEqual(await page.errors(), []);
});
