// What a shared link, a home screen and a phone get of the site: the page's
// description and preview tags, the preview (the offline render's frame, every pixel
// 5x6), the icons (galvorine-icon's), the manifest, the credit line, the start
// screen's words on a touch screen, and the size of it all.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import zlib from 'node:zlib';

import {nativeFrame, nativeIcon, openBrowser, readIndexedPng, servedSiteAndBrowser, site,
        waitForPhase} from './harness.mjs';

// What a visitor downloads, in gzip -9 bytes, at most: everything but the preview,
// which only link previews fetch.
const SITE_GZIP_LIMIT = 200 * 1000;
const PREVIEW_ONLY = 'preview.png';
const PREVIEW_SCALE_X = 5;
const PREVIEW_SCALE_Y = 6;
const LAST_FRAME_OF_FIRST_MESSAGE = 573;

// The site served and one browser page, for every test of this file.
const web = servedSiteAndBrowser();

// A file the site serves, by its address as the page names it (relative to the
// page, or absolute: then the same name on this server).
async function served(address) {
  const url = new URL(address, web.server.url);
  const local = new URL(url.pathname.split('/').pop(), web.server.url);
  const response = await web.browser.context.request.get(local.href);
  assert.equal(response.status(), 200, `${address} is served`);
  return {type: response.headers()['content-type'], body: await response.body()};
}

// The head of the page as served, which is what link previews read: they run no
// script (the page itself replaces the tab's icon once the program has loaded).
async function headOfPage() {
  const {page} = web.browser;
  await page.goto(web.server.url);
  const html = (await served('index.html')).body.toString();
  return page.evaluate((source) => {
    const document = new DOMParser().parseFromString(source, 'text/html');
    const meta = {};
    for (const tag of document.head.querySelectorAll('meta[property], meta[name]')) {
      meta[tag.getAttribute('property') || tag.getAttribute('name')] = tag.content;
    }
    const links = Array.from(document.head.querySelectorAll('link'),
                             (link) => ({rel: link.rel, href: link.getAttribute('href'),
                                         sizes: link.getAttribute('sizes')}));
    return {title: document.title, meta, links};
  }, html);
}

test('the page says what it is to a link preview', async () => {
  const {title, meta} = await headOfPage();
  assert.equal(title, 'GALVORINE');
  for (const name of ['description', 'og:title', 'og:description', 'og:type', 'og:image',
                      'og:image:alt', 'twitter:card', 'twitter:title', 'twitter:description',
                      'twitter:image']) {
    assert.ok(meta[name] && !meta[name].includes('@'), `${name}: ${meta[name]}`);
  }
  assert.equal(meta['og:description'], meta.description);
  assert.equal(meta['twitter:card'], 'summary_large_image');
  assert.equal(meta['twitter:image'], meta['og:image']);
  if (meta['og:url']) assert.match(meta['og:url'], /^https?:\/\/.+\/$/);
  if (/^[a-z]+:/.test(meta['og:image'])) {
    assert.ok(meta['og:image'].startsWith(meta['og:url']), 'the picture is beside the page');
  }
});

test('the preview is a frame of the second message, each pixel 5x6', async () => {
  const {meta} = await headOfPage();
  const frame = Number(process.env.GALVORINE_PREVIEW_FRAME);
  assert.ok(frame > LAST_FRAME_OF_FIRST_MESSAGE, `frame ${frame}`);
  const preview = await served(meta['og:image']);
  assert.equal(preview.type, 'image/png');
  const got = readIndexedPng(preview.body);
  const expected = nativeFrame(frame);
  assert.equal(got.width, 320 * PREVIEW_SCALE_X);
  assert.equal(got.height, 200 * PREVIEW_SCALE_Y);
  assert.equal(String(got.width), meta['og:image:width']);
  assert.equal(String(got.height), meta['og:image:height']);
  assert.deepEqual(got.palette, expected.palette);
  for (let y = 0; y < got.height; ++y) {
    for (let x = 0; x < got.width; ++x) {
      const want = expected.indices[Math.floor(y / PREVIEW_SCALE_Y) * 320 +
                                    Math.floor(x / PREVIEW_SCALE_X)];
      if (got.indices[y * got.width + x] !== want) {
        assert.fail(`the preview differs at x ${x}, y ${y}`);
      }
    }
  }
});

