#include "platform/voice_stems.h"

#include "platform/chip_outputs.h"
#include "platform/chip_worker.h"

namespace {

constexpr std::uint8_t kKeyOnBase = 0xB0;  // B0h-B8h: key-on, block, F-number high bits
constexpr std::uint8_t kKeyOnBit = 0x20;
constexpr std::uint8_t kLastChannel = 8;
constexpr std::uint8_t kRhythm = 0xBD;  // bits 0-4: the rhythm section's own key-ons
constexpr std::uint8_t kRhythmKeys = 0x1F;

// Lets through every write, but keys on no channel other than its own.
class OneVoice final : public ChipOutput {
 public:
  OneVoice(std::unique_ptr<ChipOutput> output, int channel)
      : output_(std::move(output)), channel_(channel) {}
  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    const int channel = reg - kKeyOnBase;
    if (channel >= 0 && channel <= kLastChannel && channel != channel_) {
      value &= static_cast<std::uint8_t>(~kKeyOnBit);
    } else if (reg == kRhythm) {
      value &= static_cast<std::uint8_t>(~kRhythmKeys);
    }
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
