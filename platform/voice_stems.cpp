#include "platform/voice_stems.h"

#include "platform/chip_outputs.h"
#include "platform/chip_worker.h"

namespace {

constexpr int kChannels = 9;
constexpr std::uint8_t kRhythm = 0xBD;  // bits 0-4: the rhythm section's own key-ons
constexpr std::uint8_t kRhythmKeys = 0x1F;

// The channel a register belongs to: A0h-A8h, B0h-B8h, C0h-C8h directly, the
// operator registers (20h-35h and up) through their slot; -1 for the registers
// of the whole chip.
int ChannelOf(std::uint8_t reg) {
  const int low = reg & 0x0F;
  if ((reg >= 0xA0 && reg <= 0xA8) || (reg >= 0xB0 && reg <= 0xB8) ||
      (reg >= 0xC0 && reg <= 0xC8)) {
    return low;
  }
  const bool operatorRegister = (reg >= 0x20 && reg <= 0x95) || (reg >= 0xE0 && reg <= 0xF5);
  const int slot = reg & 0x1F;  // 00h-15h, with no slots at 06h-07h and 0Eh-0Fh
  if (!operatorRegister || slot > 0x15 || (slot & 0x07) > 5) return -1;
  return (slot >> 3) * 3 + (slot & 0x07) % 3;
}

// Lets through the chip's own registers and those of one channel. The others are
// never touched: they stay as the chip came up, silent and with their phase at rest,
// so they add exactly nothing (a channel keyed off but still running its phase
// would add a stray -1 now and then).
class OneVoice final : public ChipOutput {
 public:
  OneVoice(std::unique_ptr<ChipOutput> output, int channel)
      : output_(std::move(output)), channel_(channel) {}
  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    const int channel = ChannelOf(reg);
    if (channel >= 0 && channel < kChannels && channel != channel_) return;
    if (reg == kRhythm) value &= static_cast<std::uint8_t>(~kRhythmKeys);
    output_->Write(time, reg, value);
  }
  bool Finish(double time) override { return output_->Finish(time); }

 private:
  std::unique_ptr<ChipOutput> output_;
  int channel_;
};

}  // namespace

bool StartVoiceRecording(const std::string& path, int channel) {
  return StartChipOutput(
      [&](std::string_view backend, double start, std::span<const ChipRegisterState> state) {
        auto wav = MakeWavRecording(path, backend, start, {});
        if (!wav) return std::unique_ptr<ChipOutput>();
        auto voice = std::make_unique<OneVoice>(std::move(wav), channel);
        for (const ChipRegisterState& r : state) voice->Write(start, r.reg, r.value);
        return OnOwnThread(std::move(voice));
      });
}
