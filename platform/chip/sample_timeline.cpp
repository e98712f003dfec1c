// The emulated chip on its sample timeline, rendered "up to now" before each write.
#include "chip/sample_timeline.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kChunkFrames = 1024;

}  // namespace

SampleTimeline::SampleTimeline(std::unique_ptr<OplCore> core, int rate, double start, Sink sink)
    : core_(std::move(core)), rate_(rate), start_(start), sink_(std::move(sink)), blocker_(rate) {}

void SampleTimeline::Write(double time, std::uint8_t reg, std::uint8_t value) {
  RenderUpTo(time);
  core_->Write(reg, value);
}

void SampleTimeline::RenderUpTo(double time) {
  // Sample n stands for start + n / rate; every sample strictly before `time` is
  // rendered. Counted from the start each time, so no rounding error accumulates.
  const double position = (time - start_) * rate_;
  if (!(position > 0)) return;
  const auto due = static_cast<std::int64_t>(std::ceil(position));
  std::array<float, kChunkFrames> mono;
  std::array<std::int16_t, 2 * kChunkFrames> stereo;
  while (rendered_ < due) {
    const int n = static_cast<int>(std::min<std::int64_t>(kChunkFrames, due - rendered_));
    core_->Render(std::span(mono.data(), n));
    for (int i = 0; i < n; ++i) {
      stereo[2 * i] = stereo[2 * i + 1] = ToPcm16(blocker_(mono[i]));
    }
    sink_(std::span<const std::int16_t>(stereo.data(), 2 * n));
    rendered_ += n;
  }
}
