// The scope layout's frame (video_layout.h): the screen enlarged by whole pixels,
// black margins beside it, and under it one oscilloscope of each voice: its name
// in the PC's 8x8 font and its trace, both in the voice's colour.
//
// A trace shows 20 ms of its voice, from the rising zero crossing that leads to the
// highest peak of the voice's first 25 ms after the frame's time (its picture's, or
// on a grid of frames its slot's); a held note comes back to the same point of its
// wave in every frame, so it stands still.
// Everything in the band is laid out in units of the picture's own pixel blocks, so
// the view keeps its proportions, and its text the demo's look, at every size.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "chip/backends.h"
#include "recorders/screen_picture.h"
#include "recorders/video_picture.h"
#include "scope_voices_internal.h"

constexpr int kTraceSamples = kOplNativeRate * 20 / 1000;
constexpr int kTriggerSearchSamples = kOplNativeRate * 25 / 1000;
// How far past a moment a trace of it may reach: its search and its length, twice
// (the peak is looked for up to a search past the first crossing).
constexpr double kScopeLookAhead = (2.0 * kTriggerSearchSamples + kTraceSamples) / kOplNativeRate;

// The voices' colours, as colour registers: the five hues 5 apart on the 24-hue
// wheel of the brightest, fullest block of the VGA's default palette (registers 32
// to 55, which the demo never reprograms): violet, crimson, yellow, green and sky
// blue, bass to lead.
constexpr std::array<std::uint8_t, kVoiceCount> kVoiceColours = {34, 39, 44, 49, 54};

// Where in `sound` a trace starts: the rising zero crossing before the highest peak
// within kTriggerSearchSamples of the first rising crossing; 0 when the sound has
// none (silence, or a sound that stays on one side).
int TriggerPoint(std::span<const std::int16_t> sound);

// The whole frame of the scope layout for a picture of `size`, into packed RGB
// (rows `stride` bytes apart) or into 4:2:0 planes. `band` is room the caller keeps
// from one frame to the next.
void ComposeScopeFrameRgb(const ScreenPicture& picture, const VideoSize& size,
                          const VoiceSounds& sounds, std::vector<std::uint8_t>& band,
                          std::uint8_t* rgb, int stride);
void ComposeScopeFrameYuv420(const ScreenPicture& picture, const VideoSize& size,
                             const VoiceSounds& sounds, std::vector<std::uint8_t>& band,
                             std::uint8_t* const plane[3], const int stride[3]);
