// What the page does when something is wrong: song files missing or broken on the
// server end the program with the PC's fatal report, the text the desktop program
// prints, on the canvas and then in the page's terminal; a bad setting in the
// page's address gets the desktop's own sentence; without the FM chip's module the
// demo runs silent after one line.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {artefacts, runNative, servedSiteAndBrowser, site, temporaryFolder,
        waitForPhase} from './harness.mjs';

// The site served and one browser page, for every test of this file.
const web = servedSiteAndBrowser();

// The desktop program's standard output in a folder whose song files are `files`
// (a name to bytes; a file left out is missing), rendering offline so that it needs
// no display.
function nativeReport(files) {
  const folder = temporaryFolder('songs');
  for (const [name, bytes] of Object.entries(files)) {
    fs.writeFileSync(path.join(folder, name), bytes);
  }
  const run = runNative(['--output', path.join(folder, 'last.png'), '--frames', '1'], folder);
  fs.rmSync(folder, {recursive: true, force: true});
  return run;
}

const song = (name) => fs.readFileSync(path.join(site(), name));

const cases = [
  {name: 'the pattern file missing', serve: {'breath.MTI': 'song'},
   report: 'File not found in module GALVORINE at address 0A00:0010', answer: 'key'},
  {name: 'the instrument file missing', serve: {'breath.MTP': 'song'},
   report: 'File not found in module GALVORINE at address 0A00:0010', answer: 'click'},
  {name: 'the pattern file short',
   serve: {'breath.MTP': Buffer.from([0xFD, 0, 0]), 'breath.MTI': 'song'},
   report: 'Bad file mode in module GALVORINE at address 0A00:0020', answer: 'key'},
  {name: 'the instrument file empty', serve: {'breath.MTP': 'song', 'breath.MTI': Buffer.alloc(0)},
   report: 'Bad file mode in module GALVORINE at address 0A00:0020', answer: 'key'},
];

for (const c of cases) {
  test(`fatal report: ${c.name}`, async () => {
    const files = {};
    for (const [name, content] of Object.entries(c.serve)) {
      files[name] = content === 'song' ? song(name) : content;
    }
    const native = nativeReport(files);
    assert.equal(native.code, 1);
    assert.equal(native.stdout, `\n${c.report}\n`);

    const {context, page} = web.browser;
    await context.unrouteAll();
    await context.route(/breath\.MT[PI]$/, (route) => {
      const name = new URL(route.request().url()).pathname.slice(1);
      if (files[name] === undefined) return route.fulfill({status: 404, body: 'not here'});
      return route.fulfill({status: 200, body: files[name]});
    });
    await page.goto(web.server.url);
    assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
    await page.mouse.click(640, 480);

    // The report stands on the graphics screen, in white, until a key answers it.
    await page.waitForFunction(
        (line) => window.galvorine.terminalText().some((row) => row.text === line), c.report);
    await page.waitForTimeout(700);  // past the pause before the wait for a key
    const waiting = await page.evaluate(() => ({
      phase: window.galvorine.phase,
      graphics: window.galvorine.graphicsShown(),
      white: Array.from(atob(window.galvorine.screen().pixels)).filter((c) => c === '\x0f').length,
    }));
    assert.deepEqual([waiting.phase, waiting.graphics], ['running', true]);
    assert.ok(waiting.white > 100, 'the report is written on the screen');
    if (c === cases[0]) await page.screenshot({path: path.join(artefacts(), 'fatal.png')});

    if (c.answer === 'click') await page.mouse.click(100, 100);
    else await page.keyboard.press('KeyQ');
    assert.equal(await waitForPhase(page, ['ended', 'failed'], 5000), 'ended');
    const end = await page.evaluate(() => ({
      exitCode: window.galvorine.exitCode,
      graphics: window.galvorine.graphicsShown(),
      rows: window.galvorine.terminalText().map((row) => row.text),
    }));
    assert.equal(end.exitCode, 1);
    assert.equal(end.graphics, false, 'back to the terminal, which holds the report');
    // A missing file is first told on standard error, with the folder it was looked
    // for in: the page's own folder on the server.
    let rows = end.rows;
    if (c.report.startsWith('File not found')) {
      assert.match(rows[0], /^galvorine: looked for 'breath\.MT[PI]' in the current folder '\/'$/);
      rows = rows.slice(1);
    }
    // Standard output as the desktop's, then the prompt an interactive run adds.
    const lines = native.stdout.split('\n').slice(0, -1);
    assert.deepEqual(rows.slice(0, lines.length + 3),
                     [...lines, '', 'Hit any key to return to system', '']);
    await context.unrouteAll();
  });
}

