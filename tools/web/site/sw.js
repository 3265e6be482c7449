// Keeps the build so that the game starts without a network after the first visit. Hashed files
// never change and come from the cache; the page itself is asked for first and comes from the cache
// when there is no answer. Score posts and the leaderboard always go to the network.
const CACHE = 'velmora-{{VERSION}}';
const FILES = {{PRECACHE}};

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('velmora-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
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
  event.respondWith(caches.match(req).then((hit) => hit || fetch(req)));
});
