// The page's render on simulated time leaves frame N on its canvas exactly as the
// desktop's offline render writes frame N to its PNG: every color index, every
// color register, and the picture the page drew from them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {firstDifference, fromBase64, nativeFrame, nativeIcon, runNative, servedSiteAndBrowser,
        temporaryFolder, waitForPhase} from './harness.mjs';

// The site served and one browser page, for every test of this file.
const web = servedSiteAndBrowser();

async function renderInPage(query) {
  const {page} = web.browser;
  await page.goto(web.server.url + query);
  assert.equal(await waitForPhase(page, ['ended', 'failed']), 'ended');
  return page.evaluate(() => ({
    exitCode: window.galvorine.exitCode,
    graphics: window.galvorine.graphicsShown(),
    screen: window.galvorine.screen(),
  }));
}

// The first frame; the last of Phase 1 and the first of Phase 2 (the logo starts
// to spin); the last frame of the default render.
for (const frame of [1, 573, 574, 2232]) {
  test(`frame ${frame} equals the offline render's PNG`, async () => {
    const expected = nativeFrame(frame);
    const got = await renderInPage(`?clock=12:00:00&frames=${frame}`);
    assert.equal(got.exitCode, 0);
    assert.ok(got.graphics, 'the last frame stays on the canvas');

    const pixels = fromBase64(got.screen.pixels);
    const at = firstDifference(pixels, expected.indices);
    assert.equal(at, -1, `color index differs at x ${at % 320}, y ${Math.floor(at / 320)}`);

    // The PNG's palette is the color registers scaled from 0..63 to 0..255.
    const registers = fromBase64(got.screen.palette);
    const scaled = registers.map((v) => Math.floor(((v & 63) * 255 + 31) / 63));
    assert.equal(firstDifference(scaled, expected.palette), -1, 'color registers');

    // What the page drew: each pixel in its register's color, as in the PNG.
    const picture = fromBase64(got.screen.picture);
    for (let k = 0; k < pixels.length; ++k) {
      const rgb = expected.palette.subarray(3 * expected.indices[k], 3 * expected.indices[k] + 3);
      const drawn = picture.subarray(4 * k, 4 * k + 4);
      if (drawn[0] !== rgb[0] || drawn[1] !== rgb[1] || drawn[2] !== rgb[2] || drawn[3] !== 255) {
        assert.fail(`picture differs at x ${k % 320}, y ${Math.floor(k / 320)}: ` +
                    `[${drawn}] for [${rgb}]`);
      }
    }
  });
}

// Another start time renders other trails: the clock setting reaches the program.
test('the clock setting is the render\'s time of day', async () => {
  const expected = nativeFrame(40, ['--clock', '23:59:50']);
  const got = await renderInPage('?clock=23:59:50&frames=40');
  assert.equal(firstDifference(fromBase64(got.screen.pixels), expected.indices), -1);
  const noon = nativeFrame(40);
  assert.notEqual(firstDifference(expected.indices, noon.indices), -1);
});

// Esc in a render: the banner in the page's text screen, in its two colors, as
// the desktop program prints it.
test('Esc pressed in a render shows the banner', async () => {
  const folder = temporaryFolder('banner');
  const native = runNative(['--output', path.join(folder, 'last.png'), '--frames', '10',
                            '--esc-at', '3']);
  fs.rmSync(folder, {recursive: true, force: true});
  assert.equal(native.code, 0);
  const got = await renderInPage('?clock=12:00:00&frames=10&esc-at=3');
  assert.equal(got.exitCode, 0);
  assert.equal(got.graphics, false, 'text mode closes the graphics screen');
  const rows = await web.browser.page.evaluate(() => window.galvorine.terminalText());
  const banner = rows.slice(0, 4);
  assert.deepEqual(banner.map((row) => row.color), [2, 2, 8, 8]);
  assert.ok(banner.every((row) => /[▄█▀]/.test(row.text)));
  assert.deepEqual(banner.map((row) => row.text),
                   native.stdout.split('\n').slice(0, 4).map((line) => line.trimEnd()));
});

