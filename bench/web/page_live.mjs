// The web build in headless Chromium for a stretch of live running: how soon the
// first frame follows the start gesture, the frame rate, the sound delivered, and
// the CPU time of every Chromium process (page, compositor, audio) over the stretch.
// Run by bench/web/page_live.sh, which says what it needs.
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

const {chromium} = createRequire(import.meta.url)('playwright-core');
const [site, seconds, query] = [process.argv[2], Number(process.argv[3]), process.argv[4] || ''];
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());

// CPU seconds of every process descending from this one, by Chromium's process type.
function chromiumCpu() {
  const parents = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
    } catch {
      // gone meanwhile
    }
  }
  const byType = {};
  for (const [pid, time] of times) {
    let ancestor = parents.get(pid);
    while (ancestor && ancestor !== process.pid) ancestor = parents.get(ancestor);
    if (ancestor !== process.pid) continue;
    let type = 'browser';
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      if (!command.includes('chrom')) continue;  // the web server
      type = (/--type=([a-z-]+)/.exec(command) || [null, 'browser'])[1];
      const service = /--utility-sub-type=([a-zA-Z.]+)/.exec(command);
      if (service) type += `:${service[1].split('.')[0]}`;
    } catch {
      continue;
    }
    byType[type] = (byType[type] || 0) + time;
  }
  return byType;
}

const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1',
                                 '--directory', site], {stdio: ['ignore', 'pipe', 'ignore']});
const port = await new Promise((resolve) => {
  let output = '';
  server.stdout.on('data', (chunk) => {
    output += chunk;
    const found = /port (\d+)/.exec(output);
    if (found) resolve(Number(found[1]));
  });
});
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'galvorine-bench-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync',
         '--autoplay-policy=no-user-gesture-required'],
  viewport: {width: 1280, height: 960},
});
const page = context.pages()[0];
try {
  const loadStart = Date.now();
  await page.goto(`http://127.0.0.1:${port}/${query}`);
  await page.waitForFunction(() => window.galvorine && window.galvorine.phase === 'start');
  const ready = Date.now() - loadStart;
  await page.mouse.click(640, 480);
  await page.waitForFunction(() => window.galvorine.firstPaintAt !== null);
  await page.waitForTimeout(1000);
  const state = () => page.evaluate(() => {
    const run = window.galvorine;
    return {now: performance.now(), frames: run.framesShown, sound: {...run.sound},
            firstFrame: run.firstFrameAt - run.startedAt,
            firstPaint: run.firstPaintAt - run.startedAt};
  });
  const cpuBefore = chromiumCpu();
  const first = await state();
  await page.waitForTimeout(seconds * 1000);
  const last = await state();
  const cpuAfter = chromiumCpu();
  const elapsed = (last.now - first.now) / 1000;
  const cpu = {};
  let total = 0;
  for (const [type, time] of Object.entries(cpuAfter)) {
    cpu[type] = (time - (cpuBefore[type] || 0)) / elapsed * 100;
    total += cpu[type];
  }
  const report = {
    page_ready_ms: ready,
    first_frame_ms: last.firstFrame.toFixed(1),
    first_paint_ms: last.firstPaint.toFixed(1),
    seconds: elapsed.toFixed(1),
    fps: ((last.frames - first.frames) / elapsed).toFixed(3),
    sound_rate: last.sound.sampleRate,
    sound_latency_ms: (last.sound.latency * 1000).toFixed(1),
    sound_frames_delivered: last.sound.frames - first.sound.frames,
    sound_frames_expected: Math.round(elapsed * last.sound.sampleRate),
    sound_rms: last.sound.totalRms.toFixed(4),
    sound_late_writes: last.sound.lateWrites,
    sound_dropped_writes: last.sound.droppedWrites,
    sound_skipped_frames: last.sound.skippedFrames,
    chromium_cpu_pct: total.toFixed(1),
  };
  for (const [type, pct] of Object.entries(cpu)) report[`cpu_pct_${type}`] = pct.toFixed(1);
  for (const [key, value] of Object.entries(report)) console.log(`${key}=${value}`);
} finally {
  await context.close();
  server.kill();
  fs.rmSync(profile, {recursive: true, force: true});
}
