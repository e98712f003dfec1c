// The page as a player: the controls bar over the picture (named, reached by Tab,
// big enough for a finger, shown and hidden with the pointer), its buttons doing
// what the desktop window's keys do, the Keys panel listing the desktop's key
// table, the FM chip chosen for the next start, F10 and F12 as in the window, and
// watching again after the end from the first frame. Screenshots of the bar and
// the panel stay in the artefacts folder (controls.png, keys.png).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {artefacts, firstDifference, fromBase64, nativeFrame, readIndexedPng, runNative,
        servedSiteAndBrowser, temporaryFolder, waitForPhase} from './harness.mjs';

// The site served and one browser page, for every test of this file.
const web = servedSiteAndBrowser();

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function startLive(page, query = '') {
  await page.goto(web.server.url + query);
  assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
  await page.mouse.click(640, 300);
  await page.waitForFunction(() => window.galvorine.framesShown >= 5);
}

async function endRun(page) {
  await page.keyboard.press('Escape');
  assert.equal(await waitForPhase(page, ['ended', 'failed']), 'ended');
}

// Each control by its accessible name, as a screen reader or a test finds it.
const CONTROLS = [
  ['button', 'Pause'], ['button', 'One frame on'], ['button', 'Mute'], ['slider', 'Volume'],
  ['button', 'Restart'], ['combobox', 'FM chip (from the next start)'], ['button', 'Keys'],
  ['button', 'Full screen'],
];
const MIN_TOUCH_PIXELS = 44;

test('the bar: named controls, reached by Tab, big enough to touch, over the picture', async () => {
  const {page} = web.browser;
  await page.goto(web.server.url);
  assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
  const shown = () => page.evaluate(() => document.getElementById('bar').classList.contains('shown'));
  assert.ok(await shown(), 'shown at the start');
  await page.screenshot({path: path.join(artefacts(), 'controls.png')});
  for (const [role, name] of CONTROLS) {
    const control = page.getByRole(role, {name, exact: true});
    assert.equal(await control.count(), 1, `${role} "${name}"`);
    const box = await control.boundingBox();
    assert.ok(box.width >= MIN_TOUCH_PIXELS && box.height >= MIN_TOUCH_PIXELS,
              `${name}: ${box.width}x${box.height}`);
    // Over the bottom of the picture, which fills the page's 1280x960.
    assert.ok(box.y + box.height <= 960 && box.y >= 960 - 3 * MIN_TOUCH_PIXELS, `${name} at ${box.y}`);
  }
  // Tab goes through every control that can be used now (the step only while paused).
  // (The page itself may take the first Tab, as it comes from the address bar.)
  const reached = [];
  for (let k = 0; k < CONTROLS.length + 1; ++k) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => document.activeElement.getAttribute('aria-label')));
  }
  assert.deepEqual(reached.filter((name) => name !== null).slice(0, CONTROLS.length - 1),
                   CONTROLS.map(([, name]) => name).filter((name) => name !== 'One frame on'));
  assert.equal(await waitForPhase(page, ['start']), 'start', 'Tab does not start the demo');
  // Enter on a focused button is the button's, not the start of the demo.
  await page.getByRole('button', {name: 'Keys'}).focus();
  await page.keyboard.press('Enter');
  assert.ok(await page.getByRole('dialog', {name: 'Keys'}).isVisible(), 'Enter pressed the button');
  await page.getByRole('button', {name: 'Close'}).click();
  assert.equal(await waitForPhase(page, ['start']), 'start', 'Enter on a control starts nothing');

  // Hidden 2 s after the pointer last moved; never while the pointer is on it.
  await page.locator('body').focus();
  await page.evaluate(() => document.activeElement.blur());
  await page.mouse.move(600, 200);
  await pause(1000);
  assert.ok(await shown(), 'still shown 1 s after the pointer moved');
  await pause(1800);
  assert.ok(!await shown(), 'hidden 2 s after the pointer moved');
  await page.mouse.move(640, 300);
  assert.ok(await shown(), 'a move shows it again');
  const restart = await page.getByRole('button', {name: 'Restart'}).boundingBox();
  await page.mouse.move(restart.x + 5, restart.y + 5);
  await pause(3000);
  assert.ok(await shown(), 'kept while the pointer is on it');
  assert.equal(await waitForPhase(page, ['start']), 'start', 'moving the pointer starts nothing');

  // Full screen and back, for phones, which have no F11.
  const full = page.getByRole('button', {name: 'Full screen'});
  await full.click();
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await full.click();
  await page.waitForFunction(() => document.fullscreenElement === null);
  assert.equal(await waitForPhase(page, ['start']), 'start', 'the bar\'s clicks start nothing');
});

