// Sound kept in memory, for tests and benchmarks that measure what the chip plays.
#include <memory>
#include <vector>

#include "chip/backends.h"
#include "chip/dc_blocker_and_fade.h"
#include "chip/sample_timeline.h"
#include "chip/socket.h"
#include "machine/timeline.h"
#include "recorders/chip_recordings.h"

namespace {

std::vector<std::int16_t> Samples;

class MemoryRecording;
MemoryRecording* Current = nullptr;  // owned by the socket; null once it has dropped it

class MemoryRecording final : public ChipOutput {
 public:
  MemoryRecording(const ChipSnapshot& chip, int rate)
      : timeline_(MakeOplCore(chip.backend, rate), rate, chip.time,
                  [](std::span<const std::int16_t> frames) {
                    Samples.insert(Samples.end(), frames.begin(), frames.end());
                  }) {
    for (const ChipRegisterState& r : chip.registers) timeline_.Write(chip.time, r.reg, r.value);
  }
  MemoryRecording(const MemoryRecording&) = delete;
  MemoryRecording& operator=(const MemoryRecording&) = delete;
  ~MemoryRecording() override {
    if (Current == this) Current = nullptr;
  }

  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    timeline_.Write(time, reg, value);
  }
  // Its end closes in the end's fade, as every recording's does.
  bool Finish(double time) override {
    timeline_.RenderUpTo(time);
    FadeOutEnd(Samples, timeline_.Rate());
    return true;
  }
  void RenderUpTo(double time) { timeline_.RenderUpTo(time); }

 private:
  SampleTimeline timeline_;
};

}  // namespace

void StartMemoryRecording(int sampleRate) {
  if (Current != nullptr) FinishChipOutput(Current);
  Samples.clear();
  auto recording = std::make_unique<MemoryRecording>(ChipNow(), sampleRate);
  Current = recording.get();
  AddChipOutput(std::move(recording));
}

const std::vector<std::int16_t>& RecordedSamples() {
  if (Current != nullptr) Current->RenderUpTo(MachineTime());
  return Samples;
}
