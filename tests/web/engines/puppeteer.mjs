// The page and context of the harness over puppeteer-core, for Chromium (CDP) and Firefox
// (WebDriver BiDi): touch at the phone's viewport, errors from the page's own events.
export function wrapBrowser(browser) {
  return {
    async newContext(phone) {
      const context = await browser.createBrowserContext();
      const init = [];
      return {
        addInitScript(fn, arg) { init.push([fn, arg]); },
        async newPage() {
          const page = await context.newPage();
          const touch = phone.touch !== false;
          await page.setViewport({ width: phone.width, height: phone.height, deviceScaleFactor: phone.scale,
                                   isMobile: touch, hasTouch: touch });
          for (const [fn, arg] of init) await page.evaluateOnNewDocument(fn, arg);
          return wrapPage(page);
        },
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
    raw: browser,
  };
}

function wrapPage(page) {
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message ?? String(e)));
  return {
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    async waitFor(fn, arg, { timeout = 45000, polling = 100 } = {}) {
      return (await page.waitForFunction(fn, { timeout, polling }, arg)).jsonValue();
    },
    tap: (x, y) => page.touchscreen.tap(x, y),
    // The phone turned: the same screen at another CSS size.
    resize: (width, height) => page.setViewport({ ...page.viewport(), width, height }),
    // The player switches to this tab: it comes to the front (a tab behind draws no frames, and
    // takes no taps).
    front: () => page.bringToFront(),
    // A key by name, or with Shift held: 'Shift+Tab'.
    async press(key) {
      const [mod, k] = key.includes('+') ? key.split('+') : [null, key];
      if (mod) await page.keyboard.down(mod);
      await page.keyboard.press(k === 'Space' ? ' ' : k);
      if (mod) await page.keyboard.up(mod);
    },
    screenshot: async () => Buffer.from(await page.screenshot()),
    errors: async () => errors,
    close: () => page.close(),
    raw: page,
  };
}
