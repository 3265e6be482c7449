// Debian's firefox-esr over WebDriver BiDi, headless on a virtual display (its WebGL needs one)
// with a private sound server (its Web Audio needs one).
import puppeteer from 'puppeteer-core';

import { soundServer, xDisplay } from './display.mjs';
import { wrapBrowser } from './puppeteer.mjs';

export const name = 'firefox';
export const scales = 'any';

export async function launch() {
  const [DISPLAY, PULSE_SERVER] = await Promise.all([xDisplay(), soundServer()]);
  return wrapBrowser(await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.VELMORA_FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    env: { ...process.env, DISPLAY, PULSE_SERVER, MOZ_HEADLESS: '1' },
    extraPrefsFirefox: {
      'media.autoplay.default': 1,            // sound only after a gesture, as on a phone
      'media.autoplay.blocking_policy': 0,
      'dom.webnotifications.requireuserinteraction': true,
    },
  }));
}