test('a render\'s bar has nothing to pause or to hear', async () => {
  const {page} = web.browser;
  await page.goto(web.server.url + '?clock=12:00:00&frames=3');
  assert.equal(await waitForPhase(page, ['ended', 'failed']), 'ended');
  for (const [role, name] of [['button', 'Pause'], ['button', 'Mute'], ['slider', 'Volume']]) {
    assert.equal(await page.getByRole(role, {name, exact: true}).count(), 0, name);
  }
  assert.ok(await page.getByRole('button', {name: 'Restart'}).isVisible());
});

// The buttons do what P, the full stop and M do: the frame counter and the picture
// stand still for 2 s, one step is one frame, muted the device gets silence.
test('Pause holds the frame, One frame on steps one, Mute silences the output', async () => {
  const {page} = web.browser;
  await startLive(page);
  const held = () => page.evaluate(() => ({frames: window.galvorine.framesShown,
                                           pixels: window.galvorine.screen().pixels}));
  await page.getByRole('button', {name: 'Pause', exact: true}).click();
  await pause(400);  // the frame under way completes and is held
  const first = await held();
  await pause(2000);
  const later = await held();
  assert.equal(later.frames, first.frames, 'no frame while paused');
  assert.ok(later.pixels === first.pixels, 'the picture stands still while paused');
  assert.equal(await page.evaluate(() => window.galvorine.phase), 'running', 'the click is the bar\'s');
  await page.getByRole('button', {name: 'One frame on'}).click();
  await pause(1000);
  const stepped = await held();
  assert.equal(stepped.frames, first.frames + 1, 'one step, one frame');
  assert.ok(stepped.pixels !== first.pixels, 'the step drew the next frame');
  await page.getByRole('button', {name: 'Play', exact: true}).click();
  await page.waitForFunction((n) => window.galvorine.framesShown >= n + 5, stepped.frames);
  assert.ok(await page.getByRole('button', {name: 'One frame on'}).isDisabled(),
            'no step while playing');

  const loudest = async () => {
    let peak = 0;
    for (let k = 0; k < 10; ++k) {
      peak = Math.max(peak, await page.evaluate(() => window.galvorine.outputPeak()));
      await pause(50);
    }
    return peak;
  };
  assert.ok(await loudest() > 0.001, 'the device gets sound');
  const mute = page.getByRole('button', {name: 'Mute'});
  await mute.click();
  await pause(200);
  assert.equal(await mute.getAttribute('aria-pressed'), 'true');
  assert.equal(await loudest(), 0, 'muted, the device gets silence');
  await mute.click();
  await pause(200);
  assert.ok(await loudest() > 0.001, 'the sound is back');
  await page.getByRole('slider', {name: 'Volume'}).fill('30');
  assert.equal(await page.evaluate(() => window.galvorine.volume), 30);
  await page.keyboard.press('Equal');
  assert.equal(await page.getByRole('slider', {name: 'Volume'}).inputValue(), '40',
               'the slider follows the keys');
  await endRun(page);
});

// Frame 1 depends on the time of day: the page's clock is held at noon, and the
// first frame of every run is the offline render's frame 1 at --clock 12:00:00.
const WAYS_TO_WATCH_AGAIN = [
  ['the Watch again button', (page) => page.getByRole('button', {name: /^Watch again/}).click()],
  ['Enter', (page) => page.keyboard.press('Enter')],
  ['a click on the picture', (page) => page.mouse.click(640, 300)],
];

test('after Esc the banner stays, and the demo plays again from frame 1', async () => {
  const {page} = web.browser;
  const expected = nativeFrame(1, ['--clock', '12:00:00']);
  await page.clock.setFixedTime(new Date(2027, 0, 1, 12, 0, 0));
  await startLive(page);
  const firstFrame = async () => {
    await page.waitForFunction(() => window.galvorine.firstScreen() !== null);
    return fromBase64(await page.evaluate(() => window.galvorine.firstScreen()));
  };
  assert.equal(firstDifference(await firstFrame(), expected.indices), -1, 'the first run');
  for (const [way, watch] of WAYS_TO_WATCH_AGAIN) {
    await endRun(page);
    const banner = await page.evaluate(() => window.galvorine.terminalText()[0].text);
    assert.match(banner, /^ {11}▄███▄/, 'the banner stays');
    assert.ok(await page.getByRole('button', {name: /^Watch again/}).isVisible());
    const runs = await page.evaluate(() => window.galvorine.runs);
    await watch(page);
    await page.waitForFunction((n) => window.galvorine.runs === n + 1 &&
                                      window.galvorine.framesShown >= 5, runs);
    assert.equal(firstDifference(await firstFrame(), expected.indices), -1, `again by ${way}`);
    const again = await page.evaluate(() => ({sound: window.galvorine.sound.running,
                                              button: !document.getElementById('again').hidden}));
    assert.deepEqual(again, {sound: true, button: false}, way);
  }
  // Restart mid-run: the run ends and the next begins at once, from frame 1.
  const runs = await page.evaluate(() => window.galvorine.runs);
  await page.getByRole('button', {name: 'Restart'}).click();
  await page.waitForFunction((n) => window.galvorine.runs === n + 1 &&
                                    window.galvorine.framesShown >= 3, runs);
  assert.equal(firstDifference(await firstFrame(), expected.indices), -1, 'after Restart');
  await endRun(page);
});

