// Velmora plays in one tab at a time. A second tab of the same browser says the game is open in
// another tab and offers to play here; playing here hands the game over: the first tab writes what
// it holds and stops (it writes nothing more), and the second starts with every spin the first
// made, a spin still turning included. The first tab can take the game back the same way.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { field, onlyIn, openMachine, phones, serverAndBrowser, sleep, storedProfile, tapElement, tapPart,
         waitField } from '../harness.mjs';

const env = serverAndBrowser();

// Every write of the page to its storage, by key, from the first script on; and, for a browser
// without Web Locks, no locks.
function setUp(noLocks) {
  window.velmoraWrites = [];
  for (const name of ['setItem', 'removeItem']) {
    const real = Storage.prototype[name];
    Storage.prototype[name] = function (key, ...rest) {
      if (this === window.localStorage) window.velmoraWrites.push(`${name} ${key}`);
      return real.call(this, key, ...rest);
    };
  }
  if (noLocks) Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined });
}

const waitTab = (page, state) => page.waitFor((s) => window.Module && Module.velmoraTab === s, state, { timeout: 90000 });
const writes = (page) => page.evaluate(() => window.velmoraWrites.slice());
const cardTitle = (page) => page.evaluate(() => document.querySelector('#velmora-tab h2').textContent);
const started = (page) => page.waitFor(() => Module.velmoraField &&
                                             ['lobby', 'machine'].includes(Module.velmoraField('main', 'whatsOpen')),
                                       undefined, { timeout: 90000 });

// Taps spin until the spin is taken, a few times at most (a pop-up a win opened may hold it).
async function spin(page) {
  const before = Number(await field(page, 'main', 'sessionSpins'));
  for (let i = 0; i < 20; ++i) {
    await tapPart(page, 'gameFour/buttonCont/spinBtn');
    await sleep(300);
    if (Number(await field(page, 'main', 'sessionSpins')) > before) return;
    await sleep(500);
  }
}

// The hand-over is the page's own logic over two mechanisms: Web Locks in every engine, and the
// storage event alone where locks are missing (checked in one engine).
for (const [by, skip] of [['locks', false], ['storage', onlyIn('chromium', 'the fallback is the page\'s own code')]]) {
  test(`a second tab takes the game over with every spin of the first (${by}), and the first writes nothing more`,
       { skip }, async () => {
    const context = await env.context(phones[1], { init: { fn: setUp, arg: by === 'storage' } });
    const a = await context.newPage();
    await a.goto(env.server.url + '/');
    await waitField(a, 'main', 'whatsOpen', 'lobby');
    assert.deepEqual(await a.evaluate(() => [Module.velmoraTab, Module.velmoraTabBy]), ['live', by]);
    await openMachine(a, 'lobby/iconHolder/game6', 'gameFour/buttonCont/spinBtn');
    await spin(a);
    await sleep(3500);
    await spin(a);  // still turning when the other tab takes over

    const b = await context.newPage();
    await b.goto(env.server.url + '/');
    await waitTab(b, 'elsewhere');
    assert.match(await cardTitle(b), /open in another tab/);
    assert.equal(await field(b, 'main', 'whatsOpen'), null, 'the second tab starts no game of its own');
    await tapElement(b, '#velmora-tab button');

    await waitTab(a, 'handed over');
    const handedOver = await storedProfile(a);
    const spinsOfA = Number(await field(a, 'main', 'sessionSpins'));
    const writesOfA = await writes(a);
    assert.match(await cardTitle(a), /Playing in another tab/);

    await waitTab(b, 'live');
    await started(b);
    // Everything the first tab played is here; a spin it left turning is completed at this start.
    assert.ok(spinsOfA >= 1);
    assert.equal(Number(await field(b, 'main', 'allTimeSpins')), spinsOfA);
    assert.equal(Number(await field(b, 'main', 'historyRows')), spinsOfA);
    assert.doesNotMatch(await field(b, 'main', 'historyNewest'), /spinning/);
    const win = handedOver.spinInProgress ? Number(handedOver.spinInProgress.split(' ')[5]) : 0;
    assert.equal((await storedProfile(b)).balance, handedOver.balance + win);

    // The second plays on (past the word that a spin the first left turning has been paid, and
    // unless it opened on a wheel that spin won); the first writes nothing since it stopped.
    if (await b.evaluate(() => !!document.querySelector('#velmora-dialog'))) await tapElement(b, '#velmora-dialog button');
    let spins = spinsOfA;
    if ((await field(b, 'main', 'whatsOpen')) === 'lobby') {
      await openMachine(b, 'lobby/iconHolder/game6', 'gameFour/buttonCont/spinBtn');
      await spin(b);
      spins = Number(await field(b, 'main', 'allTimeSpins'));
      await sleep(3500);
    }
    assert.deepEqual(await writes(a), writesOfA);

    // The first takes the game back, with what the second played.
    await a.front();
    await tapElement(a, '#velmora-tab button');
    await waitTab(b, 'handed over');
    await waitTab(a, 'live');
    await started(a);
    assert.equal(Number(await field(a, 'main', 'allTimeSpins')), spins);
    assert.deepEqual(await a.errors(), []);
    assert.deepEqual(await b.errors(), []);
  });
}
