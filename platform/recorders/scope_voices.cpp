#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>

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
  std::vector<TimedWrite> registers;
  for (const ChipRegisterState& r : chip.registers)
    registers.push_back({chip.time, r.reg, r.value});
  Play(registers, chip.time);
}

void ScopeVoices::Play(std::span<const TimedWrite> writes, double until) {
  const auto play = [this, writes, until](int k) {
    SampleTimeline& timeline = *voices_[k].timeline;
    for (const TimedWrite& write : writes) {
      std::uint8_t value = write.value;
      // A write the voice does not hear still brings its chip up to the write's
      // time, as the stems' does.
      if (OfOneVoice(k, write.reg, value)) {
        timeline.Write(write.time, write.reg, value);
      } else {
        timeline.RenderUpTo(write.time);
      }
    }
    timeline.RenderUpTo(until);
  };
  std::array<std::future<void>, kVoiceCount> others;
  for (int k = 1; k < kVoiceCount; ++k) {
    try {
      others[k] = std::async(std::launch::async, play, k);
    } catch (const std::system_error&) {
      play(k);  // no thread to be had: here, one after another
    }
  }
  play(0);
  for (std::future<void>& other : others) {
    if (other.valid()) other.get();
  }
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
