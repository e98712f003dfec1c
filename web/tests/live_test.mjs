// The live demo in a real browser for 20 seconds: started by a click, paced by the
// BIOS clock as on the desktop (two or three ticks a frame, about 9.06 frames a
// second), its sound made in the AudioWorklet without a gap, and Esc ending it with
// the banner. Screenshots of the start screen, the demo and the banner are kept in
// the artefacts folder (live-start.png, live.png, live-banner.png) to be looked at.
import assert from 'node:assert/strict';
import path from 'node:path';
import {test} from 'node:test';

import {artefacts, servedSiteAndBrowser, waitForPhase} from './harness.mjs';

const RUN_SECONDS = 20;
// Measured after the first second, when the page and the sound have settled.
const SETTLE_SECONDS = 1;

// The site served and one browser page, for every test of this file.
const web = servedSiteAndBrowser();

const sample = (page) => page.evaluate(() => ({
  now: performance.now(),
  frames: window.galvorine.framesShown,
  sound: {...window.galvorine.sound},
}));

test('20 seconds live: frame rate, sound, and Esc', async () => {
  const {page, errors} = web.browser;
  await page.goto(web.server.url);
  assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
  await page.screenshot({path: path.join(artefacts(), 'live-start.png')});
  // Nothing runs before the gesture: no frame, no sound.
  assert.equal(await page.evaluate(() => window.galvorine.framesShown), 0);

  await page.mouse.click(640, 480);
  await page.waitForFunction(() => window.galvorine.framesShown > 0);
  const started = await page.evaluate(() => ({
    firstFrame: window.galvorine.firstFrameAt - window.galvorine.startedAt,
    sound: {...window.galvorine.sound},
  }));
  assert.ok(started.sound.running, `the sound runs: ${started.sound.failure}`);

  await page.waitForTimeout(SETTLE_SECONDS * 1000);
  const first = await sample(page);
  await page.waitForTimeout((RUN_SECONDS / 2) * 1000);
  await page.screenshot({path: path.join(artefacts(), 'live.png')});
  await page.waitForTimeout((RUN_SECONDS / 2 - SETTLE_SECONDS) * 1000);
  const last = await sample(page);

  const seconds = (last.now - first.now) / 1000;
  const fps = (last.frames - first.frames) / seconds;
  const delivered = last.sound.frames - first.sound.frames;
  console.log(`first frame ${started.firstFrame.toFixed(1)} ms after the click; ` +
              `${fps.toFixed(3)} frames a second over ${seconds.toFixed(1)} s; ` +
              `sound at ${last.sound.sampleRate} Hz, latency ` +
              `${(last.sound.latency * 1000).toFixed(1)} ms, ${delivered} frames delivered, ` +
              `level ${last.sound.totalRms.toFixed(4)} RMS ` +
              `(peak ${last.sound.totalPeak.toFixed(3)}), ` +
              `late writes ${last.sound.lateWrites}, dropped ${last.sound.droppedWrites}, ` +
              `skipped frames ${last.sound.skippedFrames}`);

  assert.ok(fps >= 8.9 && fps <= 9.2, `frame rate ${fps}`);
  // Every sample of the time went out: the worklet ran block after block.
  const expected = seconds * last.sound.sampleRate;
  assert.ok(Math.abs(delivered - expected) < 0.02 * expected,
            `${delivered} frames of sound in ${seconds} s`);
  assert.ok(last.sound.totalRms > 0.01, `the music is heard (RMS ${last.sound.totalRms})`);
  // A browser on a busy machine may skip a block of 128 samples now and then (it is
  // heard as a click); more than a few in a run means the worklet cannot keep up.
  assert.ok(last.sound.skippedFrames <= 0.002 * expected,
            `${last.sound.skippedFrames} frames of sound skipped`);
  assert.equal(last.sound.lateWrites, 0, 'every register write reached the chip before its sample');
  assert.equal(last.sound.droppedWrites, 0);
  assert.ok(last.sound.latency <= 0.075, `latency ${last.sound.latency}`);

  await page.keyboard.press('Escape');
  assert.equal(await waitForPhase(page, ['ended', 'failed'], 5000), 'ended');
  const end = await page.evaluate(() => ({
    exitCode: window.galvorine.exitCode,
    graphics: window.galvorine.graphicsShown(),
    rows: window.galvorine.terminalText(),
    sound: {...window.galvorine.sound},
  }));
  await page.screenshot({path: path.join(artefacts(), 'live-banner.png')});
  assert.equal(end.exitCode, 0);
  assert.equal(end.graphics, false);
  assert.deepEqual(end.rows.slice(0, 4).map((row) => row.color), [2, 2, 8, 8]);
  assert.match(end.rows[0].text, /^ {11}▄███▄ ▄███▄/);
  assert.equal(end.rows[4].text, '');
  assert.deepEqual(errors, []);
});

