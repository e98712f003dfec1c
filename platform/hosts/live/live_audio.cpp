// Live sound through SDL2.
//
// The frame loop never waits for the sound card: each register write is stamped
// with the steady clock and put on a lock-free queue; the audio thread runs its own
// emulated chip and applies each write at the sample where its moment falls, a
// fixed latency behind. The audio timeline is tied to the steady clock by a slow
// servo, so callback jitter does not move the notes and the two clocks cannot
// drift apart. The sound passes the card's DC blocker, and fades out when it ends.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "alsa_messages_internal.h"
#include "chip/backends.h"
#include "chip/chip_output.h"
#include "chip/chip_reports.h"
#include "chip/dc_blocker_and_fade.h"
#include "live_audio_internal.h"

namespace {

// 512 frames at 49716 Hz: about 10 ms per callback.
constexpr int kDeviceFrames = 512;
// Writes are heard this long after they were made; more than one callback period,
// so the writes of a period are all queued before it is rendered.
constexpr double kLatencySeconds = 2.0 * kDeviceFrames / kOplNativeRate;
// Beyond this the audio timeline jumps to the clock (a stall, a suspended device);
// below it the timeline is pulled toward the clock by this fraction per callback.
constexpr double kResyncSeconds = 0.05;
constexpr double kServoFraction = 1.0 / 256;
// The end's fade takes a callback or two; a device that stops taking sound meanwhile
// is not waited for longer than this after its last callback (a slow machine's
// callbacks come late, but they come).
constexpr auto kLongestFadeWait = std::chrono::milliseconds(200);

// The live level, set by the frame loop's thread and read by the audio thread.
std::atomic<int> VolumePercent{100};
std::atomic<bool> Muted{false};
std::atomic<bool> Playing{false};
// A held machine (a paused demo): the sound fades out and stands still. HeldSeconds
// is the time of every hold so far; the sound's own clock leaves it out.
std::atomic<bool> Held{false};
std::atomic<double> HeldSeconds{0.0};
double HeldSince = 0.0;  // the frame loop's thread only

float TargetGain() {
  if (Muted.load(std::memory_order_relaxed) || Held.load(std::memory_order_relaxed)) return 0.0f;
  const float level = static_cast<float>(VolumePercent.load(std::memory_order_relaxed)) / 100.0f;
  return level * level * level;
}

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The clock the writes are stamped with and heard by: steady, less the holds.
double SoundSeconds() {
  return SteadySeconds() - HeldSeconds.load();
}

struct QueuedWrite {
  double time;
  std::uint8_t reg;
  std::uint8_t value;
};

// One producer (the frame loop), one consumer (the audio thread).
class WriteQueue {
 public:
  bool Push(const QueuedWrite& write) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
    ring_[tail % kCapacity] = write;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  const QueuedWrite* Front() const {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &ring_[head % kCapacity];
  }
  void Pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  // A row of the song is at most 15 writes: this holds minutes of music.
  static constexpr std::size_t kCapacity = 16384;
  std::array<QueuedWrite, kCapacity> ring_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
};

class LiveAudio final : public ChipOutput {
 public:
  explicit LiveAudio(std::unique_ptr<OplCore> core) : core_(std::move(core)) {}
  ~LiveAudio() override { Close(); }