// The page at `query` refuses its settings as it loads: no start screen comes
// first, the program ends with the exit code of refused options and shows no frame.
// The text screen's rows, where the refusal is.
async function refusedAsThePageLoads(query) {
  const {page} = web.browser;
  await page.goto(web.server.url + query);
  assert.equal(await waitForPhase(page, ['start', 'ended', 'failed'], 10000), 'ended');
  const end = await page.evaluate(() => ({
    exitCode: window.galvorine.exitCode,
    frames: window.galvorine.framesShown,
    rows: window.galvorine.terminalText().map((row) => row.text),
  }));
  assert.equal(end.exitCode, 2);
  assert.equal(end.frames, 0);
  return end.rows;
}

// A setting the program refuses: the desktop program's first line for the same
// options, in the page as it loads, naming the setting as the address has it, and
// nothing drawn.
for (const [query, args, pageName] of [
  ['?clock=25:00:00', ['--output', 'x.png', '--clock', '25:00:00'], 'clock='],
  ['?frames=many', ['--output', 'x.png', '--frames', 'many'], 'frames='],
  ['?frames=0', ['--output', 'x.png', '--frames', '0'], 'frames='],
  ['?opl=adlib', ['--opl', 'adlib'], ''],
]) {
  test(`the address setting ${query} is refused as on the command line`, async () => {
    const native = runNative(args);
    assert.equal(native.code, 2);
    const nativeSentence = native.stderr.split('\n')[0];
    assert.match(nativeSentence, /^galvorine: /);
    // A page has no serial port, so it offers the emulators alone, not the boards.
    const sentence = pageName ? nativeSentence.replace(/--[a-z-]+ ?(?=\d)|--[a-z-]+/, pageName) :
                                nativeSentence.replace(/, or a board: .*$/, '');
    assert.ok(!sentence.includes('--'), sentence);
    const rows = await refusedAsThePageLoads(query);
    // A line longer than the terminal's 80 columns runs on over the next row.
    const wrapped = sentence.match(/.{1,80}/g).map((row) => row.trimEnd());
    assert.deepEqual(rows.slice(0, wrapped.length), wrapped);
  });
}

// A setting the page does not know ends it at once, before the start screen, named
// with the nearest one it knows when it is a slip.
for (const [query, line] of [
  ['?frame=573', "galvorine: unknown setting 'frame': did you mean 'frames'?"],
  ['?opl=woody&clok=12:00:00', "galvorine: unknown setting 'clok': did you mean 'clock'?"],
  ['?foo=bar', "galvorine: unknown setting 'foo'; the page's settings are clock, frames, " +
               'esc-at, opl'],
]) {
  test(`the unknown setting in ${query} is named`, async () => {
    const rows = await refusedAsThePageLoads(query);
    assert.equal(rows.slice(0, 2).join(''), line);
  });
}

// More frames than a day's is refused before anything is drawn, in the page's own
// words, where the desktop would render them.
test('a render longer than a day is refused', async () => {
  const {page} = web.browser;
  await page.goto(web.server.url + '?frames=999999999');
  assert.equal(await waitForPhase(page, ['ended', 'failed'], 10000), 'ended');
  const end = await page.evaluate(() => ({
    exitCode: window.galvorine.exitCode,
    frames: window.galvorine.framesShown,
    rows: window.galvorine.terminalText().map((row) => row.text),
  }));
  assert.equal(end.exitCode, 2);
  assert.equal(end.frames, 0);
  assert.equal(end.rows.slice(0, 2).join(''),
               'galvorine: frames=999999999 is more than a day of frames; the page renders at ' +
               'most 786000');
});

// Without the chip's module the demo goes on silent, after one line that says why,
// which the terminal shows above the banner.
test('no FM chip module: silent, one line', async () => {
  const {context, page} = web.browser;
  await context.unrouteAll();
  await context.route(/chip\.wasm$/, (route) => route.fulfill({status: 404, body: 'not here'}));
  await page.goto(web.server.url);
  assert.equal(await waitForPhase(page, ['start', 'failed']), 'start');
  await page.mouse.click(640, 480);
  await page.waitForFunction(() => window.galvorine.framesShown >= 5);
  await page.keyboard.press('Escape');
  assert.equal(await waitForPhase(page, ['ended', 'failed'], 5000), 'ended');
  const end = await page.evaluate(() => ({
    exitCode: window.galvorine.exitCode,
    sound: window.galvorine.sound.running,
    rows: window.galvorine.terminalText().map((row) => row.text),
  }));
  await context.unrouteAll();
  assert.equal(end.exitCode, 0);
  assert.equal(end.sound, false);
  assert.match(end.rows[0], /^galvorine: no sound: chip\.wasm: 404/);
  assert.match(end.rows[1], /^ {11}▄███▄/);
});
