// Same results on every front end: each scenario file the web page can play, played through its
// script entry point, gives what the headless device prints for it. The page itself says which
// commands it does not play: a scenario holding one is refused before it starts, and skipped here.
//
// All of them play in Chromium only: a scenario runs the same core with the same numbers in every
// engine, so three engines would check the same thing three times over. Firefox and WebKit play one,
// for the script entry point itself.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { engine, phones, serverAndBrowser } from '../harness.mjs';

const scenarios = process.env.VELMORA_SCENARIOS;
const headless = process.env.VELMORA_HEADLESS;

// debug/: the test builds' debug buttons, which the shipped web game leaves untappable.
// access/tables.scn: it steps the game's own focus through the tables' rows; on the page the
// browser's focus is the one that moves and the game's follows the page's layer (the tables there
// are the layer's, read by a screen reader's table commands: access.test.mjs checks them).
const all = fs.readdirSync(scenarios, { recursive: true })
  .filter((f) => f.endsWith('.scn') && !f.startsWith('debug/') && f !== 'access/tables.scn').sort();
const played = engine.name === 'chromium' ? all : ['spin/bet_check.scn'];

// Frames of the game's clock played for each frame the browser draws: eight seconds, so that a
// scenario that waits an hour takes seconds. The game steps one frame at a time all the same.
const steps = 480;

const env = serverAndBrowser();

for (const name of played) {
  test(`${name} plays as on the headless device`, async (t) => {
    const file = path.join(scenarios, name);
    const text = fs.readFileSync(file, 'utf8');
    const { context, page } = await env.context(phones[1], {
      init: { fn: (s) => { window.velmoraScript = s; }, arg: { name: file, text, steps } }, url: env.server.url + '/',
    });
    const got = await page.waitFor(() => window.Module && Module.velmoraScriptResult, undefined,
                                   { timeout: 120000, polling: 250 });
    await context.close();
    const refused = /: the web page does not play (.+)$/m.exec(got.output);
    if (got.outcome === 2 && refused) {
      t.skip(`the web page does not play ${refused[1]}`);
      return;
    }
    let expected;
    try {
      expected = { outcome: 0, output: execFileSync(headless, [file]).toString() };
    } catch (e) {
      expected = { outcome: e.status, output: e.stdout.toString() };
    }
    // The headless runner ends with its count line; the failures before it must be the same.
    const lines = expected.output.split('\n').filter((l) => l && !/^\d+ passed, \d+ failed$/.test(l));
    assert.equal(got.outcome, expected.outcome, got.output);
    assert.deepEqual(got.output.split('\n').filter(Boolean), lines);
  });
}
