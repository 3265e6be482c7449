// The web game as a screen reader and the keyboard meet it: what Chromium's accessibility tree
// names on each screen, and a game played by keys alone from the lobby to a counted win, the pays
// pop-up and back.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { adCloseShown, engine, field, onlyIn, openMachine, part, phones, serverAndBrowser, sleep, tapPart, waitField } from '../harness.mjs';

const env = serverAndBrowser();

// The nodes of Chromium's own accessibility tree that a screen reader meets (read over CDP:
// Chromium only).
async function axNodes(page) {
  const cdp = await page.raw.createCDPSession();
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  return nodes.filter((n) => !n.ignored);
}

// The controls of the accessibility tree as [role, name, disabled?, checked?] in tree order.
async function axControls(page) {
  const prop = (n, name) => (n.properties || []).find((p) => p.name === name)?.value?.value;
  return (await axNodes(page)).filter((n) => ['button', 'switch'].includes(n.role?.value))
    .map((n) => ({ role: n.role.value, name: n.name?.value, disabled: !!prop(n, 'disabled'), checked: prop(n, 'checked') }));
}

const focusedName = (page) => page.evaluate(() => document.activeElement?.textContent ?? null);
// What the live region was given, and what it holds now.
const announced = (page) => page.evaluate(() => Module.velmoraAnnounced || []);
const liveText = (page) => page.evaluate(() => document.getElementById('velmora-live').textContent);

// A table of the accessibility tree by its name: each row's cells as [role, name], in order.
async function axTable(page, name) {
  const nodes = await axNodes(page);
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const under = (n, role) => (n.childIds || []).map((id) => byId.get(id)).filter(Boolean)
    .flatMap((c) => (role.includes(c.role?.value) ? [c] : under(c, role)));
  const table = nodes.find((n) => n.role?.value === 'table' && n.name?.value === name);
  if (!table) return null;
  return under(table, ['row']).map((r) => under(r, ['cell', 'columnheader']).map((c) => [c.role.value, c.name?.value]));
}

// Reads the tree until what it reads passes, and gives the last reading: the tree follows the
// page a frame or more behind, and a pop-up may wait for its pictures before it shows.
async function axUntil(page, read, ok, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await read(page);
    if (ok(value) || Date.now() > end) return value;
    await sleep(100);
  }
}

// The lobby is up and drawn with its pictures, so it takes keys at once.
async function lobbyDrawn(page) {
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  await page.waitFor(() => Module.velmoraMarks && Module.velmoraMarks['shown lobby'], null, { timeout: 30000 });
}

// Waits until the page's focus is on the control of that name.
const focusReaches = (page, name) => page.waitFor((n) => document.activeElement?.textContent === n, name, { timeout: 15000 });

// Every static text the accessibility tree reads, in order.
const axTexts = async (page) => (await axNodes(page)).filter((n) => n.role?.value === 'StaticText').map((n) => n.name?.value);

async function press(page, key, times = 1) {
  for (let i = 0; i < times; ++i) {
    await page.press(key);
    await sleep(60);
  }
}

// Tabs (or Shift+Tabs) until the focused control has that name.
async function tabTo(page, name, key = 'Tab') {
  for (let i = 0; i < 40; ++i) {
    if ((await focusedName(page)) === name) return;
    await press(page, key);
  }
  throw new Error(`Tab never reached ${name}; at ${await focusedName(page)}`);
}

// The machine may greet the player with a test ad: its close button comes after 2 s, by keys too.
async function passTestAd(page) {
  await sleep(2500);
  if (await page.evaluate(() => Module.velmoraPart('testAd'))) {
    await adCloseShown(page);
    await tabTo(page, 'Close');
    await press(page, 'Enter');
    await page.waitFor(() => !Module.velmoraPart('testAd'));
  }
}

// A spin that lands on the prize wheel puts it up: Space turns it (its button is the screen's
// main one), and its prize is collected by Tab and Enter.
async function playWheelByKeys(page) {
  const before = Number(await field(page, 'machine', 'totalSpin'));
  await press(page, 'Space');
  await page.waitFor(() => Module.velmoraPart('spinWheelPopUp/collectBtn'), undefined, { timeout: 20000 });
  await tabTo(page, 'Collect');
  await press(page, 'Enter');
  await page.waitFor((n) => Number(Module.velmoraField('machine', 'totalSpin')) > n, before, { timeout: 20000 });
  await page.evaluate(() => document.activeElement?.blur());
}

