// Debian's chromium over CDP: WebGL on SwiftShader, sound only after a gesture as on a phone.
import puppeteer from 'puppeteer-core';

import { wrapBrowser } from './puppeteer.mjs';

export const name = 'chromium';
export const scales = 'any';

export async function launch() {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=user-gesture-required',
                '--disable-quic'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // chromium will not start as root without it
  return wrapBrowser(await puppeteer.launch({
    executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium', headless: true, args,
  }));
}