// A render watched again renders anew, and ends on the same frame.
test('a render watched again ends on the offline render\'s frame again', async () => {
  const {page} = web.browser;
  const expected = nativeFrame(40, ['--clock', '07:30:00']);
  await page.goto(web.server.url + '?clock=07:30:00&frames=40');
  for (const run of [1, 2]) {
    await page.waitForFunction((n) => window.galvorine.runs === n &&
                                      window.galvorine.phase === 'ended', run);
    const shown = fromBase64(await page.evaluate(() => window.galvorine.screen().pixels));
    assert.equal(firstDifference(shown, expected.indices), -1, `run ${run}`);
    await page.keyboard.press('Enter');
  }
});

test('settings the program refuses leave nothing to watch again', async () => {
  const {page} = web.browser;
  await page.goto(web.server.url + '?opl=adlib');
  assert.equal(await waitForPhase(page, ['start', 'ended', 'failed']), 'ended');
  assert.ok(!await page.getByRole('button', {name: /^Watch again/}).isVisible());
  await page.keyboard.press('Enter');
  await pause(300);
  assert.equal(await page.evaluate(() => window.galvorine.runs), 0);
});

// The panel's rows are the desktop's --help key list, row for row.
function nativeKeyRows() {
  const help = runNative(['--help']).stdout.split('\n');
  const rows = [];
  let section = null;
  for (const line of help) {
    if (/^Keys of /.test(line)) section = line.replace(/:$/, '');
    else if (!line.trim()) section = null;
    else if (section) rows.push([section, ...line.trim().split(/ {2,}/)]);
  }
  return rows;
}

test('the Keys panel lists the desktop\'s keys; F1, ? and the button open it', async () => {
  const {page} = web.browser;
  await startLive(page);
  const expected = nativeKeyRows();
  assert.ok(expected.length >= 10, JSON.stringify(expected));
  const panelShown = () => page.getByRole('dialog', {name: 'Keys'}).isVisible();
  for (const open of ['F1', 'Shift+Slash', 'button']) {
    assert.ok(!await panelShown());
    if (open === 'button') await page.getByRole('button', {name: 'Keys'}).click();
    else await page.keyboard.press(open);
    assert.ok(await panelShown(), `opened by ${open}`);
    if (open === 'F1') await page.screenshot({path: path.join(artefacts(), 'keys.png')});
    if (open === 'button') await page.getByRole('button', {name: 'Close'}).click();
    else await page.keyboard.press(open);
  }
  const rows = await page.evaluate(() => {
    let section = '';
    const found = [];
    for (const row of document.querySelectorAll('#help-rows tr')) {
      const cells = Array.from(row.cells, (cell) => cell.textContent);
      if (row.querySelector('th')) section = cells[0];
      else found.push([section, ...cells]);
    }
    return found;
  });
  assert.deepEqual(rows, expected);
  assert.equal(await page.evaluate(() => window.galvorine.phase), 'running');
  await endRun(page);
});