describe('a screen reader', () => {
  test('meets every control of the lobby named, where it is drawn',
       { skip: onlyIn('chromium', 'the accessibility tree is read over CDP') }, async () => {
    const { page } = await env.context(phones[0], { url: env.server.url + '/' });
    await lobbyDrawn(page);
    const controls = await axControls(page);
    const names = controls.map((c) => c.name);
    assert.equal(names[0], 'Settings');
    assert.ok(names.includes('Sapphire Stars'), names.join(', '));
    const locked = controls.find((c) => c.name === 'Sunset Wilds, locked, unlocks at level 3');
    assert.ok(locked && locked.disabled, 'a locked machine says so');
    assert.ok(!controls.find((c) => c.name === 'Sapphire Stars').disabled);
    // The figures read as text: the credits, the level.
    const texts = await axTexts(page);
    assert.ok(texts.includes('Credits 5,000') && texts.includes('Level 1'), texts.join(' | '));
    // The element lies over the drawn tile.
    const [el, art] = await page.evaluate(() => {
      const b = [...document.querySelectorAll('.vm-control')].find((e) => e.textContent === 'Sapphire Stars');
      const r = b.getBoundingClientRect();
      return [[r.x, r.y, r.width, r.height], Module.velmoraPart('lobby/iconHolder/game6')];
    });
    assert.ok(el[0] <= art.x + 0.5 && el[1] <= art.y + 0.5 && el[0] + el[2] >= art.x + art.w - 0.5 &&
              el[1] + el[3] >= art.y + art.h - 0.5, `${el} covers ${JSON.stringify(art)}`);
    // The settings overlay's switches say their state.
    await tabTo(page, 'Settings');
    await press(page, 'Enter');
    const overlay = await axUntil(page, axControls, (c) => c[0]?.name === 'Sound');
    assert.deepEqual(overlay.map((c) => [c.role, c.name]),
                     [['switch', 'Sound'], ['switch', 'Notifications'], ['switch', 'Calm motion'],
                      ['button', 'Leaderboard']]);
    assert.equal(overlay[0].checked, 'true');
    await press(page, 'Enter');  // the focus went into the overlay, on Sound
    assert.equal((await axUntil(page, axControls, (c) => c[0]?.checked === 'false'))[0].checked, 'false');
    assert.deepEqual(await page.errors(), []);
  });

  test('reads the pay table and the history as tables',
       { skip: onlyIn('chromium', 'the accessibility tree is read over CDP') }, async () => {
    // A spin of three cherries on machine 1, then its pays pop-up, as a script on the page plays it.
    const text = 'noads\nstart\nwait 4000\nopen gameOne\nwait 600\nrandom 0.5 0.5 0.5 0.5 0.5\n' +
                 'tap gameOne/buttonCont/spinBtn\nwait 2500\ntap gameOne/infoBtn\nwait 300\n';
    const init = { fn: (s) => { window.velmoraScript = s; }, arg: { name: 'tables.scn', text } };
    const { page } = await env.context(phones[0], { init, url: env.server.url + '/' });
    await page.waitFor(() => window.Module && Module.velmoraScriptResult, null, { timeout: 120000 });
    assert.equal((await page.evaluate(() => Module.velmoraScriptResult)).outcome, 0);
    const cell = (role) => (name) => [role, name];
    const pays = await axUntil(page, (p) => axTable(p, 'Pays'), (t) => t && t.length > 2);
    assert.ok(pays && pays.length > 2, JSON.stringify(pays));
    assert.deepEqual(pays[0], ['Symbol 1', 'Symbol 2', 'Symbol 3', 'Pays'].map(cell('columnheader')));
    assert.deepEqual(pays[1], ['Jackpot', 'Jackpot', 'Red 7', '270 times the bet'].map(cell('cell')));
    for (const row of pays.slice(1)) assert.ok(row.length === 4 && row.every(([, name]) => name), JSON.stringify(row));
    await tapPart(page, 'infoPopUp/historyBtn');
    await page.waitFor(() => Module.velmoraPart('historyPopUp/paysBtn'));
    const history = await axUntil(page, (p) => axTable(p, 'History'), (t) => t && t.length > 1);
    assert.ok(history, 'the history reads as a table');
    assert.deepEqual(history[0], ['Time', 'Machine', 'Bet', 'Win', 'Reels', 'Bonus'].map(cell('columnheader')));
    assert.equal(history.length, 2, 'one spin on record');
    const [time, machine, bet, win, reels] = history[1].map(([, name]) => name);
    assert.match(time, /^\d\d-\d\d \d\d:\d\d:\d\d$/);
    assert.deepEqual([machine, bet, win, reels], ['Classic 7s', '3', '9', 'Cherry, Cherry, Cherry']);
    assert.deepEqual(await page.errors(), []);
  });
});

