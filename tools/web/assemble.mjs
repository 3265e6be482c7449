#!/usr/bin/env node
// Assembles the web site from the toolchain's output and the build-time assets:
//   - the game's script, wasm and data package, renamed after their content (velmora.<hash>.wasm)
//     so that they can be cached for good;
//   - the pictures made smaller for the network: pngquant's palette PNG at the size the art tools
//     drew them, then the same pixels as lossless WebP (a fifth smaller again, and every engine
//     decodes it: the page hands the game the pixels its browser decoded); the sounds as mono MP3
//     (Chrome and Safari both decode it); all renamed after their content;
//   - index.html with the list of files and the pictures each clip of the artwork shows, the
//     manifest with its icons, the service worker with the files it keeps;
//   - a .gz and a .br beside every file that compresses, for the server to send as they are.
// Converted assets are kept in a cache folder and made again only when their source is newer.
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const k of ['out', 'build', 'pictures', 'sounds', 'icon', 'art', 'cache', 'template'])
  if (!args[k]) throw new Error(`assemble: --${k} is missing`);

const hash = (buf) => createHash('sha256').update(buf).digest('hex').slice(0, 10);
const walk = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
  e.isDirectory() ? walk(path.join(dir, e.name)) : [path.join(dir, e.name)]);
const newer = (src, dst) => !fs.existsSync(dst) || fs.statSync(src).mtimeMs > fs.statSync(dst).mtimeMs;