// Chosen before the start it is the run's chip; chosen while running, the next
// start's, and the page's address keeps it.
test('the FM chip: nuked, mame, woody, none; a change is heard from the next start', async () => {
  const {page} = web.browser;
  await page.goto(web.server.url);
  assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
  const chip = page.getByRole('combobox', {name: 'FM chip (from the next start)'});
  assert.deepEqual(await chip.locator('option').allTextContents(),
                   ['nuked', 'mame', 'woody', 'none']);
  assert.equal(await chip.inputValue(), 'nuked');
  await chip.selectOption('woody');
  assert.equal(await waitForPhase(page, ['start']), 'start', 'choosing starts nothing');
  await page.mouse.click(640, 300);
  await page.waitForFunction(() => window.galvorine.framesShown >= 3);
  assert.equal(await page.evaluate(() => window.galvorine.sound.backend), 'woody');
  await chip.selectOption('mame');
  assert.match(await page.evaluate(() => document.getElementById('progress').textContent),
               /mame from the next start/);
  assert.equal(await page.evaluate(() => window.galvorine.sound.backend), 'woody', 'not at once');
  assert.match(page.url(), /[?&]opl=mame\b/);
  await page.getByRole('button', {name: 'Restart'}).click();
  await page.waitForFunction(() => window.galvorine.runs === 2 && window.galvorine.framesShown >= 3);
  assert.equal(await page.evaluate(() => window.galvorine.sound.backend), 'mame');
  await endRun(page);
});

// F10 as --pixel-perfect: every emulated pixel the same whole block, centred.
test('F10 turns whole-pixel enlargement on and off', async () => {
  const {page} = web.browser;
  await startLive(page);
  const fit = () => page.evaluate(() => window.galvorine.fit);
  assert.deepEqual(await fit(), {x: 0, y: 0, width: 1280, height: 960});
  await page.keyboard.press('F10');
  const whole = await fit();
  assert.ok(whole.width % 320 === 0 && whole.height % 200 === 0, JSON.stringify(whole));
  assert.ok(whole.height < 960, JSON.stringify(whole));
  assert.deepEqual([whole.x * 2 + whole.width, whole.y * 2 + whole.height], [1280, 960], 'centred');
  await page.keyboard.press('F10');
  assert.deepEqual(await fit(), {x: 0, y: 0, width: 1280, height: 960});
  await endRun(page);
});

// F12 saves the pair the desktop's window saves: the 320x200 screen with its pixels'
// shape, and the picture as seen at 1600x1200, both indexed with the color registers.
function pngChunks(bytes) {
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    chunks.push({type: bytes.toString('latin1', at + 4, at + 8),
                 body: bytes.subarray(at + 8, at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

test('F12 downloads the screen as the 320x200 PNG and as seen', async () => {
  const {page} = web.browser;
  await startLive(page);
  await page.keyboard.press('KeyP');
  await pause(400);
  const screen = await page.evaluate(() => window.galvorine.screen());
  const downloads = [];
  page.on('download', (download) => downloads.push(download));
  await page.keyboard.press('F12');
  await page.waitForFunction(() => /saved the screen/.test(
      document.getElementById('progress').textContent));
  for (let k = 0; k < 50 && downloads.length < 2; ++k) await pause(100);
  assert.equal(downloads.length, 2);
  const folder = temporaryFolder('shots');
  const files = {};
  for (const download of downloads) {
    const file = path.join(folder, download.suggestedFilename());
    await download.saveAs(file);
    files[download.suggestedFilename()] = fs.readFileSync(file);
  }
  fs.rmSync(folder, {recursive: true, force: true});
  const names = Object.keys(files).sort();
  assert.match(names[0], /^galvorine-\d{4}-\d\d-\d\d-\d{6}\.png$/);
  assert.equal(names[1], names[0].replace(/\.png$/, '.seen.png'));

  const pixels = fromBase64(screen.pixels);
  const palette = Array.from(fromBase64(screen.palette), (v) => Math.round((v & 63) * 255 / 63));
  const shot = readIndexedPng(files[names[0]]);
  assert.deepEqual([shot.width, shot.height], [320, 200]);
  assert.equal(firstDifference(shot.indices, pixels), -1);
  assert.deepEqual(Array.from(shot.palette), palette);
  const shape = pngChunks(files[names[0]]).find((c) => c.type === 'pHYs');
  assert.ok(shape, 'the screen\'s PNG gives its pixels\' shape');
  assert.deepEqual([shape.body.readUInt32BE(0), shape.body.readUInt32BE(4), shape.body[8]],
                   [6, 5, 0]);

  const seen = readIndexedPng(files[names[1]]);
  assert.deepEqual([seen.width, seen.height], [1600, 1200]);
  assert.ok(!pngChunks(files[names[1]]).some((c) => c.type === 'pHYs'), 'square pixels');
  assert.deepEqual(Array.from(seen.palette), palette);
  const blocks = new Uint8Array(1600 * 1200);
  for (let y = 0; y < 1200; ++y) {
    for (let x = 0; x < 1600; ++x) blocks[y * 1600 + x] = pixels[Math.floor(y / 6) * 320 + Math.floor(x / 5)];
  }
  assert.equal(firstDifference(seen.indices, blocks), -1, 'each pixel a 5x6 block');
  await endRun(page);
});