describe('keys alone', () => {
  // Firefox under WebDriver BiDi: a Tab past the page's last control takes the focus to the
  // browser's own bar, and the next Tab brings it back to the first control without a focus event;
  // Enter then clicks nothing, so the walk to a control depends on where Firefox starts it. The
  // same keys work in Firefox when the focus stays on the page. With the walk kept on the page, 1 in
  // 6 runs still met a Space that spun nothing, which is not explained yet.
  const focusWraps = engine.name === 'firefox' && "Firefox's driver wraps the focus through the browser's bar";
  test('play from the lobby to a counted win, the pays pop-up and back', { skip: focusWraps }, async () => {
    const keyboardOnly = { name: '360x640@2 without touch', width: 360, height: 640, scale: 2, touch: false };
    const { page } = await env.context(keyboardOnly, { url: env.server.url + '/' });
    await lobbyDrawn(page);
    await press(page, 'Tab');
    assert.equal(await focusedName(page), 'Settings');
    assert.equal(await field(page, 'access', 'focus'), 'Settings');
    await press(page, 'Tab');
    assert.equal(await focusedName(page), 'Sapphire Stars');
    await press(page, 'Shift+Tab');
    assert.equal(await focusedName(page), 'Settings');
    await tabTo(page, 'Sapphire Stars');
    await press(page, 'Enter');
    await waitField(page, 'main', 'whatsOpen', 'machine');
    await passTestAd(page);
    // Nothing focused on the machine at first: Space spins, until a spin wins.
    await page.evaluate(() => document.activeElement?.blur());
    let won = false;
    let from = 0;  // where the announcements of the winning spin begin
    for (let spin = 0; spin < 25 && !won; ++spin) {
      const before = Number(await field(page, 'machine', 'totalSpin'));
      await press(page, 'Space');
      await page.waitFor((n) => Number(Module.velmoraField('machine', 'totalSpin')) > n, before, { timeout: 20000 });
      won = Number(await field(page, 'machine', 'winMoney')) > 0;
      if (await part(page, 'spinWheel/spinWheelBtn')) {
        await playWheelByKeys(page);
        won = false;  // its prize's count says more; the next win is looked at alone
        from = (await announced(page)).length;
      }
      await passTestAd(page);
    }
    assert.ok(won, 'a win in 25 spins');
    // The live region said the reels' symbols and the win with the balance, once each.
    const said = (await announced(page)).slice(from);
    const win = said.filter((t) => /^(Win|Big win|Huge win|Mega win) [\d,]+, balance [\d,]+$/.test(t));
    assert.equal(win.length, 1, said.join(' | '));
    const { balance } = JSON.parse(await page.evaluate(() => localStorage.getItem('velmora.profile')));
    assert.ok(win[0].endsWith(`balance ${balance.toLocaleString('en-US')}`), `${win[0]} / ${balance}`);
    assert.ok(said.some((t) => /^[A-Z][a-z 0-9]+, [A-Z][a-z 0-9]+, [A-Z][a-z 0-9]+$/.test(t)), said.join(' | '));
    assert.ok((await liveText(page)).includes(win[0]));
    // The pays pop-up by keys, and back to where the focus was. Pays is the screen's first control:
    // Tab goes into the controls, and Shift+Tab back to it without leaving the page (which Firefox
    // does after the last control, taking the focus to the browser's own bar).
    await press(page, 'Tab');
    await tabTo(page, 'Pays', 'Shift+Tab');
    await press(page, 'Enter');
    await focusReaches(page, 'Close');
    if (engine.name === 'chromium') {  // the accessibility tree is read over CDP
      const popUp = (await axControls(page)).map((c) => c.name);
      assert.ok(popUp.includes('History') && !popUp.includes('Spin'), popUp.join(', '));
    }
    await press(page, 'Escape');
    await focusReaches(page, 'Pays');
    assert.equal(await field(page, 'access', 'focus'), 'Pays');
    assert.deepEqual(await page.errors(), []);
  });
});

describe('touch', () => {
  test('a finger reaches a small control beside its art, and every control is 44 CSS pixels or more', async () => {
    const { page } = await env.context(phones[0], { url: env.server.url + '/' });  // 360 x 640
    await lobbyDrawn(page);
    await openMachine(page, 'lobby/iconHolder/game6', 'gameFour/buttonCont/spinBtn');
    await sleep(300);
    const boxes = await page.evaluate(() => [...document.querySelectorAll('.vm-control')].map((b) => {
      const r = b.getBoundingClientRect();
      return [b.textContent, r.width, r.height];
    }));
    assert.ok(boxes.length > 5, JSON.stringify(boxes));
    for (const [name, w, h] of boxes) assert.ok(w >= 44 && h >= 44, `${name}: ${w} x ${h}`);
    // The pays button's art is 34 pixels: a finger 4 pixels left of it still opens the pop-up.
    const art = await part(page, 'gameFour/infoBtn');
    assert.ok(art.w < 40, JSON.stringify(art));
    await page.tap(art.x - 4, art.y + art.h / 2);
    await waitField(page, 'machine', 'infoPopUp', 'set');
    assert.deepEqual(await page.errors(), []);
  });
});