// A render of a day's frames never holds the tab: the page answers a script call
// within 200 ms all along, shows how far it is, and Esc ends it through the banner.
test('a long render leaves the page answering, and Esc ends it', async () => {
  const {page} = web.browser;
  await page.goto(web.server.url + '?clock=12:00:00&frames=786000');
  await page.waitForFunction(() => window.galvorine.framesRendered > 0, null, {timeout: 20000});
  let slowest = 0;
  for (let k = 0; k < 20; ++k) {
    const asked = performance.now();
    const phase = await page.evaluate(() => window.galvorine.phase);
    slowest = Math.max(slowest, performance.now() - asked);
    assert.equal(phase, 'running');
    await new Promise((resolve) => setTimeout(resolve, 37));
  }
  assert.ok(slowest < 200, `a script call took ${slowest.toFixed(0)} ms`);
  const shown = await page.evaluate(() => document.getElementById('progress').textContent);
  assert.match(shown, /^frame [1-9]\d* of 786000\b/);
  await page.keyboard.press('Escape');
  assert.equal(await waitForPhase(page, ['ended', 'failed'], 10000), 'ended');
  const end = await page.evaluate(() => ({
    exitCode: window.galvorine.exitCode,
    graphics: window.galvorine.graphicsShown(),
    done: window.galvorine.framesRendered,
    progress: document.getElementById('progress').textContent,
    banner: window.galvorine.terminalText().slice(0, 4).map((row) => row.color),
  }));
  assert.equal(end.exitCode, 0);
  assert.equal(end.graphics, false, 'Esc leaves the banner on the text screen');
  assert.deepEqual(end.banner, [2, 2, 8, 8]);
  assert.ok(end.done < 786000, `${end.done} frames`);
  assert.equal(end.progress, '', 'the progress line goes at the end');
});

// The tab's icon is the program's own: galvorine-icon's picture, pixel for pixel, set
// once the program has loaded; and drawing it leaves the render as it was.
test('the tab shows the icon galvorine-icon draws', async () => {
  const expected = nativeIcon(32);
  await renderInPage('?clock=12:00:00&frames=1');
  const href = await web.browser.page.evaluate(() => document.querySelector('link[rel="icon"]').href);
  assert.ok(href.startsWith('data:image/png;base64,'), `the tab's icon is ${href.slice(0, 40)}`);
  const icon = await web.browser.page.evaluate(async (source) => {
    const image = new Image();
    image.src = source;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, image.width, image.height).data;
    return {width: image.width, height: image.height, rgba: Array.from(data)};
  }, href);
  assert.equal(icon.width, expected.width);
  assert.equal(icon.height, expected.height);
  for (let k = 0; k < expected.indices.length; ++k) {
    const rgb = expected.palette.subarray(3 * expected.indices[k], 3 * expected.indices[k] + 3);
    const shown = icon.rgba.slice(4 * k, 4 * k + 4);
    if (shown[0] !== rgb[0] || shown[1] !== rgb[1] || shown[2] !== rgb[2] || shown[3] !== 255) {
      assert.fail(`icon differs at x ${k % 32}, y ${Math.floor(k / 32)}: [${shown}] for [${rgb}]`);
    }
  }
});

// What the page shows of the screen, read back from its canvas.
function pageCanvas() {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const picture = Uint8Array.from(atob(window.galvorine.screen().picture), (c) => c.charCodeAt(0));
  return {width: canvas.width, height: canvas.height, data, picture};
}

// 1600x1200 is 5 by 6 times 320x200 at 4:3: the whole-number enlargement is the
// final size, so every screen pixel is a sharp block of 5x6 in its own color.
test('at a whole multiple every pixel is a sharp block', async () => {
  const {page} = web.browser;
  await page.setViewportSize({width: 1600, height: 1200});
  await renderInPage('?clock=12:00:00&frames=100');
  const wrong = await page.evaluate(`(${pageCanvas})()`).then(({width, height, data, picture}) => {
    let count = 0;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const shown = 4 * (y * width + x);
        const source = 4 * (Math.floor(y / 6) * 320 + Math.floor(x / 5));
        for (let c = 0; c < 3; ++c) if (data[shown + c] !== picture[source + c]) ++count;
      }
    }
    return count;
  });
  assert.equal(wrong, 0);
});

// A page of 1000x700 shows the picture at 4:3, 933 pixels wide from x 33, with
// black on both sides; it is fitted anew when the page changes size, even after
// the program has ended.
test('the picture is 4:3, centred on black, on a page of any size', async () => {
  const {page} = web.browser;
  await page.setViewportSize({width: 1280, height: 960});
  await renderInPage('?clock=12:00:00&frames=100');
  await page.setViewportSize({width: 1000, height: 700});
  await page.waitForFunction(() => document.getElementById('screen').width === 1000);
  const columns = await page.evaluate(`(${pageCanvas})()`).then(({width, height, data}) => {
    const lit = new Array(width).fill(false);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const at = 4 * (y * width + x);
        if (data[at] || data[at + 1] || data[at + 2]) lit[x] = true;
      }
    }
    return {height, first: lit.indexOf(true), last: lit.lastIndexOf(true)};
  });
  assert.equal(columns.height, 700);
  // The caption fills the screen's width: it reaches both edges of the picture.
  assert.ok(columns.first >= 33 && columns.first < 33 + 10, `first lit column ${columns.first}`);
  assert.ok(columns.last < 33 + 933 && columns.last > 33 + 933 - 20,
            `last lit column ${columns.last}`);
  await page.setViewportSize({width: 1280, height: 960});
});
