// chip.wasm, the FM chip of the page's AudioWorklet, driven here as the worklet
// drives it: writes queued with their audio times, blocks of 128 samples rendered.
// Each register write must land on its own sample, a note struck again right after
// its key-off must start anew, and the block size must not change the sound.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {site} from './harness.mjs';

const RATE = 49716;
const TENTH = Math.round(RATE / 10);
const BLOCK = 128;
const module = new WebAssembly.Module(fs.readFileSync(path.join(site(), 'chip.wasm')));

function makeChip(backend = 'nuked', start = 0) {
  const instance = new WebAssembly.Instance(module, {
    wasi_snapshot_preview1: {proc_exit: (code) => { throw new Error(`exit ${code}`); }},
  });
  const chip = instance.exports;
  chip._initialize();
  const name = new Uint8Array(chip.memory.buffer, chip.ChipBackendName(), 16);
  name.fill(0);
  for (let k = 0; k < backend.length; ++k) name[k] = backend.charCodeAt(k);
  assert.equal(chip.ChipStart(RATE, start), 1, backend);
  return {
    chip,
    queue(time, writes) {
      for (const [reg, value] of writes) chip.ChipQueue(time, reg, value);
    },
    render(frames, block = BLOCK) {
      const out = new Float32Array(frames);
      for (let done = 0; done < frames; done += block) {
        const n = Math.min(block, frames - done);
        out.set(new Float32Array(chip.memory.buffer, chip.ChipRender(n), n), done);
      }
      return out;
    },
  };
}

// A plain voice on channel 0: the carrier alone (the modulator silent), a sine at
// full level, fast attack.
const VOICE = [[0x20, 0x01], [0x23, 0x01], [0x40, 0x3F], [0x43, 0x00], [0x60, 0xF4],
               [0x63, 0xF4], [0x80, 0x05], [0x83, 0x05], [0xC0, 0x00]];
// F-number 244h in block 4.
const keyOn = [[0xA0, 0x44], [0xB0, 0x20 | (4 << 2) | 0x02]];
const keyOff = [[0xB0, (4 << 2) | 0x02]];

const firstSound = (samples) => samples.findIndex((s) => Math.abs(s) > 1e-3);

test('a key-on is heard from its own sample, not before', () => {
  for (const time of [0.010, 0.0100201, 0.0371]) {
    const {queue, render} = makeChip();
    queue(0, VOICE);
    queue(time, keyOn);
    const samples = render(TENTH);
    const due = Math.ceil(time * RATE);
    assert.ok(samples.subarray(0, due).every((s) => s === 0), `silent before sample ${due}`);
    const heard = firstSound(samples);
    assert.ok(heard >= due && heard < due + RATE / 500, `key-on at ${time} s heard at ${heard}`);
  }
});

test('the pitch is the chip\'s: A-4 at 440 Hz', () => {
  const {queue, render} = makeChip();
  queue(0, VOICE);
  queue(0, keyOn);
  const samples = render(RATE);
  let crossings = 0;
  for (let k = TENTH + 1; k < RATE; ++k) if (samples[k - 1] < 0 && samples[k] >= 0) ++crossings;
  const frequency = crossings / 0.9;
  assert.ok(Math.abs(1200 * Math.log2(frequency / 440)) < 5, `${frequency} Hz`);
});

// As the row player strikes a repeated note: key-off, F-number, key-on, a few
// microseconds apart, all within one sample.
test('a note struck again at once after its key-off starts a new attack', () => {
  const {queue, render} = makeChip();
  // Decaying fast to the lowest sustain level, so that 0.2 s later little is left.
  const decaying = {0x60: 0xF9, 0x63: 0xF9, 0x80: 0xF5, 0x83: 0xF5};
  queue(0, VOICE.map(([reg, value]) => [reg, decaying[reg] ?? value]));
  queue(0.001, keyOn);
  const restrike = 0.2;
  queue(restrike, keyOff);
  queue(restrike + 0.000004, keyOn);
  const samples = render(Math.round(0.4 * RATE));
  const level = (from, to) => {
    let peak = 0;
    for (let k = Math.round(from * RATE); k < Math.round(to * RATE); ++k) {
      peak = Math.max(peak, Math.abs(samples[k]));
    }
    return peak;
  };
  const decayed = level(restrike - 0.01, restrike);
  const struck = level(restrike + 0.005, restrike + 0.015);
  assert.ok(struck > 4 * decayed, `attack ${struck} after ${decayed}`);
});

test('the size of the blocks does not change the sound', () => {
  const one = makeChip();
  const other = makeChip();
  for (const chip of [one, other]) {
    chip.queue(0, VOICE);
    chip.queue(0.0123, keyOn);
    chip.queue(0.0567, keyOff);
  }
  const whole = one.render(8192, 1024);
  const blocks = other.render(8192, BLOCK);
  assert.deepEqual(Array.from(blocks), Array.from(whole));
});

test('a write after its sample was played is late: counted, applied at once', () => {
  const {chip, queue, render} = makeChip('nuked', 1.0);
  queue(0.5, VOICE);  // before the sound started: the set-up, never late
  render(BLOCK);
  assert.equal(chip.ChipLateWrites(), 0);
  queue(1.0, keyOn);  // sample 0, already played
  const samples = render(TENTH / 2);
  assert.equal(chip.ChipLateWrites(), 2);
  assert.ok(firstSound(samples) >= 0 && firstSound(samples) < RATE / 500);
});

test('every emulator of the desktop is there; "none" is silent', () => {
  const backends = [['nuked', true], ['mame', true], ['woody', true], ['none', false]];
  for (const [backend, sounds] of backends) {
    const {queue, render} = makeChip(backend);
    queue(0, VOICE);
    queue(0, keyOn);
    const samples = render(TENTH);
    assert.equal(samples.some((s) => Math.abs(s) > 0.01), sounds, backend);
  }
  const instance = new WebAssembly.Instance(module, {wasi_snapshot_preview1: {proc_exit() {}}});
  instance.exports._initialize();
  new Uint8Array(instance.exports.memory.buffer, instance.exports.ChipBackendName(), 16)
      .set([0x61, 0x64, 0x6C, 0x69, 0x62]);  // "adlib"
  assert.equal(instance.exports.ChipStart(RATE, 0), 0);
});
