// chip.wasm: the FM chip as the page's AudioWorklet runs it (chip_worklet.js). The
// desktop's emulators on the desktop's sample timeline; times are seconds on the
// audio context's clock, on which sample n of the context is at n / rate.
//
// The worklet queues the register writes as they arrive from the page and asks for
// one block of samples at a time: every write whose sample falls inside the block
// is applied at that sample, so a key-off and the key-on after it stay samples
// apart as they were made. A write whose sample has already been played is late:
// it is applied at once and counted.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "chip/backends.h"
#include "chip/sample_timeline.h"

namespace {

constexpr int kLargestBlock = 1024;
constexpr int kQueueCapacity = 4096;  // a row of the song is at most 15 writes

struct QueuedWrite {
  double time;
  std::uint8_t reg;
  std::uint8_t value;
};

struct WorkletChip {
  std::unique_ptr<SampleTimeline> timeline;
  double start = 0;
  int rate = 0;
  std::array<float, kLargestBlock> block{};
  int filled = 0;
  std::uint32_t lateWrites = 0;
};

struct WriteQueue {
  std::array<QueuedWrite, kQueueCapacity> writes{};
  int head = 0;
  int count = 0;
  std::uint32_t dropped = 0;
};

WorkletChip chip;
WriteQueue queue;
std::array<char, 16> backendName{};

// The sample a write at `time` lands on, as SampleTimeline places it.
std::int64_t SampleOf(double time) {
  return static_cast<std::int64_t>(std::ceil((time - chip.start) * chip.rate));
}

}  // namespace

extern "C" {

// The worklet writes the emulator's name here before ChipStart.
char* ChipBackendName() {
  return backendName.data();
}

// A new chip whose sample 0 is at audio time `start`; false for an unknown emulator.
int ChipStart(int rate, double start) {
  backendName.back() = 0;
  std::unique_ptr<OplCore> core = MakeOplCore(backendName.data(), rate);
  if (core == nullptr || rate <= 0) return 0;
  chip = WorkletChip{};
  chip.start = start;
  chip.rate = rate;
  chip.timeline = std::make_unique<SampleTimeline>(
      std::move(core), rate, start, [](std::span<const std::int16_t> frames) {
        // The chip is mono: the left of each stereo pair.
        for (std::size_t i = 0; i < frames.size() && chip.filled < kLargestBlock; i += 2) {
          chip.block[chip.filled++] = frames[i] / 32768.0f;
        }
      });
  return 1;
}

// Register settings the chip had before the sound started: applied at once.
void ChipSet(int reg, int value) {
  if (chip.timeline) chip.timeline->Write(chip.start, reg & 0xFF, value & 0xFF);
}

void ChipQueue(double time, int reg, int value) {
  if (queue.count == kQueueCapacity) {
    ++queue.dropped;
    return;
  }
  queue.writes[(queue.head + queue.count) % kQueueCapacity] = {time, static_cast<std::uint8_t>(reg),
                                                               static_cast<std::uint8_t>(value)};
  ++queue.count;
}

// The next `frames` samples, with every queued write that falls on them applied.
const float* ChipRender(int frames) {
  chip.filled = 0;
  if (!chip.timeline || frames <= 0 || frames > kLargestBlock) return chip.block.data();
  const std::int64_t first = chip.timeline->RenderedFrames();
  const std::int64_t end = first + frames;
  while (queue.count > 0) {
    const QueuedWrite& write = queue.writes[queue.head];
    const std::int64_t sample = SampleOf(write.time);
    if (sample >= end) break;
    if (sample < first && first > 0) ++chip.lateWrites;
    chip.timeline->Write(write.time, write.reg, write.value);
    queue.head = (queue.head + 1) % kQueueCapacity;
    --queue.count;
  }
  // Half a sample before the block's end, so rounding can neither add nor drop one.
  chip.timeline->RenderUpTo(chip.start + (static_cast<double>(end) - 0.5) / chip.rate);
  return chip.block.data();
}

std::uint32_t ChipLateWrites() {
  return chip.lateWrites;
}
std::uint32_t ChipDroppedWrites() {
  return queue.dropped;
}

}  // extern "C"
