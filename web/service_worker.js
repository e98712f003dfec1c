// The site's service worker: it keeps every file the page needs to play, so that
// after one visit the page loads and plays without the network, and it can be
// installed. The build writes the list and names the cache after their content
// (service_worker.cmake), so a new build is a new worker: it fetches the new files
// into its own cache on install, and deletes every older cache of the site when it
// takes over.
'use strict';

const CACHE_PREFIX = 'galvorine-';
const CACHE = CACHE_PREFIX + '@SITE_VERSION@';
// Relative to this script, which sits beside them; './' is the page as the site's
// address names it.
const FILES = [
  './',
@SITE_FILES@
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((name) => new Request(name, {cache: 'reload'}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith(CACHE_PREFIX) && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The kept files from the cache, whatever the page's settings in the address
// (?opl=woody is the same page); anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, {ignoreSearch: true}))
    .then((kept) => kept || fetch(request)));
});
