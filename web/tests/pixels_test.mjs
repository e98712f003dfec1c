// The page's render on simulated time leaves frame N on its canvas exactly as the
// desktop's offline render writes frame N to its PNG: every colour index, every
// colour register, and the picture the page drew from them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {firstDifference, fromBase64, nativeFrame, openBrowser, runNative, serve,
        temporaryFolder, waitForPhase} from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await serve();
  browser = await openBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function renderInPage(query) {
  const {page} = browser;
  await page.goto(server.url + query);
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
    assert.equal(at, -1, `colour index differs at x ${at % 320}, y ${Math.floor(at / 320)}`);

    // The PNG's palette is the colour registers scaled from 0..63 to 0..255.
    const registers = fromBase64(got.screen.palette);
    const scaled = registers.map((v) => Math.floor(((v & 63) * 255 + 31) / 63));
    assert.equal(firstDifference(scaled, expected.palette), -1, 'colour registers');

    // What the page drew: each pixel in its register's colour, as in the PNG.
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

// Esc in a render: the banner in the page's text screen, in its two colours, as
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
  const rows = await browser.page.evaluate(() => window.galvorine.terminalText());
  const banner = rows.slice(0, 4);
  assert.deepEqual(banner.map((row) => row.colour), [2, 2, 8, 8]);
  assert.ok(banner.every((row) => /[▄█▀]/.test(row.text)));
  assert.deepEqual(banner.map((row) => row.text),
                   native.stdout.split('\n').slice(0, 4).map((line) => line.trimEnd()));
});
