// Same results on every front end: scenario files played by the web page through its script entry
// point give what the headless device prints for them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { phones, serverAndBrowser } from '../harness.mjs';

const scenarios = process.env.VELMORA_SCENARIOS;
const headless = process.env.VELMORA_HEADLESS;
// Scenarios whose commands the page plays (no restart, store reports, sound lengths or logs).
const chosen = ['screen/tall_2220.scn', 'spin/bet_check.scn', 'hourly/countdown.scn', 'bonus/double_or_nothing_lost.scn',
                'credits/reward_mid_spin.scn', 'draw/force_wheel_five.scn', 'lobby/unlocks_first_start.scn',
                'progress/level_up_badge.scn', 'spin/nudge_up_and_down.scn'];

const env = serverAndBrowser();

for (const name of chosen) {
  test(`${name} plays as on the headless device`, async () => {
    const file = path.join(scenarios, name);
    const text = fs.readFileSync(file, 'utf8');
    let expected;
    try {
      expected = { outcome: 0, output: execFileSync(headless, [file]).toString() };
    } catch (e) {
      expected = { outcome: e.status, output: e.stdout.toString() };
    }
    const context = await env.browser.newContext(phones[1]);
    const page = await context.newPage();
    await page.addInitScript((s) => { window.velmoraScript = s; }, { name: file, text });
    await page.goto(env.server.url + '/');
    await page.waitForFunction(() => window.Module && Module.velmoraScriptResult, null, { timeout: 120000 });
    const got = await page.evaluate(() => Module.velmoraScriptResult);
    await context.close();
    // The headless runner ends with its count line; the failures before it must be the same.
    const lines = expected.output.split('\n').filter((l) => l && !/^\d+ passed, \d+ failed$/.test(l));
    assert.equal(got.outcome, expected.outcome, got.output);
    assert.deepEqual(got.output.split('\n').filter(Boolean), lines);
  });
}
