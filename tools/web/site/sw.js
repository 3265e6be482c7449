// Keeps the build so that the game starts without a network after the first visit. Installing
// takes what the game needs to start and show the lobby (SHELL); the page asks for the rest once
// the lobby shows, so that a first visit's lobby does not wait behind pictures of screens not yet
// opened. Hashed files never change and come from the cache, or from the network into the cache;
// the page itself is asked for first and comes from the cache when there is no answer. Score posts
// and the leaderboard always go to the network.
const CACHE = 'velmora-{{VERSION}}';
const FILES = {{PRECACHE}};
const SHELL = {{SHELL}};
const KEPT = new Set(FILES.map((f) => new URL(f, self.location).href));

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(SHELL)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('velmora-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

// A file of the build from the cache, else from the network, kept for next time. Two asks for one
// file at once share one fetch.
const underWay = new Map();
function kept(url) {
  return caches.open(CACHE).then((c) => c.match(url).then((hit) => {
    if (hit) return hit;
    if (!underWay.has(url)) {
      underWay.set(url, fetch(url).then((r) => {
        if (r.ok) return c.put(url, r.clone()).then(() => r, () => r);
        return r;
      }).finally(() => underWay.delete(url)));
    }
    return underWay.get(url).then((r) => r.clone());
  }));
}

// The rest of the build, two files at a time; the pages are told when the whole build is kept.
let rest = null;
function keepTheRest() {
  if (!rest) {
    const todo = FILES.filter((f) => f !== './').map((f) => new URL(f, self.location).href);
    rest = Promise.all([0, 1].map(async () => {
      while (todo.length) await kept(todo.shift()).catch(() => {});
    })).then(() => caches.open(CACHE)).then((c) => Promise.all(FILES.map((f) => c.match(f)))).then((hits) => {
      if (hits.some((h) => !h)) rest = null;  // something did not come: the next ask tries again
      return hits.every((h) => h);
    });
  }
  return rest;
}

self.addEventListener('message', (event) => {
  if (event.data !== 'velmora-keep-the-rest') return;
  const client = event.source;
  event.waitUntil(keepTheRest().then((whole) => { if (whole && client) client.postMessage('velmora-kept'); }));
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  const url = new URL(req.url);
  if (req.method !== 'GET' || url.origin !== location.origin) return;
  if (url.pathname.startsWith('/get/') || url.pathname.startsWith('/post/')) return;
  const page = url.pathname === '/' || url.pathname.endsWith('/index.html');
  if (page) {
    event.respondWith(fetch(req).then((r) => {
      const copy = r.clone();
      caches.open(CACHE).then((c) => c.put('./', copy));
      return r;
    }).catch(() => caches.match('./')));
    return;
  }
  if (KEPT.has(url.href)) event.respondWith(kept(url.href));
  else event.respondWith(caches.match(req).then((hit) => hit || fetch(req)));
});