  bool Open() {
    CatchAlsaMessages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      NoSound(SDL_GetError());
      return false;
    }
    subsystem_ = true;
    // What the library said while SDL looked for devices is not about this one.
    TakeFirstAlsaMessage();
    mono_.resize(kDeviceFrames);
    SDL_AudioSpec want{};
    want.freq = kOplNativeRate;  // SDL converts if the device runs at another rate
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = &LiveAudio::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      NoSound(SDL_GetError());
      Close();
      return false;
    }
    TakeFirstAlsaMessage();  // warnings on the way to a device that works
    gain_ = gainTarget_ = TargetGain();
    Playing.store(true);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Write(double, std::uint8_t reg, std::uint8_t value) override {
    if (device_ == 0) return;
    if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
      // Unplugged or lost: the demo goes on without sound.
      NoSound("the audio device was removed");
      Close();
      return;
    }
    if (!queue_.Push({SoundSeconds(), reg, value}) && !overflowReported_) {
      ReportChipProblem("sound: the audio device has stopped taking sound; chip writes are lost");
      overflowReported_ = true;
    }
  }

  bool Finish(double) override {
    FadeOut();
    Close();
    return true;
  }

 private:
  // One line, with what the sound library said first, if anything.
  static void NoSound(const char* reason) {
    std::string line = std::string("no sound: ") + (*reason != 0 ? reason : "no audio device");
    if (const std::string alsa = TakeFirstAlsaMessage(); !alsa.empty()) line += " (" + alsa + ")";
    ReportChipProblem(line);
  }

  // Has the audio thread play the release (the socket has queued the key-offs) over
  // EndFadeFrames from the moment the last write is heard, closed by the end's fade,
  // then silence; and waits until it has.
  void FadeOut() {
    if (device_ == 0 || SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING) return;
    fadeAsked_.store(true, std::memory_order_release);
    auto giveUp = std::chrono::steady_clock::now() + kLongestFadeWait;
    unsigned long fills = fills_.load(std::memory_order_relaxed);
    while (!fadeDone_.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (const unsigned long now = fills_.load(std::memory_order_relaxed); now != fills) {
        fills = now;
        giveUp = std::chrono::steady_clock::now() + kLongestFadeWait;
      }
    }
  }

  void Close() {
    Playing.store(false);
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the audio thread
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }

  static void Callback(void* self, Uint8* stream, int bytes) {
    static_cast<LiveAudio*>(self)->Fill(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
  }

  // On the audio thread.
  void Fill(std::int16_t* out, int frames) {
    // A new level is reached in a straight ramp of kGainSteps samples.
    const float gain = TargetGain();
    if (gain != gainTarget_) {
      gainTarget_ = gain;
      gainStep_ = (gain - gain_) / kGainSteps;
    }
    if (Held.load() && gain_ == 0.0f) {
      // Faded out: the chip and the sound's timeline wait where they are.
      std::fill(out, out + 2 * frames, std::int16_t{0});
      return;
    }
    const double rate = kOplNativeRate;
    const double target = SoundSeconds() - kLatencySeconds;
    if (!started_) {
      base_ = target;
      started_ = true;
    }
    const double error = target - (base_ + rendered_ / rate);
    base_ += std::abs(error) > kResyncSeconds ? error : error * kServoFraction;
    const double windowStart = base_ + rendered_ / rate;
    const double windowEnd = windowStart + frames / rate;

    int done = 0;
    for (const QueuedWrite* w = queue_.Front(); w != nullptr && w->time < windowEnd;
         w = queue_.Front()) {
      const int at =
          std::clamp(static_cast<int>(std::ceil((w->time - windowStart) * rate)), done, frames);
      Render(out, done, at);
      core_->Write(w->reg, w->value);
      queue_.Pop();
      done = at;
    }
    Render(out, done, frames);
    rendered_ += frames;
    // The release starts once the key-offs queued before the fade was asked are heard.
    if (fadeAsked_.load(std::memory_order_acquire) && queue_.Front() == nullptr) Fade(out, frames);
    fills_.fetch_add(1, std::memory_order_relaxed);
  }

  void Fade(std::int16_t* out, int frames) {
    const std::size_t length = EndFadeFrames(kOplNativeRate);
    for (int i = 0; i < frames; ++i, ++faded_) {
      const double gain = faded_ < length ? EndFadeGain(faded_, length) : 0.0;
      for (int c = 0; c < 2; ++c) {
        out[2 * i + c] = static_cast<std::int16_t>(std::lround(out[2 * i + c] * gain));
      }
    }
    if (faded_ >= length) fadeDone_.store(true, std::memory_order_release);
  }

  void Render(std::int16_t* out, int from, int to) {
    while (from < to) {
      const int n = std::min(to - from, static_cast<int>(mono_.size()));
      core_->Render(std::span(mono_.data(), n));
      for (int i = 0; i < n; ++i) {
        if (gain_ != gainTarget_) {
          gain_ += gainStep_;
          if ((gainStep_ > 0) == (gain_ > gainTarget_)) gain_ = gainTarget_;
        }
        out[2 * (from + i)] = out[2 * (from + i) + 1] = ToPcm16(blocker_(mono_[i]) * gain_);
      }
      from += n;
    }
  }

  std::unique_ptr<OplCore> core_;
  WriteQueue queue_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  bool overflowReported_ = false;
  std::atomic<bool> fadeAsked_{false}, fadeDone_{false};
  std::atomic<unsigned long> fills_{0};  // callbacks so far: the device is alive
  // Audio thread only.
  static constexpr float kGainSteps = 256;  // about 5 ms
  float gain_ = 1.0f;
  float gainTarget_ = 1.0f;
  float gainStep_ = 0.0f;
  std::vector<float> mono_;
  DcBlocker blocker_{kOplNativeRate};
  std::size_t faded_ = 0;  // frames of the end's fade played
  bool started_ = false;
  double base_ = 0;
  std::int64_t rendered_ = 0;
};

}  // namespace

void HoldLiveSound() {
  if (Held.load()) return;
  HeldSince = SteadySeconds();
  Held.store(true);
}

void GoOnWithLiveSound() {
  if (!Held.load()) return;
  HeldSeconds.store(HeldSeconds.load() + SteadySeconds() - HeldSince);
  Held.store(false);
}

void SetLiveVolume(int percent) {
  VolumePercent.store(std::clamp(percent, 0, 100));
}
int LiveVolume() {
  return VolumePercent.load();
}
void SetLiveMuted(bool muted) {
  Muted.store(muted);
}
bool LiveMuted() {
  return Muted.load();
}
bool LiveSoundPlaying() {
  return Playing.load();
}

std::unique_ptr<ChipOutput> MakeLiveAudio(const ChipSnapshot& chip) {
  auto core = MakeOplCore(chip.backend, kOplNativeRate);
  for (const ChipRegisterState& r : chip.registers) core->Write(r.reg, r.value);
  auto audio = std::make_unique<LiveAudio>(std::move(core));
  if (!audio->Open()) return nullptr;
  return audio;
}
