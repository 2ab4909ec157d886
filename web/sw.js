// KW's service worker: keeps the site in the browser's cache, so that KW
// starts without a network once it was loaded. The build writes the site's
// version and its files into the two lines below.
'use strict';
const VERSION = '@KW_VERSION@';
const FILES = ['./', @KW_FILES@];
const CACHE = 'kw-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((n) => n.startsWith('kw-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The cache first, the network for anything it lacks. A new site comes with
// a new service worker (its version differs), which caches the new files.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    const cached = await cache.match(request, { ignoreSearch: true });
    if (cached) return cached;
    return fetch(request);
  }));
});
