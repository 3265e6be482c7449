// axe-core (tests/web's own pinned copy) finds no accessibility violation on any screen of the web
// game: the splash, the lobby, a machine, each pop-up and the settings overlay. Each screen past the
// splash is put up by a script on the page, which then holds still while axe reads it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { engine, phones, serverAndBrowser, sleep } from '../harness.mjs';

const env = serverAndBrowser();
// axe reads the page's own elements, which are the same in every engine. In WebKit the game page's
// web process crashes now and then whether axe runs or not: with axe left out, webkit-phone still
// reported "ended: crashed" in each of two runs of four pages. A WebDriver call in flight then loses
// the session ("page crash or hang"), most often axe's, the longest. With color-contrast off it
// crashes the same, and while the process lives axe finds no violation in 0.2-0.4 s. So Chromium
// and Firefox check it.
const skip = engine.name === 'webkit'
  ? "WebKit's web process for the game's page crashes at times with or without axe; checked in chromium and firefox"
  : false;
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

async function violations(page) {
  await page.evaluate((source) => { (0, eval)(source); }, axeSource);
  return page.evaluate(() => window.axe.run(document).then((r) => r.violations.map(
    (v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`)));
}

// The lobby, a machine, and every pop-up and overlay over it, as a script puts them up (without
// ads: a test ad's card would cover the machine until its close button shows).
const machine = 'noads\nstart\nwait 4000\nopen gameOne\nwait 600\n';
const screens = [
  ['the lobby', 'start\nwait 4000\n'],
  ['a machine', machine],
  ['the settings overlay', `${machine}tap gameOne/buttonCont/settingBtn\nwait 300\n`],
  ['the pays pop-up', `${machine}tap gameOne/infoBtn\nwait 300\n`],
  ['the history pop-up', `${machine}tap gameOne/infoBtn\ntap infoPopUp/historyBtn\nwait 300\n`],
  ...['levelUpMsg', 'spinWheel', 'spinWheelPopUp', 'DONGame', 'miniGame', 'congratsPageMc', 'ratePage', 'bigWinMc']
    .map((clip) => [`the ${clip} pop-up`, `${machine}show ${clip}\nwait 300\n`]),
];

test('the splash has no violation', { skip }, async () => {
  const { page } = await env.context(phones[0], { url: env.server.url + '/' });
  await page.waitFor(() => window.Module && Module.velmoraMarks && Module.velmoraMarks.firstPicture, null,
                     { timeout: 90000 });
  assert.equal(await page.evaluate(() => Module.velmoraField('main', 'splashPage')), 'set');
  assert.deepEqual(await violations(page), []);
});

for (const [name, script] of screens) {
  test(`${name} has no violation`, { skip }, async () => {
    const init = { fn: (s) => { window.velmoraScript = s; }, arg: { name: 'axe.scn', text: script } };
    const { page } = await env.context(phones[0], { init, url: env.server.url + '/' });
    await page.waitFor(() => window.Module && Module.velmoraScriptResult, null, { timeout: 120000 });
    assert.equal((await page.evaluate(() => Module.velmoraScriptResult)).outcome, 0);
    await sleep(200);
    assert.ok(await page.evaluate(() => document.querySelectorAll('.vm-control').length) > 0, 'controls on the page');
    assert.deepEqual(await violations(page), []);
  });
}
