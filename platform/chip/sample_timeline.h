// The chip's sound at its sample rate: an emulator run between register writes, so
// that every write is heard at the sample of its machine time.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "chip/backends.h"
#include "chip/dc_blocker_and_fade.h"

// An emulated chip on a sample timeline that starts at machine time `start`:
// sample n stands for machine time start + n / rate. Before each write the chip is
// run up to the write's time, so every write is heard at its own sample. What it
// renders passes the sound card's DC blocker on its way to the sink.
class SampleTimeline {
 public:
  // Receives interleaved stereo 16-bit frames as they are rendered.
  using Sink = std::function<void(std::span<const std::int16_t>)>;

  SampleTimeline(std::unique_ptr<OplCore> core, int rate, double start, Sink sink);

  void Write(double time, std::uint8_t reg, std::uint8_t value);
  // Renders every sample that stands for a time before `time`.
  void RenderUpTo(double time);
  std::int64_t RenderedFrames() const { return rendered_; }
  int Rate() const { return rate_; }

 private:
  std::unique_ptr<OplCore> core_;
  int rate_;
  double start_;
  Sink sink_;
  DcBlocker blocker_;
  std::int64_t rendered_ = 0;
};