// A key starts the demo as a click does, and the demo never reads it: even an Esc
// that starts it does not end it.
// P pauses between two frames: the counter and the picture stand still for 2 s; the
// full stop lets exactly one frame run; P again goes on; Esc ends a paused demo.
test('pause holds the frame, the full stop steps one frame', async () => {
  const {page} = web.browser;
  await page.goto(web.server.url);
  assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
  await page.mouse.click(640, 480);
  await page.waitForFunction(() => window.galvorine.framesShown >= 5);
  const held = () => page.evaluate(() => ({frames: window.galvorine.framesShown,
                                           pixels: window.galvorine.screen().pixels}));
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  await page.keyboard.press('KeyP');
  await pause(400);  // the frame under way completes and is held
  const first = await held();
  await pause(2000);
  const later = await held();
  assert.equal(later.frames, first.frames, 'no frame while paused');
  assert.ok(later.pixels === first.pixels, 'the picture stands still while paused');
  await page.keyboard.press('Period');
  await pause(1000);
  const stepped = await held();
  assert.equal(stepped.frames, first.frames + 1, 'one step, one frame');
  assert.ok(stepped.pixels !== first.pixels, 'the step drew the next frame');
  await page.keyboard.press('KeyP');
  await page.waitForFunction((n) => window.galvorine.framesShown >= n + 5, stepped.frames);
  // Esc ends a paused demo too, through its banner.
  await page.keyboard.press('KeyP');
  await pause(400);
  await page.keyboard.press('Escape');
  assert.equal(await waitForPhase(page, ['ended', 'failed']), 'ended');
});

// M mutes what the device gets, M again brings it back; - and = step the volume by
// 10 % as in the desktop's window.
test('M mutes the sound, - and = turn it', async () => {
  const {page} = web.browser;
  await page.goto(web.server.url);
  assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
  await page.mouse.click(640, 480);
  await page.waitForFunction(() => window.galvorine.framesShown >= 20);
  const loudest = async () => {
    let peak = 0;
    for (let k = 0; k < 10; ++k) {
      peak = Math.max(peak, await page.evaluate(() => window.galvorine.outputPeak()));
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return peak;
  };
  assert.ok(await loudest() > 0.001, 'the device gets sound');
  await page.keyboard.press('KeyM');
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal(await loudest(), 0, 'muted, the device gets silence');
  await page.keyboard.press('KeyM');
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.ok(await loudest() > 0.001, 'the sound is back');
  for (let k = 0; k < 3; ++k) await page.keyboard.press('Minus');
  await page.keyboard.press('Equal');
  assert.equal(await page.evaluate(() => window.galvorine.volume), 80);
  assert.match(await page.evaluate(() => document.getElementById('progress').textContent),
               /^volume 80%$/);
  await page.keyboard.press('Escape');
  assert.equal(await waitForPhase(page, ['ended', 'failed']), 'ended');
});

test('a key starts the demo and is not read by it', async () => {
  const {page} = web.browser;
  await page.goto(web.server.url);
  assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.galvorine.framesShown >= 4);
  assert.equal(await page.evaluate(() => window.galvorine.phase), 'running');
  await page.keyboard.press('Escape');
  assert.equal(await waitForPhase(page, ['ended', 'failed'], 5000), 'ended');
});

// Full screen through the Fullscreen API: a double-click (its first click starts
// the demo), then the desktop's keys for it, F11 and Alt+Enter, which the demo
// never reads.
test('double-click, F11 and Alt+Enter toggle full screen', async () => {
  const {page} = web.browser;
  await page.goto(web.server.url);
  assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
  const fullScreen = () => page.evaluate(() => document.fullscreenElement !== null);
  await page.mouse.dblclick(640, 480);
  await page.waitForFunction(() => document.fullscreenElement !== null);
  for (const key of ['F11', 'Alt+Enter', 'F11']) {
    const before = await fullScreen();
    await page.keyboard.press(key);
    await page.waitForFunction((was) => (document.fullscreenElement !== null) !== was, before);
  }
  assert.equal(await fullScreen(), false);
  assert.equal(await page.evaluate(() => window.galvorine.phase), 'running');
  await page.keyboard.press('Escape');
  assert.equal(await waitForPhase(page, ['ended', 'failed'], 5000), 'ended');
});
