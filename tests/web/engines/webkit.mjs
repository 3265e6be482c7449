// WebKitGTK (the engine of Safari) through Debian's WebKitWebDriver and webdriverio, launching as
// its browser a bare phone-sized window (webkit-phone.py) on a virtual display. Each context is a
// driver session with a window of its own and a fresh data folder; its pages are that window's
// tabs. Taps arrive as mouse events (the game takes both; built touch events would not count as a
// gesture for sound), and only whole device pixel ratios exist (GDK_SCALE).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Key, remote } from 'webdriverio';

import { xDisplay } from './display.mjs';

export const name = 'webkit';
export const scales = 'whole';

const here = path.dirname(fileURLToPath(import.meta.url));
const keys = { Escape: Key.Escape, Backspace: Key.Backspace, Tab: Key.Tab, Enter: Key.Enter, Space: Key.Space, Shift: Key.Shift };

// WebKitWebDriver takes a port number only: one the system has just handed out.
// A request to the driver that does not come back within `ms` is given up: a broken session must
// not hold the test's clean-up forever.
const within = (ms, promise) => Promise.race([promise, new Promise((r) => setTimeout(r, ms).unref())]);

// The driver and every process it started (the phone windows and their web processes).
function killTree(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  const all = [];
  for (const queue = [pid]; queue.length;) {
    const p = queue.pop();
    all.push(p);
    queue.push(...(children.get(p) || []));
  }
  for (const p of all) {
    try { process.kill(p, 'SIGKILL'); } catch { /* gone meanwhile */ }
  }
}

const freePort = () => new Promise((resolve) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
});

export async function launch() {
  const DISPLAY = await xDisplay();
  const port = await freePort();
  // The page's web process draws with Mesa's software rasteriser, which now and then crashes it (a
  // segfault in swrast_dri.so on WebKit's compositing thread), the more often the more threads it
  // runs: on 10 cores, 4 crashes in a pass of every file with a thread per core, 1 with two. Two,
  // as the desktop tests use.
  const driver = spawn(process.env.VELMORA_WEBKITDRIVER || 'WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'],
                       { stdio: ['ignore', 'ignore', 'pipe'],
                         env: { LP_NUM_THREADS: '2', ...process.env, DISPLAY } });
  let driverErr = '';
  driver.stderr.on('data', (d) => { driverErr += d; });
  const stopDriver = () => { killTree(driver.pid); driver.stderr.destroy(); };
  process.once('exit', stopDriver);
  for (let i = 0; ; ++i) {
    try {
      await fetch(`http://127.0.0.1:${port}/status`);
      break;
    } catch {
      if (i > 200 || driver.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${driverErr}`);
      await new Promise((r) => setTimeout(r, 25));
    }
  }
  const sessions = new Set();
  return {
    async newContext(phone) {
      const data = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-webkit-'));
      const browser = await remote({
        hostname: '127.0.0.1', port, logLevel: 'silent', connectionRetryCount: 0, connectionRetryTimeout: 60000,
        capabilities: {
          'wdio:enforceWebDriverClassic': true,
          'webkitgtk:browserOptions': {
            binary: path.join(here, 'webkit-phone.py'),
            args: ['--automation', '--size', `${phone.width}x${phone.height}`, '--scale', String(phone.scale), '--data', data],
          },
        },
      });
      sessions.add(browser);
      let first = await browser.getWindowHandle(), current = first;
      const focus = async (handle) => {
        if (current !== handle) await browser.switchToWindow(handle);
        current = handle;
      };
      return {
        // Every page of the context runs it before its own scripts (as it is, a function and one argument).
        async addInitScript(fn, arg) {
          await focus(first ?? current);
          await browser.execute(`window.webkit.messageHandlers.velmoraInit.postMessage(${JSON.stringify(`(${fn})(${JSON.stringify(arg)});`)})`);
        },
        async newPage() {
          let handle = first;
          first = null;
          if (!handle) {
            handle = (await browser.createWindow('tab')).handle;
          }
          return wrapPage(browser, handle, focus);
        },
        async close() {
          sessions.delete(browser);
          await within(10000, browser.deleteSession().catch(() => {}));
          // The web process may still be writing its cache as the session ends: a folder left
          // behind in the temporary directory is no failure of the test.
          try {
            fs.rmSync(data, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
          } catch { /* left for the system's clean-up */ }
        },
      };
    },
    async close() {
      for (const b of sessions) await within(10000, b.deleteSession().catch(() => {}));
      stopDriver();
      // What the driver and the phone windows said: the only word there is when a window's web process dies.
      if (driverErr.trim()) process.stderr.write(`WebKitWebDriver said:\n${driverErr.slice(-4000)}\n`);
    },
  };
}

const call = (fn, arg) => `return (async () => (${fn})(${arg === undefined ? '' : JSON.stringify(arg)}))()`;

function wrapPage(browser, handle, focus) {
  const earlier = [];  // errors of the documents this page showed before
  const errorsNow = async () => (await browser.execute('return window.velmoraErrors || []')) ?? [];
  const leaving = async () => { earlier.push(...await errorsNow().catch(() => [])); };
  const page = {
    async goto(url) { await focus(handle); await leaving(); await browser.url(url); },
    async reload() { await focus(handle); await leaving(); await browser.refresh(); },
    async evaluate(fn, arg) { await focus(handle); return browser.execute(call(fn, arg)); },
    async waitFor(fn, arg, { timeout = 45000, polling = 100 } = {}) {
      const end = Date.now() + timeout;
      for (;;) {
        const v = await page.evaluate(fn, arg).catch((e) => { if (Date.now() > end) throw e; });
        if (v) return v;
        if (Date.now() > end) throw new Error(`waiting for ${String(fn).slice(0, 200)} timed out after ${timeout} ms`);
        await new Promise((r) => setTimeout(r, polling));
      }
    },
    async tap(x, y) {
      await focus(handle);
      await browser.action('pointer', { parameters: { pointerType: 'mouse' } })
        .move({ x: Math.round(x), y: Math.round(y), origin: 'viewport' }).down({ button: 0 }).pause(40).up({ button: 0 })
        .perform();
    },
    // A key by name, or with Shift held: 'Shift+Tab'.
    // Each tab is a window of its own, all of them shown: the driver turns to this one.
    async front() { await focus(handle); },
    async resize(width, height) { await focus(handle); await browser.setWindowSize(width, height); },
    async press(key) {
      await focus(handle);
      await browser.keys(key.split('+').map((k) => keys[k] ?? k));
    },
    async screenshot() { await focus(handle); return Buffer.from(await browser.takeScreenshot(), 'base64'); },
    async errors() { await focus(handle); return [...earlier, ...await errorsNow()]; },
    async close() { await focus(handle); await browser.closeWindow(); },
  };
  return page;
}
