// The site's pictures are lossless WebP, decoded by the browser and handed to the game as pixels:
// the renderer must get the very texels that the palette PNG they were made from gives the desktop.
// Each engine decodes WebP, and reads a canvas back, its own way.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { decodePng, phones, serverAndBrowser, site, waitField } from '../harness.mjs';

const env = serverAndBrowser();
// The palette PNG beside each WebP, in the web build's asset cache (tools/web/assemble.mjs).
const pngFolder = path.join(site, '..', 'assets', 'web-cache', 'pictures');

// A texel as the renderer uploads it: premultiplied, alpha last.
const texel = (px, i) => {
  const a = px[i + 3];
  return [0, 1, 2].map((k) => Math.floor((px[i + k] * a + 127) / 255)).concat(a);
};

test('the game gets the PNG\'s texels from each WebP picture', async () => {
  const { page } = await env.context(phones[1], { url: env.server.url + '/' });
  await waitField(page, 'main', 'whatsOpen', 'lobby');
  // Opaque, faint all over (a 1-bit palette), a palette with soft edges, and full RGBA.
  for (const name of ['machines/ruby/background', 'common/dim', 'bigWin/mega', 'symbols/wheel_blur']) {
    const png = await decodePng(fs.readFileSync(path.join(pngFolder, `${name}.png`)));
    const got = await page.waitFor((n) => Module.velmoraPicture(n), name, { timeout: 30000 });
    assert.deepEqual([got.width, got.height], [png.w, png.h], `${name}: its size`);
    const rgba = Buffer.from(got.rgba, 'base64');
    let worst = { by: -1 };
    for (let i = 0; i < rgba.length; i += 4) {
      const want = texel(png.rows, i), have = texel(rgba, i);
      const by = Math.max(...want.map((v, k) => Math.abs(v - have[k])));
      if (by > worst.by) worst = { by, at: [(i / 4) % png.w, Math.floor(i / 4 / png.w)], want, have };
    }
    // A premultiplied canvas rounds a faint pixel's colour: the texel may be off by one, no more.
    assert.ok(worst.by <= 1, `${name}: texel ${worst.at} is ${worst.have}, the PNG's ${worst.want}`);
  }
});
