// The page's sound card: the FM chip (chip.wasm, built from web_chip.cpp) running
// on the browser's audio thread. The page sends the program's register writes,
// each with the audio time it is to be heard at; the chip applies each at its
// sample and renders the blocks the browser asks for.
//
// Ten times a second the worklet tells the page what it delivered: frames,
// their level, and whatever went wrong (writes that came after their sample had
// been played, writes dropped, blocks the browser skipped).
'use strict';

const REPORT_EVERY_SECONDS = 0.1;

class GalvorineChip extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const {module, backend, state} = options.processorOptions;
    const instance = new WebAssembly.Instance(module, {
      wasi_snapshot_preview1: {
        proc_exit: (code) => {
          throw new Error(`the FM chip stopped (${code})`);
        },
      },
    });
    this.chip = instance.exports;
    this.memory = this.chip.memory;
    this.chip._initialize();
    // The emulators' names are plain ASCII (worklets have no TextEncoder).
    const name = new Uint8Array(this.memory.buffer, this.chip.ChipBackendName(), 16);
    for (let i = 0; i < Math.min(backend.length, 15); ++i) name[i] = backend.charCodeAt(i);
    this.state = state;
    this.started = false;
    this.stopped = false;
    this.nextFrame = 0;
    this.stats = {frames: 0, skippedFrames: 0, lateWrites: 0, droppedWrites: 0, writes: 0,
                  sumOfSquares: 0, peak: 0, sinceReport: 0, totalSumOfSquares: 0,
                  totalPeak: 0};
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (message === 'stop') {
      this.stopped = true;
      return;
    }
    // Triples of audio time, register, value, in the order they were made.
    for (let i = 0; i + 2 < message.length; i += 3) {
      this.chip.ChipQueue(message[i], message[i + 1], message[i + 2]);
    }
    this.stats.writes += message.length / 3;
  }

  start() {
    if (!this.chip.ChipStart(sampleRate, currentFrame / sampleRate)) {
      this.stopped = true;
      return;
    }
    for (let i = 0; i + 1 < this.state.length; i += 2) {
      this.chip.ChipSet(this.state[i], this.state[i + 1]);
    }
    this.started = true;
    this.nextFrame = currentFrame;
  }

  process(inputs, outputs) {
    if (this.stopped) {
      this.report();
      return false;
    }
    if (!this.started) this.start();
    const channels = outputs[0];
    const frames = channels[0].length;
    const stats = this.stats;
    // The browser skipped blocks: sound that was never made.
    if (currentFrame > this.nextFrame) stats.skippedFrames += currentFrame - this.nextFrame;
    const samples = new Float32Array(this.memory.buffer, this.chip.ChipRender(frames), frames);
    for (const channel of channels) channel.set(samples);
    this.nextFrame = currentFrame + frames;

    let sumOfSquares = 0;
    for (let i = 0; i < frames; ++i) {
      const s = samples[i];
      sumOfSquares += s * s;
      if (Math.abs(s) > stats.peak) stats.peak = Math.abs(s);
    }
    stats.sumOfSquares += sumOfSquares;
    stats.totalSumOfSquares += sumOfSquares;
    stats.frames += frames;
    stats.sinceReport += frames;
    if (stats.sinceReport >= REPORT_EVERY_SECONDS * sampleRate) this.report();
    return true;
  }

  report() {
    const stats = this.stats;
    if (this.started) {
      stats.lateWrites = this.chip.ChipLateWrites();
      stats.droppedWrites = this.chip.ChipDroppedWrites();
    }
    stats.totalPeak = Math.max(stats.totalPeak, stats.peak);
    this.port.postMessage({
      frames: stats.frames,
      // The level since the last report, and over the whole run (full scale 1).
      rms: stats.sinceReport > 0 ? Math.sqrt(stats.sumOfSquares / stats.sinceReport) : 0,
      peak: stats.peak,
      totalRms: stats.frames > 0 ? Math.sqrt(stats.totalSumOfSquares / stats.frames) : 0,
      totalPeak: stats.totalPeak,
      writes: stats.writes,
      lateWrites: stats.lateWrites,
      droppedWrites: stats.droppedWrites,
      skippedFrames: stats.skippedFrames,
      stopped: this.stopped,
    });
    stats.sumOfSquares = 0;
    stats.peak = 0;
    stats.sinceReport = 0;
  }
}

registerProcessor('galvorine-chip', GalvorineChip);