// Every icon the page and the manifest name: served at the size they give, the
// picture galvorine-icon draws at that size.
test('the icons are the program\'s own at every size named', async () => {
  const {links} = await headOfPage();
  const named = links.filter((link) => ['icon', 'apple-touch-icon'].includes(link.rel));
  const manifestLink = links.find((link) => link.rel === 'manifest');
  assert.ok(manifestLink, 'the page names a manifest');
  const manifest = JSON.parse((await served(manifestLink.href)).body.toString());
  assert.equal(manifest.name, 'GALVORINE');
  assert.equal(manifest.start_url, './');
  assert.equal(manifest.display, 'fullscreen');
  named.push(...manifest.icons.map((icon) => ({rel: 'manifest', href: icon.src,
                                               sizes: icon.sizes})));
  const sizes = named.map((icon) => icon.sizes);
  for (const size of ['32x32', '180x180', '192x192', '512x512']) {
    assert.ok(sizes.includes(size), `an icon of ${size} (${sizes})`);
  }
  for (const icon of named) {
    const side = Number(icon.sizes.split('x')[0]);
    const file = await served(icon.href);
    assert.equal(file.type, 'image/png', icon.href);
    const got = readIndexedPng(file.body);
    const expected = nativeIcon(side);
    assert.equal(got.width, side, `${icon.href} is ${got.width} wide`);
    assert.equal(got.height, side);
    assert.deepEqual(got.palette, expected.palette, `${icon.href}'s palette`);
    assert.deepEqual(got.indices, expected.indices, `${icon.href}'s pixels`);
  }
});

// The credit line stands on the start screen and after the end, never over the demo.
test('the credit line shows on the text screens only', async () => {
  const {page} = web.browser;
  await page.goto(web.server.url);
  await waitForPhase(page, ['start']);
  const credit = () => page.evaluate(() => {
    const line = document.getElementById('credit');
    const link = line.querySelector('a');
    return {text: line.textContent, shown: line.checkVisibility(), link: link && link.href};
  });
  const atStart = await credit();
  assert.ok(atStart.shown, 'shown on the start screen');
  assert.match(atStart.text, /^GALVORINE \d+\.\d+\.\d+/);
  if (atStart.link) assert.match(atStart.link, /^https?:\/\//);
  await page.mouse.click(640, 480);
  await page.waitForFunction(() => window.galvorine.framesShown > 2);
  assert.equal((await credit()).shown, false, 'hidden while the demo runs');
  await page.keyboard.press('Escape');
  await waitForPhase(page, ['ended']);
  assert.ok((await credit()).shown, 'shown again after Esc');
});

// A phone: asked to tap, and the picture within the visible area.
test('a touch screen is asked for a tap, and the picture fits it', async () => {
  const startWords = async (page) => {
    await page.goto(web.server.url);
    await waitForPhase(page, ['start']);
    return page.evaluate(() => window.galvorine.terminalText().map((row) => row.text.trim())
        .filter((text) => text.endsWith('press a key')));
  };
  assert.deepEqual(await startWords(web.browser.page), ['click or press a key']);
  const phone = await openBrowser({viewport: {width: 390, height: 844}, hasTouch: true,
                                   isMobile: true, deviceScaleFactor: 3});
  try {
    assert.deepEqual(await startWords(phone.page), ['tap or press a key']);
    const fit = await phone.page.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect();
      return {bottom: box.bottom, right: box.right, height: window.visualViewport.height,
              width: window.visualViewport.width};
    });
    assert.ok(fit.bottom <= fit.height + 0.5 && fit.right <= fit.width + 0.5,
              JSON.stringify(fit));
  } finally {
    await phone.close();
  }
});

// The service worker keeps every file of the site but the preview: one it left out
// would be missing offline.
test('the service worker keeps every file the page needs', () => {
  const script = fs.readFileSync(path.join(site(), 'service_worker.js'), 'utf8');
  const list = /const FILES = \[([^\]]*)\]/.exec(script);
  assert.ok(list, 'the worker names its files');
  const kept = Array.from(list[1].matchAll(/'([^']+)'/g), (m) => m[1]).filter((f) => f !== './');
  const files = fs.readdirSync(site()).filter((f) => f !== PREVIEW_ONLY && f !== 'service_worker.js');
  assert.deepEqual(kept.slice().sort(), files.sort());
});

test(`the site stays within ${SITE_GZIP_LIMIT} bytes of gzip`, () => {
  let total = 0;
  const sizes = {};
  for (const name of fs.readdirSync(site())) {
    const bytes = fs.readFileSync(path.join(site(), name));
    sizes[name] = zlib.gzipSync(bytes, {level: 9}).length;
    if (name !== PREVIEW_ONLY) total += sizes[name];
  }
  console.log(`the site: ${total} bytes of gzip -9; the preview ${sizes[PREVIEW_ONLY]}`);
  assert.ok(total <= SITE_GZIP_LIMIT, `${total} bytes: ${JSON.stringify(sizes)}`);
});
