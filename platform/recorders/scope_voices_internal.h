// The five voices as a video's scope view shows them: each played by a chip of its
// own behind the stems' filter (voice_filter_internal.h), so a trace is the sound
// of that voice's stem. The video's picture thread plays them the writes that came
// before each picture, so every picture finds its voices' sound already there.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "chip/chip_output.h"
#include "chip/sample_timeline.h"
#include "recorders/chip_recordings.h"

// A register write with its machine time, as the frame loop passes it on.
struct TimedWrite {
  double time;
  std::uint8_t reg;
  std::uint8_t value;
};

// Each voice's mono sound from a picture's time on.
using VoiceSounds = std::array<std::span<const std::int16_t>, kVoiceCount>;

class ScopeVoices {
 public:
  // The chip as it stands in `chip`, its registers given to every voice.
  explicit ScopeVoices(const ChipSnapshot& chip);
  ScopeVoices(const ScopeVoices&) = delete;  // each voice's sink points into it
  ScopeVoices& operator=(const ScopeVoices&) = delete;

  // Plays the writes (all before `until`, in order) and renders every voice up to
  // machine time `until`: the five chips on threads of their own at once, as they
  // share nothing.
  void Play(std::span<const TimedWrite> writes, double until);
  // What each voice has played from machine time `from` up to the last render.
  VoiceSounds From(double from) const;
  // Forgets what each voice played before machine time `time`.
  void DropBefore(double time);

 private:
  struct Voice {
    std::unique_ptr<SampleTimeline> timeline;
    std::vector<std::int16_t> kept;  // mono, from sample `first` of the timeline on
    std::int64_t first = 0;
  };
  std::int64_t SampleAt(double time) const;

  double start_;
  std::array<Voice, kVoiceCount> voices_;
};