function run(cmd, argv) {
  return new Promise((resolve) => {
    const p = spawn(cmd, argv, { stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    p.stderr.on('data', (d) => { err += d; });
    p.on('close', (code) => resolve({ code, err }));
  });
}

async function pool(items, n, fn) {
  let next = 0;
  await Promise.all(Array.from({ length: n }, async () => {
    while (next < items.length) await fn(items[next++]);
  }));
}

const out = args.out;
fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
const files = [];  // every file of the site, relative to out
function emit(rel, data) {
  const dst = path.join(out, rel);
  fs.mkdirSync(path.dirname(dst), { recursive: true });
  fs.writeFileSync(dst, data);
  files.push(rel);
  return rel;
}
const hashed = (rel, data) => {
  const ext = path.extname(rel);
  return emit(`${rel.slice(0, -ext.length)}.${hash(data)}${ext}`, data);
};

// ---- Pictures ----
// The palette PNG stays in the cache beside its WebP: it is the picture the desktop's decoder would
// read, which the browser tests hold the page's decoded pixels to.
const pictures = {};
const pngs = walk(args.pictures).filter((f) => f.endsWith('.png')).sort();
// A lossless WebP of the palette PNG: exactly its pixels, but for the colour under fully
// transparent ones, which premultiplied drawing never shows. -m 4 -q 100 makes files as small as
// the slowest setting (-z 9) in a fortieth of its time.
const webpOf = (rel) => path.join(args.cache, 'pictures', rel.replace(/\.png$/, '.webp'));
await pool(pngs, 2, async (src) => {
  const rel = path.relative(args.pictures, src);
  const small = path.join(args.cache, 'pictures', rel);
  if (newer(src, small)) {
    fs.mkdirSync(path.dirname(small), { recursive: true });
    const r = await run('pngquant', ['--quality=75-98', '--speed=3', '--strip', '--force', '--output', small, src]);
    // A picture that a palette cannot keep (pngquant's 99) goes as it is.
    if (r.code !== 0) fs.copyFileSync(src, small);
    if (fs.statSync(small).size > fs.statSync(src).size) fs.copyFileSync(src, small);
  }
  if (newer(small, webpOf(rel))) {
    const r = await run('cwebp', ['-quiet', '-lossless', '-m', '4', '-q', '100', '-metadata', 'none', small, '-o', webpOf(rel)]);
    if (r.code !== 0) throw new Error(`assemble: cwebp failed on ${rel}: ${r.err}`);
  }
});
for (const src of pngs) {
  const rel = path.relative(args.pictures, src);
  const name = rel.slice(0, -4).split(path.sep).join('/');
  pictures[name] = hashed(path.join('pictures', rel.replace(/\.png$/, '.webp')), fs.readFileSync(webpOf(rel)));
}

// ---- What each clip shows ----
// The pictures of every clip of the artwork, with those of the clips it uses, as indexes into the
// sorted picture names: the page fetches a screen's pictures when the screen is first put up, and
// holds the game until they are in. The splash and the lobby are the start: the service worker
// keeps them (and the game) from its installation; it takes the rest once the lobby shows.
const clips = {};
for (const f of fs.readdirSync(args.art).filter((f) => f.endsWith('.json')).sort())
  Object.assign(clips, JSON.parse(fs.readFileSync(path.join(args.art, f), 'utf8')).clips);
const pictureNames = Object.keys(pictures).sort();
const pictureIndex = new Map(pictureNames.map((n, i) => [n, i]));
function clipPictures(node, into) {
  for (const p of [node.picture, ...(node.frames || []).map((f) => f.picture)])
    if (p && pictureIndex.has(p)) into.add(p);
    else if (p) throw new Error(`assemble: the artwork shows ${p}, which is not among the pictures`);
  if (node.use) {
    if (!clips[node.use]) throw new Error(`assemble: the artwork uses a clip it lacks: ${node.use}`);
    clipPictures(clips[node.use], into);
  }
  for (const c of node.children || []) clipPictures(c, into);
  return into;
}
const groups = {};
for (const [name, clip] of Object.entries(clips))
  groups[name] = [...clipPictures(clip, new Set())].map((p) => pictureIndex.get(p)).sort((a, b) => a - b);
const startClips = ['splashScreen', 'lobby'];
for (const c of startClips) if (!groups[c]) throw new Error(`assemble: the artwork has no clip ${c}`);
const startPictures = new Set(startClips.flatMap((c) => groups[c].map((i) => pictures[pictureNames[i]])));

// ---- Sounds ----
const sounds = {};
const wavs = fs.readdirSync(args.sounds).filter((f) => f.endsWith('.wav')).sort();
await pool(wavs, 2, async (f) => {
  const src = path.join(args.sounds, f);
  const mp3 = path.join(args.cache, 'sounds', f.replace(/\.wav$/, '.mp3'));
  if (newer(src, mp3) || newer(fileURLToPath(import.meta.url), mp3)) {
    fs.mkdirSync(path.dirname(mp3), { recursive: true });
    // The sounds are mono and hold next to nothing above 13 kHz, which is all that 64 kbit/s
    // gives up against 96.
    const r = await run('ffmpeg', ['-y', '-loglevel', 'error', '-i', src, '-codec:a', 'libmp3lame', '-ac', '1', '-b:a', '64k', mp3]);
    if (r.code !== 0) throw new Error(`assemble: ffmpeg failed on ${f}: ${r.err}`);
  }
});
function wavMs(file) {
  // The game's timing uses the sound's own length, read from the WAV it was made as.
  const d = fs.readFileSync(file);
  let rate = 44100, channels = 1, bits = 16;
  for (let pos = 12; pos + 8 <= d.length;) {
    const id = d.toString('ascii', pos, pos + 4), size = d.readUInt32LE(pos + 4);
    if (id === 'fmt ') {
      channels = d.readUInt16LE(pos + 10);
      rate = d.readUInt32LE(pos + 12);
      bits = d.readUInt16LE(pos + 22);
    } else if (id === 'data') {
      return (1000 * size) / (rate * channels * (bits / 8));
    }
    pos += 8 + size + (size & 1);
  }
  return 0;
}
for (const f of wavs) {
  const name = f.replace(/\.wav$/, '');
  const data = fs.readFileSync(path.join(args.cache, 'sounds', `${name}.mp3`));
  sounds[name] = { file: hashed(`sounds/${name}.mp3`, data), ms: wavMs(path.join(args.sounds, f)) };
}

// ---- The game ----
const gameFiles = {};
for (const f of ['velmora.wasm', 'velmora.data']) gameFiles[f] = hashed(f, fs.readFileSync(path.join(args.build, f)));
const script = hashed('velmora.js', fs.readFileSync(path.join(args.build, 'velmora.js')));

// ---- Icons and manifest ----
// The logo whole and centred on the game's background, at `share` of the icon's width. A maskable
// icon is cut to the launcher's own shape (a circle, a rounded square), so its logo keeps to the
// middle 80 % that every shape leaves whole. They stay PNG (what every launcher and the home screen
// of an iPhone take), in a palette as the pictures are: under half the size.
const logo = fs.readFileSync(args.icon, 'utf8');
const logoAspect = Number(/height="([\d.]+)"/.exec(logo)[1]) / Number(/width="([\d.]+)"/.exec(logo)[1]);
const icons = [['icon-192.png', 192, 0.9], ['icon-512.png', 512, 0.9], ['icon-maskable-512.png', 512, 0.75]];
for (const [name, size, share] of icons) {
  const png = path.join(args.cache, name);
  if (newer(args.icon, png) || newer(fileURLToPath(import.meta.url), png)) {
    fs.mkdirSync(args.cache, { recursive: true });
    const w = Math.round(size * share), h = Math.round(w * logoAspect);
    const full = `${png}.full.png`;
    execFileSync('rsvg-convert', ['-a', '-w', String(w), '--page-width', String(size), '--page-height', String(size),
                                  '--left', String((size - w) / 2), '--top', String((size - h) / 2), '-b', '#1a0b2e',
                                  '-o', full, args.icon]);
    execFileSync('pngquant', ['--quality=75-98', '--speed=1', '--strip', '--force', '--output', png, full]);
    fs.rmSync(full);
  }
  emit(name, fs.readFileSync(png));
}
emit('manifest.webmanifest', JSON.stringify({
  // The app's identity for the browser: stays when start_url changes.
  id: './',
  name: 'Velmora Slots',
  short_name: 'Velmora',
  start_url: './',
  scope: './',
  display: 'standalone',
  orientation: 'portrait',
  background_color: '#05020a',
  theme_color: '#1a0b2e',
  icons: [
    { src: 'icon-192.png', sizes: '192x192', type: 'image/png', purpose: 'any' },
    { src: 'icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'any' },
    { src: 'icon-maskable-512.png', sizes: '512x512', type: 'image/png', purpose: 'maskable' },
  ],
}, null, 2));

// ---- Page and service worker ----
const fill = (text, values) => text.replace(/\{\{(\w+)\}\}/g, (_, k) => {
  if (!(k in values)) throw new Error(`assemble: no value for {{${k}}}`);
  return values[k];
});
const page = fill(fs.readFileSync(path.join(args.template, 'index.html'), 'utf8'), {
  SCRIPT: script, WASM: gameFiles['velmora.wasm'], DATA: gameFiles['velmora.data'],
  FILES: JSON.stringify(gameFiles), ASSETS: JSON.stringify({ pictures, sounds, pictureNames, groups }),
});
emit('index.html', page);
const precache = ['./', ...files.filter((f) => f !== 'index.html')];
// What the game needs to start and show the lobby; the pictures and sounds of the rest follow.
const shell = precache.filter((f) => !/^(pictures|sounds)\//.test(f) || startPictures.has(f));
const version = hash(Buffer.from(precache.join('\n') + page));
emit('sw.js', fill(fs.readFileSync(path.join(args.template, 'sw.js'), 'utf8'), {
  VERSION: version, PRECACHE: JSON.stringify(precache), SHELL: JSON.stringify(shell),
}));

// ---- Pre-compressed copies ----
let raw = 0, sent = 0;
for (const rel of [...files]) {
  const file = path.join(out, rel);
  const data = fs.readFileSync(file);
  raw += data.length;
  let best = data.length;
  if (/\.(js|wasm|data|html|json|webmanifest|svg)$/.test(rel)) {
    const gz = zlib.gzipSync(data, { level: 9 });
    const br = zlib.brotliCompressSync(data, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length },
    });
    if (gz.length < data.length * 0.95) fs.writeFileSync(`${file}.gz`, gz);
    if (br.length < data.length * 0.95) {
      fs.writeFileSync(`${file}.br`, br);
      best = Math.min(best, br.length);
    }
  }
  sent += best;
}
console.log(`site: ${files.length} files in ${out}, ${(raw / 1048576).toFixed(2)} MB, ` +
            `${(sent / 1048576).toFixed(2)} MB as sent with brotli`);
