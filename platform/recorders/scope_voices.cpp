#include <algorithm>
#include <cmath>

#include "scope_voices_internal.h"
#include "voice_filter_internal.h"

ScopeVoices::ScopeVoices(const ChipSnapshot& chip) : start_(chip.time) {
  for (Voice& voice : voices_) {
    // The chip is mono: of each stereo frame, the left sample is the voice.
    voice.timeline =
        std::make_unique<SampleTimeline>(MakeOplCore(chip.backend, kOplNativeRate), kOplNativeRate,
                                         chip.time, [&voice](std::span<const std::int16_t> frames) {
                                           for (std::size_t k = 0; k < frames.size(); k += 2)
                                             voice.kept.push_back(frames[k]);
                                         });
  }
  for (const ChipRegisterState& r : chip.registers) Write({chip.time, r.reg, r.value});
}

void ScopeVoices::Write(const TimedWrite& write) {
  for (int k = 0; k < kVoiceCount; ++k) {
    std::uint8_t value = write.value;
    // A write the voice does not hear still brings its chip up to the write's time,
    // as the stems' does.
    if (OfOneVoice(k, write.reg, value)) {
      voices_[k].timeline->Write(write.time, write.reg, value);
    } else {
      voices_[k].timeline->RenderUpTo(write.time);
    }
  }
}

void ScopeVoices::RenderUpTo(double time) {
  for (Voice& voice : voices_) voice.timeline->RenderUpTo(time);
}

// The first sample that stands for `time` or later, as the timeline counts them.
std::int64_t ScopeVoices::SampleAt(double time) const {
  return static_cast<std::int64_t>(std::ceil((time - start_) * kOplNativeRate));
}

VoiceSounds ScopeVoices::From(double from) const {
  VoiceSounds sounds;
  const std::int64_t at = SampleAt(from);
  for (int k = 0; k < kVoiceCount; ++k) {
    const Voice& voice = voices_[k];
    const auto skip = static_cast<std::size_t>(std::clamp<std::int64_t>(
        at - voice.first, 0, static_cast<std::int64_t>(voice.kept.size())));
    sounds[k] = std::span<const std::int16_t>(voice.kept).subspan(skip);
  }
  return sounds;
}

void ScopeVoices::DropBefore(double time) {
  const std::int64_t at = SampleAt(time);
  for (Voice& voice : voices_) {
    const std::int64_t drop =
        std::clamp<std::int64_t>(at - voice.first, 0, static_cast<std::int64_t>(voice.kept.size()));
    voice.kept.erase(voice.kept.begin(), voice.kept.begin() + drop);
    voice.first += drop;
  }
}
