// velmora-scores --site: the game's files at / with their types, compression and cache headers,
// and nothing from outside the folder, by ".." or by a symbolic link.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { onlyIn, startServer } from '../harness.mjs';

// No browser here: the server's answers are the same bytes whichever engine asks.
const skip = onlyIn('chromium', 'no browser is involved');
let server, dir;
before(async () => {
  if (skip) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-site-'));
  fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><title>t</title>');
  fs.writeFileSync(path.join(dir, 'velmora.0123456789.wasm'), Buffer.from([0, 97, 115, 109]));
  fs.writeFileSync(path.join(dir, 'velmora.0123456789.wasm.br'), 'BR');
  fs.writeFileSync(path.join(dir, 'velmora.0123456789.wasm.gz'), 'GZ');
  fs.writeFileSync(path.join(dir, 'a.mp3'), 'x');
  fs.writeFileSync(path.join(dir, 'manifest.webmanifest'), '{}');
  fs.writeFileSync(path.join(os.tmpdir(), 'velmora-outside.txt'), 'secret');
  fs.symlinkSync(path.join(os.tmpdir(), 'velmora-outside.txt'), path.join(dir, 'escape.txt'));
  fs.mkdirSync(path.join(dir, 'sub'));
  fs.symlinkSync('../..', path.join(dir, 'sub', 'up'));
  server = await startServer(dir);
});
after(() => server?.stop());

// A request as written, without the client tidying its path.
function raw(requestPath, headers = {}) {
  return new Promise((resolve, reject) => {
    const s = net.connect(server.port, '127.0.0.1');
    let data = '';
    s.on('data', (d) => { data += d; });
    s.on('end', () => {
      const [head, ...body] = data.split('\r\n\r\n');
      const lines = head.split('\r\n');
      const h = {};
      for (const l of lines.slice(1)) h[l.slice(0, l.indexOf(':')).toLowerCase()] = l.slice(l.indexOf(':') + 1).trim();
      resolve({ status: Number(lines[0].split(' ')[1]), headers: h, body: body.join('\r\n\r\n') });
    });
    s.on('error', reject);
    const extra = Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join('');
    s.write(`GET ${requestPath} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n${extra}\r\n`);
  });
}

test('types by name', { skip }, async () => {
  const cases = [
    ['/', 'text/html; charset=utf-8'],
    ['/velmora.0123456789.wasm', 'application/wasm'],
    ['/a.mp3', 'audio/mpeg'],
    ['/manifest.webmanifest', 'application/manifest+json'],
  ];
  for (const [p, type] of cases) {
    const r = await raw(p);
    assert.equal(r.status, 200, p);
    assert.equal(r.headers['content-type'], type, p);
  }
});

test('pre-compressed copies when the client takes them', { skip }, async () => {
  const cases = [
    ['gzip, deflate, br', 'br', 'BR'],
    ['gzip', 'gzip', 'GZ'],
    ['br;q=0, gzip', 'gzip', 'GZ'],
    ['', undefined, '\0asm'],
  ];
  for (const [accept, encoding, body] of cases) {
    const r = await raw('/velmora.0123456789.wasm', accept ? { 'Accept-Encoding': accept } : {});
    assert.equal(r.headers['content-encoding'], encoding, accept);
    assert.equal(r.body, body, accept);
    assert.equal(r.headers.vary, 'Accept-Encoding');
  }
});

test('hashed files are immutable, the page is revalidated', { skip }, async () => {
  assert.match((await raw('/velmora.0123456789.wasm')).headers['cache-control'], /immutable/);
  const page = await raw('/index.html');
  assert.equal(page.headers['cache-control'], 'no-cache');
  const again = await raw('/index.html', { 'If-None-Match': page.headers.etag });
  assert.equal(again.status, 304);
  assert.equal(again.body, '');
});

test('nothing from outside the folder', { skip }, async () => {
  for (const p of ['/../velmora-outside.txt', '/sub/../../velmora-outside.txt', '/%2e%2e/velmora-outside.txt',
                   '/escape.txt', '/sub/up/velmora-outside.txt', '/sub', '/missing.js', '/a.mp3%00.html']) {
    const r = await raw(p);
    assert.ok(r.status === 404 || r.status === 400, `${p} answered ${r.status}`);
    assert.doesNotMatch(r.body, /secret/, p);
  }
});

test('the score server\'s own addresses stay its own', { skip }, async () => {
  const r = await raw('/get/velmo/webviewleaderboard/alltime/5000/abc');
  assert.equal(r.status, 200);
  assert.match(r.headers['content-type'], /text\/html/);
  assert.equal(r.headers['cache-control'], 'no-store');
});
