// The site's web app manifest: an id of its own and icons a launcher can use whole, among them a
// maskable one whose logo keeps to the middle that every launcher's shape leaves.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { decodePng, onlyIn, site } from '../harness.mjs';

// No browser here: the files are the same whichever engine installs them.
const skip = onlyIn('chromium', 'no browser is involved');

// Share of the pixels of a ring (as fractions of half the size, from the middle) that differ from
// the background colour of the corner.
async function drawnIn(file, from, to) {
  const { w, h, channels, rows } = await decodePng(fs.readFileSync(path.join(site, file)));
  const bg = [rows[0], rows[1], rows[2]];
  let drawn = 0, n = 0;
  for (let y = 0; y < h; y += 2)
    for (let x = 0; x < w; x += 2) {
      const r = Math.hypot(x - w / 2, y - h / 2) / (w / 2);
      if (r < from || r >= to) continue;
      const i = (y * w + x) * channels;
      ++n;
      if (Math.abs(rows[i] - bg[0]) + Math.abs(rows[i + 1] - bg[1]) + Math.abs(rows[i + 2] - bg[2]) > 24) ++drawn;
    }
  return drawn / n;
}

test('the manifest has an id and a maskable icon', { skip }, async () => {
  const m = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
  assert.equal(typeof m.id, 'string');
  const maskable = m.icons.filter((i) => i.purpose.split(' ').includes('maskable'));
  assert.equal(maskable.length, 1);
  assert.equal(maskable[0].sizes, '512x512');
  for (const icon of m.icons) assert.ok(fs.existsSync(path.join(site, icon.src)), icon.src);
});

test('every icon shows the whole logo; the maskable one inside its safe middle', { skip }, async () => {
  const m = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
  for (const icon of m.icons) {
    assert.ok(await drawnIn(icon.src, 0, 0.8) > 0.05, `${icon.src}: the logo is drawn`);
    // Nothing cut at the edges: a logo wider than its icon shows its middle only.
    const edge = icon.purpose === 'maskable' ? 0.8 : 0.97;
    assert.equal(await drawnIn(icon.src, edge, 2), 0, `${icon.src}: nothing drawn outside ${edge} of the middle`);
  }
});
