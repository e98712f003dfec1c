// What the sound card does to the chip's signal on its way out, alike for the live
// sound and for every recording of it (the VGM logs the chip's writes, not the card,
// and stays as the chip was written).
//
// AC coupling: a card's output goes through a capacitor, so no constant or slowly
// wandering offset reaches the speaker (the MAME core's output carries one that jumps
// at every strike; a half-sine waveform has one of its own). It is a first-order
// high-pass at 5 Hz: an offset dies away with a time constant of 32 ms, while 50 Hz
// passes at -0.04 dB and 20 Hz at -0.26 dB.
//
// The end: a sound cut off mid-cycle clicks, and a fade of a few milliseconds still
// sounds cut, so every output ends in a release: when the run ends the socket keys
// off every sounding voice and the outputs render the chip on for 250 ms more, so
// that each instrument falls at its own release rate. An instrument with a slow
// release would still be sounding then, so over the last 50 ms of it a half cosine
// takes the sound on down to silence in its last frame. The release comes after the
// last frame of the run: it is the end of the output, longer by those 250 ms.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

constexpr double kCardHighPassHz = 5.0;
constexpr double kEndFadeSeconds = 0.25;   // the release after the key-off
constexpr double kEndCloseSeconds = 0.05;  // the gain's close at the end of it

class DcBlocker {
 public:
  explicit DcBlocker(int rate)
      : pole_(std::exp(-2.0 * std::numbers::pi * kCardHighPassHz / rate)) {}
  // The next sample through the filter: y[n] = x[n] - x[n-1] + pole * y[n-1].
  float operator()(float sample) {
    output_ = sample - input_ + pole_ * output_;
    input_ = sample;
    return static_cast<float>(output_);
  }

 private:
  double pole_;
  double input_ = 0.0, output_ = 0.0;
};

inline std::size_t EndFadeFrames(int rate) {
  return static_cast<std::size_t>(std::lround(kEndFadeSeconds * rate));
}

// The gain of frame k of a release of n frames: 1 while the chip's own release
// shapes the sound, then a half cosine closes it to 0 at k = n - 1.
inline double EndFadeGain(std::size_t k, std::size_t n) {
  const double x = static_cast<double>(k + 1) / static_cast<double>(n);  // (0, 1]
  constexpr double kClose = kEndCloseSeconds / kEndFadeSeconds;  // the share of n that closes
  if (x <= 1.0 - kClose) return 1.0;
  return 0.5 * (1.0 + std::cos(std::numbers::pi * (x - 1.0 + kClose) / kClose));
}

// Fades `tail`, the last frames of a sound `total` frames long (interleaved stereo
// 16-bit), as the end of that sound: its last EndFadeFrames(rate) frames (all of it
// when it is shorter) take the release's gain.
inline void FadeOutTail(std::span<std::int16_t> tail, std::size_t total, int rate) {
  const std::size_t frames = tail.size() / 2;
  const std::size_t n = std::min(total, EndFadeFrames(rate));
  for (std::size_t k = 0; k < frames; ++k) {
    const std::size_t fromEnd = frames - k;  // 1 for the last frame
    if (fromEnd > n) continue;
    const double gain = EndFadeGain(n - fromEnd, n);
    for (std::size_t c = 0; c < 2; ++c) {
      std::int16_t& sample = tail[2 * k + c];
      sample = static_cast<std::int16_t>(std::lround(sample * gain));
    }
  }
}

// Releases the end of a whole sound.
inline void FadeOutEnd(std::span<std::int16_t> stereo, int rate) {
  FadeOutTail(stereo, stereo.size() / 2, rate);
}

// A recording's sound on its way to its file or encoder, with its newest frames held
// back so that they can be faded out however the recording ends. Only the frames
// the close can reach are held (the release before it keeps its gain of 1), so a
// file brought up to date lags its sound by the close and no more.
class EndFadeHold {
 public:
  explicit EndFadeHold(int rate)
      : rate_(rate),
        keep_(2 * (static_cast<std::size_t>(std::ceil(kEndCloseSeconds * rate)) + 2)) {}

  // Takes interleaved stereo frames and hands `out` everything older than the end
  // it holds.
  template <class Out>
  void Add(std::span<const std::int16_t> frames, Out&& out) {
    held_.insert(held_.end(), frames.begin(), frames.end());
    total_ += frames.size() / 2;
    if (held_.size() <= keep_) return;
    const std::size_t ready = held_.size() - keep_;
    out(std::span<const std::int16_t>(held_.data(), ready));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(ready));
  }

  // Hands `out` the end it holds, faded out as FadeOutEnd fades the whole sound: the
  // last of the sound.
  template <class Out>
  void End(Out&& out) {
    FadeOutTail(held_, total_, rate_);
    out(std::span<const std::int16_t>(held_));
    held_.clear();
  }

 private:
  int rate_;
  std::size_t keep_;       // samples of both channels
  std::size_t total_ = 0;  // frames taken in all
  std::vector<std::int16_t> held_;
};
