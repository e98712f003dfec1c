// What the browser tests share: the site served by `python3 -m http.server`, headless
// Chromium (Debian's) driven by playwright-core, the desktop program's offline
// renders to compare with, and a PNG reader for them.
//
// Set by web/CMakeLists.txt: GALVORINE_SITE (the built site), GALVORINE_NATIVE (the
// desktop build's galvorine), GALVORINE_SONGS (the songs folder), GALVORINE_CHROMIUM,
// GALVORINE_ARTEFACTS (where screenshots are kept); NODE_PATH finds playwright-core.
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {after, before} from 'node:test';
import zlib from 'node:zlib';

const {chromium} = createRequire(import.meta.url)('playwright-core');

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the tests through ctest)`);
  return value;
}

export const site = () => setting('GALVORINE_SITE');
export const artefacts = () => {
  const folder = setting('GALVORINE_ARTEFACTS');
  fs.mkdirSync(folder, {recursive: true});
  return folder;
};

export function temporaryFolder(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `galvorine-${prefix}-`));
}

// The site on a free port of the loopback interface, by the server the README names.
export async function serve(folder = site()) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1',
                                   '--directory', folder],
                       {stdio: ['ignore', 'pipe', 'pipe']});
  const port = await new Promise((resolve, reject) => {
    let output = '';
    const timer = setTimeout(() => reject(new Error(`no server: ${output}`)), 10000);
    server.stdout.on('data', (chunk) => {
      output += chunk;
      const found = /port (\d+)/.exec(output);
      if (found) {
        clearTimeout(timer);
        resolve(Number(found[1]));
      }
    });
    server.on('exit', (code) => reject(new Error(`the server ended (${code}): ${output}`)));
  });
  server.stderr.resume();  // its request log
  return {url: `http://127.0.0.1:${port}/`, close: () => server.kill()};
}

// The flags CI runs Chromium with; Playwright adds --headless (and --no-sandbox,
// which Chromium needs when it runs as root).
export const CHROMIUM_FLAGS = [
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
];

// A browser with a fresh profile and one page of 1280x960; `options` are
// playwright's for the browser context, over these. The site's service worker is
// blocked unless they allow it: the requests it answered from its cache would never
// reach the tests' routes, and each test is to see the files served as they are.
export async function openBrowser(options = {}) {
  const profile = temporaryFolder('profile');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: setting('GALVORINE_CHROMIUM'),
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: {width: 1280, height: 960},
    serviceWorkers: 'block',
    ...options,
  });
  const page = context.pages()[0] || await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  return {
    context,
    page,
    errors,
    async close() {
      await context.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

export async function waitForPhase(page, phases, timeout = 60000) {
  await page.waitForFunction(
      (wanted) => window.galvorine && wanted.includes(window.galvorine.phase), phases, {timeout});
  return page.evaluate(() => window.galvorine.phase);
}

// --- the desktop program ----------------------------------------------------------------

// Runs the desktop build's galvorine in a folder holding the song (or the given
// files), with standard input and output redirected; its exit code and output.
// Serves the site and opens a browser before the first test of a file, and closes
// both after its last: the object's `server` and `browser` are theirs meanwhile.
export function servedSiteAndBrowser() {
  const web = {server: null, browser: null};
  before(async () => {
    web.server = await serve();
    web.browser = await openBrowser();
  });
  after(async () => {
    await web.browser?.close();
    web.server?.close();
  });
  return web;
}

export function runNative(args, folder = setting('GALVORINE_SONGS')) {
  try {
    const stdout = execFileSync(setting('GALVORINE_NATIVE'), args,
                                {cwd: folder, stdio: ['ignore', 'pipe', 'pipe']});
    return {code: 0, stdout: stdout.toString()};
  } catch (error) {
    if (error.status === null) throw error;
    return {code: error.status, stdout: error.stdout.toString(), stderr: error.stderr.toString()};
  }
}

// Frame n of the offline render, as its PNG holds it.
export function nativeFrame(n, extraArgs = []) {
  const folder = temporaryFolder('render');
  const file = path.join(folder, 'frame.png');
  const run = runNative(['--output', file, '--frames', String(n), ...extraArgs]);
  if (run.code !== 0) throw new Error(`the offline render failed: ${JSON.stringify(run)}`);
  const image = readIndexedPng(fs.readFileSync(file));
  fs.rmSync(folder, {recursive: true, force: true});
  return image;
}

// The icon at size x size as the desktop's galvorine-icon draws it (built beside the
// desktop program, in tools/icon/).
export function nativeIcon(size) {
  const folder = temporaryFolder('icon');
  const file = path.join(folder, 'icon.png');
  const tool = path.join(path.dirname(setting('GALVORINE_NATIVE')), 'tools', 'icon', 'galvorine-icon');
  execFileSync(tool, [String(size), file], {stdio: ['ignore', 'pipe', 'pipe']});
  const image = readIndexedPng(fs.readFileSync(file));
  fs.rmSync(folder, {recursive: true, force: true});
  return image;
}

// --- PNG --------------------------------------------------------------------------------

// An 8-bit indexed PNG: its size, its color indices row by row, its palette (RGB).
export function readIndexedPng(bytes) {
  const signature = [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A];
  if (!signature.every((b, k) => bytes[k] === b)) throw new Error('not a PNG');
  let width = 0;
  let height = 0;
  let palette = null;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) throw new Error('not 8-bit indexed');
    } else if (type === 'PLTE') {
      palette = Uint8Array.from(body);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const indices = new Uint8Array(width * height);
  const previous = new Uint8Array(width);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const line = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    const row = indices.subarray(y * width, (y + 1) * width);
    for (let x = 0; x < width; ++x) {
      const left = x > 0 ? row[x - 1] : 0;
      const up = previous[x];
      const upLeft = x > 0 ? previous[x - 1] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      row[x] = (line[x] + predictor) & 0xFF;
    }
    previous.set(row);
  }
  return {width, height, indices, palette};
}

export const fromBase64 = (text) => new Uint8Array(Buffer.from(text, 'base64'));

// The first place two byte arrays differ, or -1.
export function firstDifference(a, b) {
  if (a.length !== b.length) return Math.min(a.length, b.length);
  for (let k = 0; k < a.length; ++k) if (a[k] !== b[k]) return k;
  return -1;
}
